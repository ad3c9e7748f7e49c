// vask check: each malformed container gets its lines; a clean one none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/open.h"
#include "tests/support/fixtures.h"
#include "tests/tools/vask_process.h"
#include "core/container_check.h"
#include "tools/vask/json.h"
#include "tools/vask/messages.h"

namespace vask {
namespace {

using testing::MakeEftContainer;
using testing::MakeSprContainer;
using testing::MakeSprContainerRaw;
using testing::PutU16;
using testing::PutU32;
using testing::Quote;
using testing::TempDir;
using testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> Messages(SpriteKind kind, const Bytes& bytes) {
  std::vector<std::string> m;
  for (const Problem& p : CheckContainerBytes(kind, bytes)) m.push_back(p.message);
  return m;
}

TEST(VaskCheck, FindsEachStructuralProblemAtItsByte) {
  using V = std::vector<std::string>;
  // 10 × 4 canvas; frame 1 is bytes 27-37, frame 2 37-45.
  const Bytes good = MakeSprContainer(10, 4, {{{0, 0, {1, 2}}}, {{9, 3, {3}}}});
  Bytes sig = good;
  sig[2] = 7;
  Bytes count0 = good;
  count0[5] = 0;
  Bytes wide = good;
  PutU16(wide, 11, 801);
  Bytes table = good;
  table.resize(24);  // two entries need 27 bytes
  Bytes backwards = good;
  PutU32(backwards, 23, 1);  // frame 2 ends at word 1, before its start at word 5
  Bytes beyond = good;
  PutU32(beyond, 23, 100);
  Bytes tail = good;
  tail.insert(tail.end(), {9, 9, 9});
  // Frame 1 at byte 27: a run leaving at the right (x 8 + 3 > 10), one below
  // the canvas, then 4 bytes that are no whole record.
  const Bytes runs = MakeSprContainerRaw(10, 4,
                                         {[] {
                                            Bytes f = testing::EncodeRuns({{8, 0, {1, 2, 3}}, {0, 4, {5}}});
                                            f.insert(f.end(), {1, 0, 1, 0});
                                            return f;
                                          }(),
                                          {}});
  // Records of count 0: below the canvas and past its right edge break the
  // rule that every record lies inside it; at x = width or (0, 0) they do not.
  const Bytes empties =
      MakeSprContainerRaw(10, 4, {testing::EncodeRuns({{0, 4, {}}, {11, 0, {}}, {10, 3, {}}, {0, 0, {}}})});
  struct Case {
    const char* what;
    SpriteKind kind;
    Bytes bytes;
    V lines;
  } cases[] = {
      {"empty records",
       SpriteKind::gra,
       empties,
       {"frame 1: warning: record of count 0 at byte 23 lies outside the canvas (y 4 >= 4); it draws nothing",
        "frame 1: warning: record of count 0 at byte 29 lies outside the canvas (x 11 > 10); it draws nothing"}},
      {"clean", SpriteKind::gra, good, {}},
      {"short", SpriteKind::spr, {0, 0, 1}, {"the file ends at byte 3, inside the header (4 bytes needed)"}},
      {"signature", SpriteKind::gra, sig, {"the signature is 00 00 07 01, not 00 00 01 01"}},
      {"count", SpriteKind::gra, count0, {"frame count 0 is outside 1-124"}},
      {"canvas", SpriteKind::spr, wide, {"the canvas 801x4 is outside 1-800 x 1-600"}},
      {"table",
       SpriteKind::gra,
       table,
       {"the frame table of 2 entries ends at byte 27, beyond the end of the file (24 bytes)"}},
      {"backwards",
       SpriteKind::gra,
       backwards,
       {"frame 2: ends at byte 29, before it starts at byte 37 (frame table entry 1 words)"}},
      {"beyond", SpriteKind::gra, beyond, {"frame 2: ends at byte 227, beyond the end of the file (45 bytes)"}},
      {"tail", SpriteKind::gra, tail, {"3 bytes behind the last frame (from byte 45)"}},
      {"runs",
       SpriteKind::spr,
       runs,
       {"frame 1: run at byte 27 leaves the canvas (x 8 + 3 > 10)",
        "frame 1: run at byte 39 leaves the canvas (y 4 >= 4)",
        "frame 1: does not end on a record boundary: the record at byte 47 needs 6 bytes, 4 are left in the frame"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Messages(c.kind, c.bytes), c.lines) << c.what;
}

TEST(VaskCheck, WalksEftLayers) {
  using V = std::vector<std::string>;
  const Bytes good = MakeEftContainer(4, 2, {{{{0, 0, {1}}}, {}, {{3, 1, {1, 2}}}}});
  Bytes past = good;
  PutU32(past, 28, 50);  // layer 2 of frame 1 claims 50 words
  Bytes headerless = good;
  headerless.resize(26);  // layer 1's word count is cut
  Bytes oddLayer = MakeEftContainer(4, 2, {{{}, {}, {}, {}, {}, {}, {}, {}}});
  PutU32(oddLayer, 12 + 4 * 5, 2);  // layer 5: two words, no whole record
  oddLayer.insert(oddLayer.begin() + 12 + 4 * 6, {7, 0, 7, 0});
  // The JSON code is the container issue's own name, one for each.
  struct Case {
    const char* what;
    Bytes bytes;
    V lines;
    const char* code;
  } cases[] = {
      {"runs", good, {"frame 1 layer 2: run at byte 32 leaves the canvas (x 3 + 2 > 4)"}, "runOutsideCanvas"},
      {"past",
       past,
       {"frame 1 layer 2: the layer at byte 28 of 50 words ends at byte 132, beyond the end of the file (62 bytes)"},
       "layerBeyondFile"},
      {"cut",
       headerless,
       {"frame 1 layer 1: the layer's word count at byte 24 lies beyond the end of the file (26 bytes)"},
       "layerCountBeyondFile"},
      {"record",
       oddLayer,
       {"frame 1 layer 5: does not end on a record boundary: the record at byte 36 needs 6 bytes, 4 are left in the "
        "layer"},
       "recordOverrun"},
      {"count",
       Bytes{0, 0, 0, 0x80, 1, 0, 0, 0, 1, 0, 0, 0},
       {"frame count 2147483648 is outside 1-124"},
       "badFrameCount"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Messages(SpriteKind::eft, c.bytes), c.lines) << c.what;
    const std::vector<Problem> problems = CheckContainerBytes(SpriteKind::eft, c.bytes);
    ASSERT_EQ(problems.size(), 1u) << c.what;
    EXPECT_STREQ(ProblemCodeName(problems[0]), c.code) << c.what;
  }
}

// The lint and the opening agree on which files are refused, over damaged
// copies of a container of each kind.
TEST(VaskCheck, StopsExactlyWhereTheOpeningRefuses) {
  const std::pair<SpriteKind, Bytes> sources[] = {
      {SpriteKind::gra, MakeSprContainer(9, 5, {{{0, 0, {1, 2, 3}}, {2, 4, {4}}}, {}, {{8, 0, {5}}}})},
      {SpriteKind::eft, MakeEftContainer(9, 5, {{{{0, 0, {1}}}, {}, {{3, 2, {2, 3}}}}, {{}, {{1, 1, {4}}}}})},
  };
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  int refused = 0, opened = 0;
  for (const auto& [kind, source] : sources) {
    for (int i = 0; i < 400; ++i) {
      Bytes b = source;
      for (std::uint32_t k = 0, edits = 1 + next(4); k < edits && !b.empty(); ++k) {
        if (next(4) == 0)
          b.resize(next(static_cast<std::uint32_t>(b.size())));
        else
          b[next(static_cast<std::uint32_t>(b.size()))] = static_cast<std::uint8_t>(next(4) == 0 ? next(3) : next(256));
      }
      bool checkRefuses = false;
      for (const Problem& p : CheckContainerBytes(kind, b))
        checkRefuses = checkRefuses || p.own != CheckFault::none || FaultOf(p.issue) != ContainerFault::none;
      const bool openRefuses = ProbeContainerBytes(kind, b, kViewerFrameLimit).failure != OpenFailure::none;
      EXPECT_EQ(checkRefuses, openRefuses) << "copy " << i;
      (openRefuses ? refused : opened) += 1;
    }
  }
  EXPECT_GT(refused, 100);
  EXPECT_GT(opened, 100);
}

TEST(VaskCheck, PrintsOneLinePerProblemPerFileAndExitsWithOne) {
  TempDir dir;
  WriteBytes(dir.File("ok.gra"), MakeSprContainer(2, 2, {{{0, 0, {1}}}}));
  Bytes tail = MakeSprContainer(2, 2, {{{0, 0, {1}}}});
  tail.push_back(0);
  WriteBytes(dir.File("tail.spr"), tail);
  const std::string files =
      Quote(dir.File("ok.gra")) + " " + Quote(dir.File("tail.spr")) + " " + Quote(dir.File("x.bin"));
  auto r = testing::RunVaskIn(dir.path(), "check " + files);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, dir.File("tail.spr") + ": 1 bytes behind the last frame (from byte 31)\n" + dir.File("x.bin") +
                       ": not a container: the name must end in .spr, .gra or .eft\n");
  r = testing::RunVaskIn(dir.path(), "check " + Quote(dir.File("ok.gra")));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  r = testing::RunVaskIn(dir.path(), "check " + Quote(dir.File("tail.spr")) + " --json");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "{\"files\":[{\"file\":\"" + dir.File("tail.spr") +
                "\",\"kind\":\"spr\",\"ok\":false,\"problems\":[{\"code\":\"trailingBytes\",\"level\":\"error\","
                "\"frame\":null,"
                "\"layer\":null,\"byte\":31,\"message\":\"1 bytes behind the last frame (from byte 31)\"}]}]}\n");

  // A warning is printed but alone leaves the exit code 0 and "ok" true.
  WriteBytes(dir.File("empty.gra"), MakeSprContainerRaw(2, 2, {testing::EncodeRuns({{0, 2, {}}})}));
  r = testing::RunVaskIn(dir.path(), "check " + Quote(dir.File("empty.gra")) + " " + Quote(dir.File("ok.gra")));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(
      r.out,
      dir.File("empty.gra") +
          ": frame 1: warning: record of count 0 at byte 23 lies outside the canvas (y 2 >= 2); it draws nothing\n");
  r = testing::RunVaskIn(dir.path(), "check --json " + Quote(dir.File("empty.gra")));
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(
      r.out.find("\"ok\":true,\"problems\":[{\"code\":\"emptyRecordOutsideCanvas\",\"level\":\"warning\",\"frame\":1,"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(
      testing::RunVaskIn(dir.path(), "check " + Quote(dir.File("empty.gra")) + " " + Quote(dir.File("tail.spr"))).code,
      1);

  EXPECT_EQ(testing::RunVaskIn(dir.path(), "check").code, 2);
  EXPECT_EQ(testing::RunVaskIn(dir.path(), "check --help").code, 0);
}

// A file that cannot be read says why in words, not as a system's number.
TEST(VaskCheck, AFileThatCannotBeReadSaysWhy) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("folder.gra").c_str(), 0755), 0);
  const auto r =
      testing::RunVaskIn(dir.path(), "check " + Quote(dir.File("gone.spr")) + " " + Quote(dir.File("folder.gra")));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, dir.File("gone.spr") + ": cannot be opened: no such file\n" + dir.File("folder.gra") +
                       ": cannot be opened: it is a folder, not a file\n");
}

