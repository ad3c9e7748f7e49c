#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/open.h"
#include "viewer/open.h"
#include "core/render.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"
#include "tests/tools/vask_process.h"

namespace vask {
namespace {

TEST(VaskRender, WritesTheViewersCanvasBytes) {
  TempDir dir;
  const auto gra = MakeSprContainer(7, 5, {{{0, 0, {0x0841, 0xFFFF}}, {2, 3, {0x1234}}}, {{1, 1, {0xF800}}}});
  WriteBytes(dir.File("abc.gra"), gra);
  struct Case {
    std::string args;
    int frame, scheme, phase;
    bool mask, opaque;
  } cases[] = {
      {"", 1, 0, 0, false, false},
      {"--frame 2 --scheme 2", 2, 2, 0, false, false},
      {"--scheme 40 --phase 1", 1, 40, 1, false, false},
      {"--mask", 1, 0, 0, true, false},
  };
  for (const Case& c : cases) {
    const VaskRun r = RunVaskIn(dir.path(), "render " + Quote(dir.File("abc.gra")) + " " + c.args);
    ASSERT_EQ(r.code, 0) << c.args << r.err;
    const std::string name = "abc_0" + std::to_string(c.frame) + ".bmp";
    EXPECT_EQ(r.out, dir.File(name) + "\n");
    ViewerState s;
    s.Create();
    s.view.colouringIndex = c.scheme;
    s.view.maskOn = c.mask;
    testing::ScriptedUi ui;
    ASSERT_EQ(LoadViewerContainer(s, ui, testing::T(dir.File("abc.gra")).c_str(), SpriteKind::gra).failure,
              OpenFailure::none);
    s.view.currentFrame = c.frame - 1;
    RenderFrame(s, ui, c.phase);
    const auto bmp = ReadBytes(dir.File(name));
    ASSERT_EQ(bmp.size(), 54u + 5u * 24u);
    ASSERT_GE(s.pane.canvas.size(), bmp.size());
    EXPECT_TRUE(std::equal(bmp.begin(), bmp.end(), s.pane.canvas.begin())) << c.args;
  }
  // --editor keeps the background in the padding (width 7: one byte per row).
  ASSERT_EQ(
      RunVaskIn(dir.path(), "render " + Quote(dir.File("abc.gra")) + " --editor -o " + Quote(dir.File("e.bmp"))).code,
      0);
  EXPECT_EQ(ReadBytes(dir.File("e.bmp"))[54 + 23], 0x20);
  ASSERT_EQ(RunVaskIn(dir.path(), "render " + Quote(dir.File("abc.gra")) + " -o " + Quote(dir.File("v.bmp"))).code, 0);
  EXPECT_EQ(ReadBytes(dir.File("v.bmp"))[54 + 23], 0x00);
}

TEST(VaskCommands, RefuseMalformedFilesWithTheViewersTextAndExitCodes) {
  TempDir dir;
  auto badSig = MakeSprContainer(4, 4, {{}});
  badSig[1] = 7;
  auto many = MakeSprContainer(4, 4, std::vector<testing::Frame>(125));
  WriteBytes(dir.File("sig.gra"), badSig);
  WriteBytes(dir.File("many.spr"), many);
  WriteBytes(dir.File("short.eft"), {1, 0, 0, 0, 4, 0});
  WriteBytes(dir.File("x.txt"), {1});
  std::vector<std::uint8_t> big(kMaxFileSize + 1, 0);
  WriteBytes(dir.File("big.gra"), big);
  struct Case {
    std::string file;
    OpenFailure failure;
  } cases[] = {
      {"sig.gra", OpenFailure::badSignature},      {"many.spr", OpenFailure::badFrameCount},
      {"short.eft", OpenFailure::badFrameOffsets}, {"x.txt", OpenFailure::extension},
      {"big.gra", OpenFailure::tooLarge},          {"missing.gra", OpenFailure::cannotOpen},
  };
  for (const Case& c : cases) {
    for (const char* cmd : {"info", "render"}) {
      const VaskRun r = RunVaskIn(dir.path(), std::string(cmd) + " " + Quote(dir.File(c.file)));
      EXPECT_EQ(r.code, 1) << cmd << " " << c.file;
      EXPECT_EQ(r.err, U8(ViewerRefusalText(c.failure, T(dir.File(c.file)).c_str())) + "\n") << cmd << " " << c.file;
    }
  }
  for (const char* usage : {"info", "render a.gra --frame 0", "render a.gra --scheme 41", "info a.gra --bogus", "nope",
                            "render a.gra -o --mask", "render a.gra -o", "info a.gra --kind --json"}) {
    const VaskRun r = RunVaskIn(dir.path(), usage);
    EXPECT_EQ(r.code, 2) << usage;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << usage;
  }
  for (const char* help : {"--help", "info --help", "render --help"})
    EXPECT_EQ(RunVaskIn(dir.path(), help).code, 0) << help;
}

TEST(VaskRender, AFailedWriteKeepsTheOldFileAndPrintsTheText) {
  TempDir dir;
  WriteBytes(dir.File("a.spr"), MakeSprContainer(2, 2, {{{0, 0, {1}}}}));
  WriteBytes(dir.File("ro.bmp"), {'o', 'l', 'd'});
  chmod(dir.File("ro.bmp").c_str(), 0444);
  const VaskRun r = RunVaskIn(dir.path(), "render " + Quote(dir.File("a.spr")) + " -o " + Quote(dir.File("ro.bmp")));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vask: cannot write " + dir.File("ro.bmp") + ": the file is read-only\n");
  EXPECT_EQ(ReadBytes(dir.File("ro.bmp")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

// The message names the file and what is really in the way.
TEST(VaskRender, AFailedWriteSaysWhy) {
  TempDir dir;
  WriteBytes(dir.File("a.spr"), MakeSprContainer(2, 2, {{{0, 0, {1}}}}));
  ASSERT_EQ(mkdir(dir.File("folder.bmp").c_str(), 0755), 0);
  WriteBytes(dir.File("plain"), {1});
  const struct {
    std::string target, cause;
  } cases[] = {
      {dir.File("folder.bmp"), "a folder of that name is in the way"},
      {dir.File("missing/x.bmp"), "the folder " + dir.File("missing") + " does not exist"},
      {dir.File("plain/x.bmp"), dir.File("plain") + " is not a folder"},
  };
  for (const auto& c : cases) {
    const VaskRun r = RunVaskIn(dir.path(), "render " + Quote(dir.File("a.spr")) + " -o " + Quote(c.target));
    EXPECT_EQ(r.code, 1) << c.target;
    EXPECT_EQ(r.err, "vask: cannot write " + c.target + ": " + c.cause + "\n");
  }
}

// Output that never arrived is a failure, whatever the command did besides.
TEST(VaskCommands, AStandardOutputThatCannotBeWrittenExitsWithOne) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  TempDir dir;
  WriteBytes(dir.File("a.gra"), MakeSprContainer(2, 2, {{{0, 0, {1}}}, {{1, 1, {2}}}}));
  const std::string gra = Quote(dir.File("a.gra"));
  const std::vector<std::string> commands = {"info " + gra + " --json",
                                             "info " + gra,
                                             "check " + gra + " --json",
                                             "--help",
                                             "export --help",
                                             "--version",
                                             "export " + gra + " -o " + Quote(dir.File("out"))};
  for (const std::string& args : commands) {
    const VaskRun r = RunVaskIn(dir.path(), args + " >/dev/full");
    EXPECT_EQ(r.code, 1) << args;
    EXPECT_EQ(r.err, "vask: cannot write to standard output: No space left on device\n") << args;
  }
  EXPECT_EQ(RunVaskIn(dir.path(), "info " + gra + " >/dev/null").code, 0);
}

// The version is CMake's project version, the one the packages carry.
TEST(VaskCommands, VersionIsTheProjectsVersion) {
  TempDir dir;
  const VaskRun r = RunVaskIn(dir.path(), "--version");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, std::string("vask ") + VASK_PROJECT_VERSION + "\n");
}

TEST(VaskInfo, ListsFramesAndEftLayers) {
  TempDir dir;
  WriteBytes(dir.File("s.eft"), MakeEftContainer(4, 4, {{{{0, 0, {1}}}, {}, {{1, 1, {2, 3}}}}}));
  const VaskRun r = RunVaskIn(dir.path(), "info " + Quote(dir.File("s.eft")) + " --json");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"kind\":\"eft\",\"frames\":1,\"width\":4,\"height\":4,\"length\":62"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("{\"frame\":1,\"start\":12,\"end\":62,\"words\":25,\"layers\":[4,0,5,0,0,0,0,0]}"),
            std::string::npos)
      << r.out;
}

TEST(Samples, TheGeneratorStillDrawsTheBundledSamples) {
  TempDir dir;
  const std::string cmd = Quote(VASK_MAKE_SAMPLES) + " " + Quote(dir.path());
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string src = VASK_SOURCE_DIR;
  for (const char* name : {"hero.gra", "slime.spr", "spark.eft"}) {
    EXPECT_EQ(ReadBytes(dir.File(name)), ReadBytes(src + "/samples/" + name)) << name;
    EXPECT_EQ(RunVaskIn(dir.path(), "info " + Quote(dir.File(name))).code, 0) << name;
  }
}

}  // namespace
}  // namespace vask
