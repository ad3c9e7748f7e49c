/*
 * Builds small sprite containers in memory, damages copies of them and checks which fault each
 * reading step reports. ParseContainerHeader comes first and yields the frame count;
 * BuildFrameIndex needs that count and finds the byte offsets of the frames; BuildFrameRecords
 * derives its records from that index. VisitContainerIssues goes over the same bytes and must
 * agree with those steps on refusals, but it also reports oddities in files that still open. The
 * expected offsets follow from the layout, so a change to the format moves them.
 */
#include <gtest/gtest.h>

#include "core/container.h"
#include "tests/support/fixtures.h"

namespace vask {
namespace {

using testing::MakeSprContainerRaw;
using testing::PutU16;
using testing::PutU32;

// A run is x, y and a count, three 16-bit words, followed by its pixels, so this single frame
// takes 3 + 2 = 5 words.
std::vector<std::uint8_t> SmallestGra() { return MakeSprContainer(2, 1, {{{0, 0, {0x1234, 0xFFFF}}}}); }

TEST(ContainerLayout, SmallestGraAndEftHaveTheirKnownShapes) {
  const auto gra = SmallestGra();
  // 19 bytes of header, one 4-byte table entry and 5 words: 19 + 4 + 10 = 33.
  ASSERT_EQ(gra.size(), 33u);
  EXPECT_EQ(gra[19], 5);  // frameEnds[0] in words
  FrameIndex index{};
  ASSERT_EQ(ParseContainerHeader(SpriteKind::gra, gra, kViewerFrameLimit).fault, ContainerFault::none);
  ASSERT_EQ(BuildFrameIndex(SpriteKind::gra, gra, 1, index), ContainerFault::none);
  // The index holds byte offsets, one more than there are frames: frame i spans index[i] to
  // index[i + 1], here 23 to 33.
  EXPECT_EQ(index[0], 23u);
  EXPECT_EQ(index[1], 33u);

  const auto eft = MakeEftContainer(4, 4, {{{{1, 2, {0xF800}}}}});
  // After a 12-byte header each eft frame has eight layers, each led by a 4-byte word count: 12 +
  // 8 * 4 + 8 bytes for the one-pixel run = 52.
  ASSERT_EQ(eft.size(), 52u);
  ASSERT_EQ(BuildFrameIndex(SpriteKind::eft, eft, 1, index), ContainerFault::none);
  EXPECT_EQ(index[0], 12u);
  EXPECT_EQ(index[1], 52u);

  const auto empty = MakeEftContainer(4, 4, {{}});
  ASSERT_EQ(BuildFrameIndex(SpriteKind::eft, empty, 1, index), ContainerFault::none);
  EXPECT_EQ(index[1] - index[0], 32u);
}

struct HeaderCase {
  const char* name;
  SpriteKind kind;
  std::vector<std::uint8_t> bytes;
  int limit;
  ContainerFault fault;
};

// These helpers take the bytes by value and return the changed copy, so cases can patch a shared
// sample, even twice, and leave it intact. The offset must lie inside the bytes.
std::vector<std::uint8_t> WithU8(std::vector<std::uint8_t> b, std::size_t at, std::uint8_t v) {
  b[at] = v;
  return b;
}
std::vector<std::uint8_t> WithU16(std::vector<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  PutU16(b, at, v);
  return b;
}
std::vector<std::uint8_t> WithU32(std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  PutU32(b, at, v);
  return b;
}
std::vector<std::uint8_t> Frames(int n) {
  return MakeSprContainer(8, 8, std::vector<testing::Frame>(static_cast<std::size_t>(n), testing::Frame{{0, 0, {1}}}));
}

// Where a file breaks two rules, the earlier check names the fault: signature, then frame count,
// then canvas size. In gra the count starts at byte 5, the width at 11 and the height at 13; eft
// has no signature and starts with the three as 32-bit values. A file too short for its header
// gives badFrameOffsets.
TEST(ParseContainerHeader, RefusesEachRuleInItsOrder) {
  const auto gra = SmallestGra();
  const auto eft = MakeEftContainer(4, 4, {{}});
  // The high-bit cases catch a narrowed or signed read: the low half of 0x80000258 is 600, a legal
  // height, and as a signed value it would be negative and slip under the upper bound.
  const HeaderCase cases[] = {
      {"smallest gra", SpriteKind::gra, gra, 124, ContainerFault::none},
      {"spr reads like gra", SpriteKind::spr, gra, 124, ContainerFault::none},
      {"bad signature", SpriteKind::gra, WithU8(gra, 3, 2), 124, ContainerFault::badSignature},
      {"signature before count", SpriteKind::gra, WithU8(WithU8(gra, 0, 1), 5, 0), 124, ContainerFault::badSignature},
      {"count before size", SpriteKind::gra, WithU8(WithU16(gra, 11, 0), 5, 0), 124, ContainerFault::badFrameCount},
      {"124 frames in the viewer", SpriteKind::gra, Frames(124), 124, ContainerFault::none},
      {"125 frames in the viewer", SpriteKind::gra, Frames(125), 124, ContainerFault::badFrameCount},
      {"49 frames in the editor", SpriteKind::gra, Frames(49), 49, ContainerFault::none},
      {"50 frames in the editor", SpriteKind::gra, Frames(50), 49, ContainerFault::badFrameCount},
      {"width 800", SpriteKind::gra, WithU16(gra, 11, 800), 124, ContainerFault::none},
      {"width 801", SpriteKind::gra, WithU16(gra, 11, 801), 124, ContainerFault::badCanvasSize},
      {"width 0", SpriteKind::gra, WithU16(gra, 11, 0), 124, ContainerFault::badCanvasSize},
      {"height 600", SpriteKind::gra, WithU16(gra, 13, 600), 124, ContainerFault::none},
      {"height 601", SpriteKind::gra, WithU16(gra, 13, 601), 124, ContainerFault::badCanvasSize},
      {"height 0", SpriteKind::gra, WithU16(gra, 13, 0), 124, ContainerFault::badCanvasSize},
      {"eft has no signature", SpriteKind::eft, eft, 124, ContainerFault::none},
      {"eft count 0", SpriteKind::eft, WithU32(eft, 0, 0), 124, ContainerFault::badFrameCount},
      {"eft count high bit", SpriteKind::eft, WithU32(eft, 0, 0x80000001u), 124, ContainerFault::badFrameCount},
      {"eft width high bit", SpriteKind::eft, WithU32(eft, 4, 0x80000000u), 124, ContainerFault::badCanvasSize},
      {"eft height high bit", SpriteKind::eft, WithU32(eft, 8, 0x80000258u), 124, ContainerFault::badCanvasSize},
      {"eft width 801", SpriteKind::eft, WithU32(eft, 4, 801), 124, ContainerFault::badCanvasSize},
      {"empty file", SpriteKind::gra, {}, 124, ContainerFault::badFrameOffsets},
      {"three bytes", SpriteKind::gra, {0, 0, 1}, 124, ContainerFault::badFrameOffsets},
      {"cut before the size", SpriteKind::gra, std::vector<std::uint8_t>(gra.begin(), gra.begin() + 12), 124,
       ContainerFault::badFrameOffsets},
      {"eft cut in its header", SpriteKind::eft, std::vector<std::uint8_t>(eft.begin(), eft.begin() + 11), 124,
       ContainerFault::badFrameOffsets},
  };
  for (const HeaderCase& c : cases) {
    EXPECT_EQ(ParseContainerHeader(c.kind, c.bytes, c.limit).fault, c.fault) << c.name;
  }
  // The fault alone would not show a width and height read the wrong way round, so the values are
  // compared too.
  const HeaderResult r = ParseContainerHeader(SpriteKind::gra, gra, 124);
  EXPECT_EQ(r.header.frameCount, 1);
  EXPECT_EQ(r.header.width, 2);
  EXPECT_EQ(r.header.height, 1);
}

struct IndexCase {
  const char* name;
  SpriteKind kind;
  std::vector<std::uint8_t> bytes;
  int frames;
  ContainerFault fault;
};

// The gra table stores running ends in words, counted from the end of the table. Here they are 5,
// 5 and 9, and the data starts at 19 + 3 * 4 = 31, so the index is 31, 41, 41, 49 and the file is
// 49 bytes long.
TEST(BuildFrameIndex, RefusesTablesThatLeaveTheFile) {
  const auto three = MakeSprContainer(8, 8, {{{0, 0, {1, 2}}}, {}, {{1, 1, {3}}}});
  auto decreasing = three;
  PutU32(decreasing, 19 + 4, 1);  // frame 1 ends before frame 0
  auto wraps = three;
  // 31 + 2 * 0xFFFFFFFF cut to 32 bits is 29, a place inside the file, so a bounds check on the
  // cut value would pass.
  PutU32(wraps, 19 + 8, 0xFFFFFFFFu);                                      // would wrap in 32 bits
  const std::vector<std::uint8_t> beyond(three.begin(), three.end() - 1);  // the last frame ends past the file
  auto trailing = three;
  trailing.push_back(0xAB);  // bytes behind the last frame are allowed
  const auto tableCut = std::vector<std::uint8_t>(three.begin(), three.begin() + 25);
  const auto eft = MakeEftContainer(4, 4, {{{{0, 0, {1, 2, 3}}}}, {}});
  auto eftLong = eft;
  PutU32(eftLong, 12, 1000);                                           // layer 0 claims more words than the file has
  // Eft has no frame table: the end is found only by stepping from one layer's word count to the
  // next, and half of the last count is missing here.
  const std::vector<std::uint8_t> eftCut(eft.begin(), eft.end() - 2);  // the last layer header is cut
  const IndexCase cases[] = {
      {"three frames", SpriteKind::gra, three, 3, ContainerFault::none},
      {"decreasing end", SpriteKind::gra, decreasing, 3, ContainerFault::badFrameOffsets},
      {"end beyond 32 bits", SpriteKind::gra, wraps, 3, ContainerFault::badFrameOffsets},
      {"last frame past the file", SpriteKind::gra, beyond, 3, ContainerFault::badFrameOffsets},
      {"trailing bytes", SpriteKind::gra, trailing, 3, ContainerFault::none},
      {"frame table cut", SpriteKind::gra, tableCut, 3, ContainerFault::badFrameOffsets},
      {"eft two frames", SpriteKind::eft, eft, 2, ContainerFault::none},
      {"eft layer past the end", SpriteKind::eft, eftLong, 2, ContainerFault::badFrameOffsets},
      {"eft walk cut", SpriteKind::eft, eftCut, 2, ContainerFault::badFrameOffsets},
  };
  for (const IndexCase& c : cases) {
    FrameIndex index{};
    EXPECT_EQ(BuildFrameIndex(c.kind, c.bytes, c.frames, index), c.fault) << c.name;
  }
  FrameIndex index{};
  ASSERT_EQ(BuildFrameIndex(SpriteKind::gra, three, 3, index), ContainerFault::none);
  EXPECT_EQ(index[1], index[2]) << "an empty frame has equal neighbours";
}

// A record holds a byte offset, a length in words and the running end from the file's table. Frame
// 2 has runs of 4 and 6 words, so its end is 5 + 0 + 10 = 15. One extra record after the last
// frame marks the end of the data, 31 + 2 * 15 = 61 bytes.
TEST(BuildFrameRecords, KeepsTheFourInvariants) {
  auto bytes = MakeSprContainer(8, 8, {{{0, 0, {1, 2}}}, {}, {{1, 1, {3}}, {2, 2, {4, 5, 6}}}});
  FrameIndex index{};
  ASSERT_EQ(BuildFrameIndex(SpriteKind::gra, bytes, 3, index), ContainerFault::none);
  FrameRecordTable records{};
  BuildFrameRecords(bytes.data(), index, 3, records);
  EXPECT_TRUE(CheckFrameRecords(bytes.data(), records, 3));
  EXPECT_EQ(records[0].offset, 31u);
  EXPECT_EQ(records[0].wordCount, 5u);
  EXPECT_EQ(records[1].wordCount, 0u);
  EXPECT_EQ(records[2].wordCount, 4u + 6u);
  EXPECT_EQ(records[2].endEntry, 15u);
  EXPECT_EQ(records[3].offset, bytes.size());
  // A table that disagrees with the header entry is caught.
  records[1].endEntry += 1;
  // The record now says 6 while the table in the file still says 5.
  EXPECT_FALSE(CheckFrameRecords(bytes.data(), records, 3));
}

// Asking for the detail of a refusal changes nothing of the opening's
// verdict or index, and the issue walk stops on that same refusal.
TEST(ContainerIssues, DetailLeavesTheVerdictAsItIs) {
  const std::pair<SpriteKind, std::vector<std::uint8_t>> sources[] = {
      {SpriteKind::spr, MakeSprContainer(9, 5, {{{0, 0, {1, 2, 3}}}, {}, {{8, 4, {5}}}})},
      {SpriteKind::eft, MakeEftContainer(9, 5, {{{{0, 0, {1}}}, {}, {{3, 2, {2, 3}}}}, {{}, {{1, 1, {4}}}}})},
  };
  int refused = 0;
  for (const auto& [kind, source] : sources) {
    // Every header and table byte set to a few telling values, and every cut.
    std::vector<std::vector<std::uint8_t>> copies;
    for (std::size_t at = 0; at < 40; ++at)
      for (const std::uint8_t v : std::initializer_list<std::uint8_t>{0, 1, 0x7F, 0xFF})
        copies.push_back(WithU8(source, at, v));
    for (std::size_t n = 0; n < source.size(); ++n) copies.emplace_back(source.begin(), source.begin() + n);
    for (std::size_t i = 0; i < copies.size(); ++i) {
      const auto& b = copies[i];
      const HeaderResult plain = ParseContainerHeader(kind, b, kViewerFrameLimit);
      ContainerFinding finding;
      const HeaderResult told = ParseContainerHeader(kind, b, kViewerFrameLimit, &finding);
      ASSERT_EQ(told.fault, plain.fault) << i;
      ContainerFault verdict = plain.fault;
      // The frame count is used only once the header is accepted; otherwise the header's fault is
      // already the verdict.
      if (verdict == ContainerFault::none) {
        FrameIndex a{}, c{};
        verdict = BuildFrameIndex(kind, b, plain.header.frameCount, a);
        ASSERT_EQ(BuildFrameIndex(kind, b, plain.header.frameCount, c, &finding), verdict) << i;
        EXPECT_EQ(a, c) << i;
      }
      // Accepted copies are covered too: their finding must still map to ContainerFault::none.
      EXPECT_EQ(FaultOf(finding.issue), verdict) << i;
      std::vector<ContainerIssue> seen;
      EXPECT_EQ(VisitContainerIssues(kind, b, kViewerFrameLimit,
                                     [&seen](const ContainerFinding& f) { seen.push_back(f.issue); }),
                verdict)
          << i;
      // For accepted copies the walk may report issues that are no refusal, so its list is not
      // compared there.
      if (verdict != ContainerFault::none) {
        ++refused;
        EXPECT_EQ(seen, std::vector<ContainerIssue>{finding.issue}) << i;
      }
    }
  }
  // Guards against a loop that passes because nothing was refused. The cuts alone give 51 + 102 =
  // 153 refusals.
  EXPECT_GT(refused, 100);
}

// The issue walk goes through every frame and eft layer to the end, in file
// order, past the issues the opening lets through.
TEST(ContainerIssues, WalksEveryListInFileOrder) {
  // Frame 1: a run past the right edge (x 3 + 2 > 4); frame 2: below the
  // canvas, then a cut record; one byte behind the last frame.
  auto spr = MakeSprContainerRaw(4, 2, {testing::EncodeRuns({{3, 0, {1, 2}}}), [] {
                                          auto f = testing::EncodeRuns({{0, 2, {7}}});
                                          // A record header with x 0, y 0 and a count of 5, but no
                                          // pixels behind it.
                                          f.insert(f.end(), {0, 0, 0, 0, 5, 0});
                                          return f;
                                        }()});
  spr.push_back(0);
  // Frame 1 layer 7 and frame 2 layer 0: empty records outside the canvas.
  auto eftFrame = [](std::uint16_t x, std::uint16_t y, int layer) {
    testing::EftFrame f(8);
    f[static_cast<std::size_t>(layer)] = {{x, y, {}}};
    return f;
  };
  const auto eft = MakeEftContainer(4, 2, {eftFrame(5, 0, 7), eftFrame(0, 2, 0)});
  struct Seen {
    ContainerIssue issue;
    int frame, layer;
    std::uint64_t at;
    bool operator==(const Seen&) const = default;
  };
  // Frames count from 1 and layers from 0; frame 0 stands for the whole file and layer -1 for no
  // layer. The spr data starts at 19 + 2 * 4 = 27; runs of 10 and 8 bytes lead to 37 and 45, and
  // the cut record's 6 bytes end at 51. In eft, layer 7's record follows eight counts, 12 + 32 =
  // 44; frame 2 starts at 50 and its first record follows one count, at 54.
  const struct {
    SpriteKind kind;
    std::vector<std::uint8_t> bytes;
    std::vector<Seen> issues;
  } cases[] = {
      {SpriteKind::spr,
       spr,
       {{ContainerIssue::runOutsideCanvas, 1, -1, 27},
        {ContainerIssue::runOutsideCanvas, 2, -1, 37},
        {ContainerIssue::recordOverrun, 2, -1, 45},
        {ContainerIssue::trailingBytes, 0, -1, 51}}},
      {SpriteKind::eft,
       eft,
       {{ContainerIssue::emptyRecordOutsideCanvas, 1, 7, 44}, {ContainerIssue::emptyRecordOutsideCanvas, 2, 0, 54}}},
  };
  for (const auto& c : cases) {
    std::vector<Seen> seen;
    // None of these issues keeps the file from opening, so the walk returns none after reporting
    // them.
    EXPECT_EQ(VisitContainerIssues(c.kind, c.bytes, kViewerFrameLimit,
                                   [&seen](const ContainerFinding& f) {
                                     seen.push_back({f.issue, f.frame, f.layer, f.at});
                                   }),
              ContainerFault::none);
    EXPECT_EQ(seen, c.issues) << static_cast<int>(c.kind);
  }
}

}  // namespace
}  // namespace vask