// Whatever bytes a file name holds, --json stays valid JSON: what is not
// UTF-8 shows as U+FFFD, and the exact bytes come back from "fileHex".
TEST(VaskCheck, JsonHoldsAnyFileName) {
  struct Case {
    std::string bytes, literal;
  } cases[] = {
      {"plain \xE2\x82\xAC \xF0\x9F\x98\x80", "\"plain \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"q\"b\\c\x01\x7F", "\"q\\\"b\\\\c\\u0001\x7F\""},
      {"\xFF", "\"\\ufffd\""},
      {"\xC0\x80", "\"\\ufffd\\ufffd\""},                        // overlong NUL
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},             // a surrogate
      {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // past U+10FFFF
      {"a\xE2\x82", "\"a\\ufffd\\ufffd\""},                      // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(cli::JsonString(c.bytes), c.literal) << c.bytes;

  TempDir dir;
  const std::string odd = dir.File("a\xFF\"b\\\x01\xE2\x82\xAC.bin");
  const std::string fine = dir.File("\xE2\x82\xAC.bin");
  std::string hex;
  for (const unsigned char c : odd) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", c);
    hex += buf;
  }
  const std::string problems =
      "\"kind\":null,\"ok\":false,\"problems\":[{\"code\":\"unknownKind\",\"level\":\"error\",\"frame\":null,\"layer\":"
      "null,"
      "\"byte\":null,\"message\":\"not a container: the name must end in .spr, .gra or .eft\"}]}";
  const auto r = testing::RunVaskIn(dir.path(), "check --json " + Quote(odd) + " " + Quote(fine));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "{\"files\":[{\"file\":\"" + dir.File("a\\ufffd\\\"b\\\\\\u0001\xE2\x82\xAC.bin") +
                       "\",\"fileHex\":\"" + hex + "\"," + problems + ",{\"file\":\"" + fine + "\"," + problems +
                       "]}\n");
}

