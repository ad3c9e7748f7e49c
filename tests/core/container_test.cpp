#include <gtest/gtest.h>

#include "core/container.h"
#include "tests/support/fixtures.h"

namespace vask {
namespace {

using testing::MakeSprContainerRaw;
using testing::PutU16;
using testing::PutU32;

std::vector<std::uint8_t> SmallestGra() { return MakeSprContainer(2, 1, {{{0, 0, {0x1234, 0xFFFF}}}}); }

TEST(ContainerLayout, SmallestGraAndEftHaveTheirKnownShapes) {
  const auto gra = SmallestGra();
  ASSERT_EQ(gra.size(), 33u);
  EXPECT_EQ(gra[19], 5);  // frameEnds[0] in words
  FrameIndex index{};
  ASSERT_EQ(ParseContainerHeader(SpriteKind::gra, gra, kViewerFrameLimit).fault, ContainerFault::none);
  ASSERT_EQ(BuildFrameIndex(SpriteKind::gra, gra, 1, index), ContainerFault::none);
  EXPECT_EQ(index[0], 23u);
  EXPECT_EQ(index[1], 33u);

  const auto eft = MakeEftContainer(4, 4, {{{{1, 2, {0xF800}}}}});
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

TEST(ParseContainerHeader, RefusesEachRuleInItsOrder) {
  const auto gra = SmallestGra();
  const auto eft = MakeEftContainer(4, 4, {{}});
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

TEST(BuildFrameIndex, RefusesTablesThatLeaveTheFile) {
  const auto three = MakeSprContainer(8, 8, {{{0, 0, {1, 2}}}, {}, {{1, 1, {3}}}});
  auto decreasing = three;
  PutU32(decreasing, 19 + 4, 1);  // frame 1 ends before frame 0
  auto wraps = three;
  PutU32(wraps, 19 + 8, 0xFFFFFFFFu);                                      // would wrap in 32 bits
  const std::vector<std::uint8_t> beyond(three.begin(), three.end() - 1);  // the last frame ends past the file
  auto trailing = three;
  trailing.push_back(0xAB);  // bytes behind the last frame are allowed
  const auto tableCut = std::vector<std::uint8_t>(three.begin(), three.begin() + 25);
  const auto eft = MakeEftContainer(4, 4, {{{{0, 0, {1, 2, 3}}}}, {}});
  auto eftLong = eft;
  PutU32(eftLong, 12, 1000);                                           // layer 0 claims more words than the file has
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
  EXPECT_FALSE(CheckFrameRecords(bytes.data(), records, 3));
}

}  // namespace
}  // namespace vask