// In text output a name with a control character is quoted with C's escapes,
// so it can neither split a line nor reach the terminal as a sequence; other
// names stay as they are, whatever bytes they hold.
TEST(VaskNames, ControlCharactersAreQuotedInTextOutput) {
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"plain.gra", "plain.gra"},
      {"dir\\a b.gra", "dir\\a b.gra"},
      {"\xE2\x82\xAC\xFF.gra", "\xE2\x82\xAC\xFF.gra"},
      {"a\nb.gra", "\"a\\nb.gra\""},
      {"\x1B[31m.gra", "\"\\033[31m.gra\""},
      {"t\tq\"\\\x7F\r.gra", "\"t\\tq\\\"\\\\\\177\\r.gra\""},
      {"\"quoted\".gra", "\"\\\"quoted\\\".gra\""},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::Shown(c.name), c.shown) << c.name;

  TempDir dir;
  const Bytes gra = MakeSprContainer(2, 2, {{{0, 0, {1}}}});
  const std::string newline = dir.File("a\nb.gra"), escape = dir.File("\x1B[31m.gra");
  WriteBytes(newline, gra);
  Bytes tail = gra;
  tail.push_back(0);
  WriteBytes(escape, tail);
  const std::string qNewline = "\"" + dir.File("a\\nb.gra") + "\"", qEscape = "\"" + dir.File("\\033[31m.gra") + "\"";
  auto r = testing::RunVaskIn(dir.path(), "check " + Quote(newline) + " " + Quote(escape));
  EXPECT_EQ(r.out, qEscape + ": 1 bytes behind the last frame (from byte 31)\n");
  r = testing::RunVaskIn(dir.path(), "info " + Quote(newline));
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "file:   " + qNewline);
  r = testing::RunVaskIn(dir.path(), "export " + Quote(newline) + " -o " + Quote(dir.File("out\n")));
  EXPECT_EQ(r.out, "\"" + dir.File("out\\n/a\\nb_01.bmp") + "\"\n");
  r = testing::RunVaskIn(dir.path(), "render " + Quote(dir.File("gone\n.gra")));
  const std::string quoted = "\"" + dir.File("gone\\n.gra") + "\"";
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "vask: " + quoted + ": no such file");
  const std::string text = r.err.substr(r.err.find('\n') + 1);
  EXPECT_EQ(text.substr(0, text.find('\n')), quoted + " ");
  EXPECT_EQ(r.err.find('\x1B'), std::string::npos);
}

// The programs open files of up to 2,097,152 bytes: a sound container of
// exactly that size has no problem, and one byte more is too large.
TEST(VaskCheck, AContainerOfExactlyTheLargestSizeIsClean) {
  // One eft frame: 44 bytes of header and layer lengths, then 1,305 full
  // rows of 800 pixels (803 words each) and one run of 636 pixels in layer 0.
  std::vector<testing::Frame> layers(8);
  for (int i = 0; i < 1305; ++i)
    layers[0].push_back(
        {0, static_cast<std::uint16_t>(i % 600), std::vector<std::uint16_t>(800, static_cast<std::uint16_t>(i))});
  layers[0].push_back({164, 599, std::vector<std::uint16_t>(636, 0xFFFF)});
  const Bytes largest = MakeEftContainer(800, 600, {layers});
  ASSERT_EQ(largest.size(), kMaxFileSize);
  EXPECT_EQ(Messages(SpriteKind::eft, largest), std::vector<std::string>{});

  TempDir dir;
  WriteBytes(dir.File("largest.eft"), largest);
  auto r = testing::RunVaskIn(dir.path(), "check " + Quote(dir.File("largest.eft")));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "");

  Bytes over = largest;
  over.push_back(0);
  WriteBytes(dir.File("over.eft"), over);
  r = testing::RunVaskIn(dir.path(), "check " + Quote(dir.File("over.eft")));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, dir.File("over.eft") + ": the file is 2097153 bytes, more than the 2097152 the programs open\n");
}

}  // namespace
}  // namespace vask
