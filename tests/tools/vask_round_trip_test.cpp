// The way back from vask export, driven as a process: pictures in by name
// (--from DIR, the exact inverse of export), a picture on standard input,
// the JSON report, a dry run that changes nothing, the hint that a keyed
// picture holds the viewer's background, and the round trip the README
// teaches, followed literally on a sample.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/json_value.h"
#include "tests/tools/vask_process.h"

namespace vask {
namespace {

// A gra of three frames of a few runs each (one frame with a gap), as the
// encoder writes them: rows in order, each run as long as it can be.
Bytes ThreeFrames() {
  return MakeSprContainer(6, 4,
                          {{{1, 0, {0xF800, 0x07E0}}, {0, 2, {0x001F, 0x1234, 0x4321}}},
                           {{2, 1, {0xFFFF}}, {4, 1, {0x0841}}},
                           {{0, 3, {0x8410, 0x8410, 0x8410, 0x8410, 0x8410, 0x8410}}}});
}

std::string TextOf(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(VaskImportFrom, ExportedPicturesComeBackByNameByteForByte) {
  TempDir dir;
  const std::string gra = dir.File("walk.gra");
  WriteBytes(gra, ThreeFrames());
  const struct {
    std::string exportArgs, importArgs;
  } cases[] = {
      {"--format png --alpha", ""},      // alpha 0 is what no run covers
      {"", "--transparent background"},  // F1's BMPs keyed on their background
      {"--format png --alpha --name 'w-{frame:03}'", "--name 'w-{frame:03}'"},
      {"--name 'p{frame}.BMP'", "--name 'p{frame}.BMP' --transparent 202020"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exportArgs);
    const std::string pictures = dir.File("pictures" + std::to_string(n));
    const std::string out = dir.File("back" + std::to_string(n++) + ".gra");
    ASSERT_EQ(RunVaskIn(dir.path(), "export " + Quote(gra) + " " + c.exportArgs + " -o " + Quote(pictures)).code, 0);
    const VaskRun r = RunVaskIn(
        dir.path(), "import " + Quote(gra) + " --from " + Quote(pictures) + " " + c.importArgs + " -o " + Quote(out));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadBytes(out), ReadBytes(gra));
    EXPECT_NE(r.out.find("frame 3 from "), std::string::npos) << r.out;
  }
}

TEST(VaskImportFrom, TakesOnlyTheFramesItsPicturesNameAndRefusesStrangers) {
  TempDir dir;
  const std::string gra = dir.File("walk.gra");
  WriteBytes(gra, ThreeFrames());
  const std::string pictures = dir.File("p");
  ASSERT_EQ(RunVaskIn(dir.path(), "export " + Quote(gra) + " --format png --alpha -o " + Quote(pictures)).code, 0);
  // Frame 2 painted over; frame 1's picture gone; other files around.
  std::filesystem::remove(pictures + "/walk_01.png");
  ASSERT_EQ(RunVaskIn(dir.path(), "export " + Quote(gra) + " --frames 3 --format png --alpha -o " +
                                      Quote(dir.File("x")) + " --name walk_02")
                .code,
            0);
  std::filesystem::copy_file(dir.File("x/walk_02.png"), pictures + "/walk_02.png",
                             std::filesystem::copy_options::overwrite_existing);
  WriteBytes(pictures + "/notes.txt", {'h', 'i'});
  WriteBytes(pictures + "/other_01.png", {'x'});
  const std::string out = dir.File("out.gra");
  const VaskRun r = RunVaskIn(dir.path(), "import " + Quote(gra) + " --from " + Quote(pictures) + " -o " + Quote(out));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("frame 1 "), std::string::npos) << r.out;
  const VaskRun plain =
      RunVaskIn(dir.path(), "import " + Quote(gra) + " --frame 2 " + Quote(pictures + "/walk_02.png") + " --frame 3 " +
                                Quote(pictures + "/walk_03.png") + " -o " + Quote(dir.File("plain.gra")));
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_EQ(ReadBytes(out), ReadBytes(dir.File("plain.gra")));
  EXPECT_EQ(r.out, plain.out.substr(0, plain.out.rfind("wrote ")) + "wrote " + out + "\n");

  // A name of the pattern's form for a frame the container lacks, or two
  // pictures for one frame: nothing is written.
  const struct {
    std::string stranger, refused, message;
  } refusals[] = {
      {"walk_04.png", "walk_04.png",
       ": named as a picture of walk, but for no frame of it (it has 3 frames, --name {name}_{frame:02}); nothing "
       "written"},
      {"walk_2.png", "walk_2.png",
       ": named as a picture of walk, but for no frame of it (it has 3 frames, --name {name}_{frame:02}); nothing "
       "written"},
      {"walk_03.bmp", "walk_03.png",
       ": a second picture for frame 3 beside " + pictures + "/walk_03.bmp; nothing written"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.stranger);
    WriteBytes(pictures + "/" + c.stranger, {'B', 'M'});
    const VaskRun refused = RunVaskIn(dir.path(), "import " + Quote(gra) + " --from " + Quote(pictures));
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "vask: " + pictures + "/" + c.refused + c.message + "\n");
    EXPECT_EQ(ReadBytes(gra), ThreeFrames());
    EXPECT_FALSE(testing::FileExists(gra + ".bak"));
    std::filesystem::remove(pictures + "/" + c.stranger);
  }
  const VaskRun none =
      RunVaskIn(dir.path(), "import " + Quote(gra) + " --from " + Quote(dir.File("x")) + " --name 'q{frame}'");
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, "vask: " + dir.File("x") + ": holds no picture named for a frame of walk (--name q{frame})\n");
  for (const char* usage :
       {"--from p --frame 1 a.png", "--name x", "--from p --name '{layer}'", "--from p --name a/b"}) {
    const VaskRun u = RunVaskIn(dir.path(), "import " + Quote(gra) + " " + usage);
    EXPECT_EQ(u.code, 2) << usage << u.err;
  }
}

TEST(VaskImport, APictureOnStandardInputIsTakenAsAFileOfItsKind) {
  TempDir dir;
  const std::string gra = dir.File("walk.gra");
  WriteBytes(gra, ThreeFrames());
  ASSERT_EQ(RunVaskIn(dir.path(), "export " + Quote(gra) + " --frames 2 -o " + Quote(dir.File("b"))).code, 0);
  ASSERT_EQ(
      RunVaskIn(dir.path(), "export " + Quote(gra) + " --frames 2 --format png --alpha -o " + Quote(dir.File("p")))
          .code,
      0);
  const struct {
    std::string picture, key;
  } cases[] = {{dir.File("b/walk_02.bmp"), " --transparent background"}, {dir.File("p/walk_02.png"), ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    const VaskRun file = RunVaskIn(dir.path(), "import " + Quote(gra) + " --frame 1 " + Quote(c.picture) + c.key +
                                                   " -o " + Quote(dir.File("file.gra")));
    ASSERT_EQ(file.code, 0) << file.err;
    const VaskRun piped = RunVaskIn(dir.path(), "import " + Quote(gra) + " --frame 1 -" + c.key + " -o " +
                                                    Quote(dir.File("piped.gra")) + " < " + Quote(c.picture));
    ASSERT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(ReadBytes(dir.File("piped.gra")), ReadBytes(dir.File("file.gra")));
    EXPECT_EQ(piped.out.rfind("frame 1 from -: ", 0), 0u) << piped.out;
  }
  WriteBytes(dir.File("junk"), {'G', 'I', 'F', '8'});
  const VaskRun junk = RunVaskIn(dir.path(), "import " + Quote(gra) + " --frame 1 - < " + Quote(dir.File("junk")));
  EXPECT_EQ(junk.code, 1);
  EXPECT_EQ(junk.err, "vask: standard input: not a BMP or PNG picture (frame 1)\n");
  EXPECT_EQ(
      RunVaskIn(dir.path(), "import " + Quote(gra) + " --frame 1 - --frame 2 - < " + Quote(dir.File("junk"))).code, 2);
  const VaskRun terminal = RunVaskOnTerminal(dir.path(), "import " + Quote(gra) + " --frame 1 -");
  EXPECT_EQ(terminal.code, 1);
  EXPECT_EQ(terminal.err.substr(0, terminal.err.find(':', 6)), "vask: standard input");
  EXPECT_EQ(ReadBytes(gra), ThreeFrames());
}

// An F1 BMP imported with Vaskmend's default key (black) keeps its grey
// background as opaque runs: the report says so and names the option.
TEST(VaskImport, AKeyedPictureOnTheViewersBackgroundGetsTheHint) {
  TempDir dir;
  const std::string gra = dir.File("walk.gra");
  WriteBytes(gra, ThreeFrames());
  ASSERT_EQ(RunVaskIn(dir.path(), "export " + Quote(gra) + " -o " + Quote(dir.File("f1"))).code, 0);
  ASSERT_EQ(
      RunVaskIn(dir.path(), "render " + Quote(gra) + " --frame 2 --phase 1 -o " + Quote(dir.File("light.bmp"))).code,
      0);
  const std::string bmp = dir.File("f1/walk_02.bmp");
  const VaskRun r = RunVaskIn(dir.path(), "import " + Quote(gra) + " --frame 2 " + Quote(bmp) + " --dry-run");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("frame 2 from " + bmp + ": 22 of 24 pixels changed, 0 transparent\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  background: nothing is transparent, but 22 pixels are 202020, the background the viewer "
                       "paints where no run draws; --transparent 202020 makes them transparent\n"),
            std::string::npos)
      << r.out;
  const VaskRun light =
      RunVaskIn(dir.path(), "import " + Quote(gra) + " --frame 2 " + Quote(dir.File("light.bmp")) + " --dry-run");
  EXPECT_NE(light.out.find("22 pixels are 808080"), std::string::npos) << light.out;
  // With the option nothing is left to say, and so for a PNG with alpha.
  for (const std::string& args : {Quote(bmp) + " --transparent background", Quote(bmp) + " --transparent none"}) {
    const VaskRun keyed = RunVaskIn(dir.path(), "import " + Quote(gra) + " --frame 2 " + args + " --dry-run");
    EXPECT_EQ(keyed.out.find("background:"), std::string::npos) << args << keyed.out;
  }
  const VaskRun json = RunVaskIn(dir.path(), "import " + Quote(gra) + " --frame 2 " + Quote(bmp) + " --json --dry-run");
  const auto j = testing::ParseJson(json.out);
  ASSERT_TRUE(j) << json.out;
  const testing::Json& frame = (*j)["frames"][0];
  EXPECT_EQ(frame["background"]["colour"].text, "202020");
  EXPECT_EQ(frame["background"]["pixels"].Int(), 22);
  EXPECT_EQ(frame["background"]["option"].text, "--transparent 202020");
}

TEST(VaskImport, JsonReportsEachFrameAndADryRunChangesNothing) {
  TempDir dir;
  const std::string gra = dir.File("walk.gra");
  WriteBytes(gra, ThreeFrames());
  // Frame 1: two reds that RGB565 merges, one near-black pixel that packs to
  // the key's value, the rest black (the key).
  std::vector<std::uint32_t> pixels(24, 0x000000);
  pixels[0] = 0xFF0000;
  pixels[1] = 0xFC0000;
  pixels[7] = 0x000001;
  WriteBytes(dir.File("one.bmp"), testing::MakeBmp24(6, 4, pixels));
  const std::string args = "import " + Quote(gra) + " --frame 1 " + Quote(dir.File("one.bmp")) + " --json";
  ::chmod(gra.c_str(), 0640);
  struct stat before {};
  ASSERT_EQ(::stat(gra.c_str(), &before), 0);
  const VaskRun dry = RunVaskIn(dir.path(), args + " --dry-run");
  ASSERT_EQ(dry.code, 0) << dry.err;
  EXPECT_EQ(dry.err, "");
  struct stat after {};
  ASSERT_EQ(::stat(gra.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(ReadBytes(gra), ThreeFrames());
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{".vask-stderr", "one.bmp", "walk.gra"}));

  const VaskRun real = RunVaskIn(dir.path(), args);
  ASSERT_EQ(real.code, 0) << real.err;
  const auto d = testing::ParseJson(dry.out), w = testing::ParseJson(real.out);
  ASSERT_TRUE(d && w) << dry.out << real.out;
  EXPECT_TRUE((*d)["dryRun"].boolean);
  EXPECT_TRUE((*d)["backup"].IsNull());
  EXPECT_FALSE((*w)["dryRun"].boolean);
  EXPECT_EQ((*w)["backup"].text, gra + ".bak");
  EXPECT_EQ((*w)["output"].text, gra);
  ASSERT_EQ((*w)["frames"].items.size(), 1u);
  const testing::Json& f = (*w)["frames"][0];
  EXPECT_EQ(f["frame"].Int(), 1);
  EXPECT_EQ(f["picture"].text, dir.File("one.bmp"));
  EXPECT_EQ(f["pixels"].Int(), 24);
  EXPECT_EQ(f["transparent"].Int(), 21);
  // Drawn where nothing was: a red and the near-black; gone: the green and
  // the three of row 2; the second red is the red that was there.
  EXPECT_EQ(f["changed"].Int(), 6);
  EXPECT_EQ(f["mergedColours"].Int(), 2);
  EXPECT_EQ(f["mergedValues"].Int(), 1);
  EXPECT_EQ(f["merged"][0]["value"].text, "F800");
  EXPECT_EQ(f["merged"][0]["colours"][0].text, "FC0000");
  EXPECT_EQ(f["key"].text, "000000");
  EXPECT_EQ(f["keyCollisions"].Int(), 1);
  EXPECT_EQ(f["firstCollision"]["x"].Int(), 1);
  EXPECT_EQ(f["firstCollision"]["y"].Int(), 1);
  EXPECT_TRUE(f["background"].IsNull());
  EXPECT_EQ((*d)["frames"][0]["changed"].Int(), 6) << "a dry run reports what a real one does";
}

// The round trips the README teaches, line by line as it gives them, on a
// copy of the samples: each gives back the container it started from.
TEST(VaskReadme, TheRoundTripsItTeachesKeepTheContainer) {
  const std::string readme = TextOf(std::string(VASK_SOURCE_DIR) + "/README.md");
  const std::vector<std::vector<std::string>> trips = {
      {"vask export samples/hero.gra --format png --alpha -o hero-png",
       "vask import samples/hero.gra --from hero-png -o hero-new.gra"},
      {"vask export samples/hero.gra -o hero-bmp",
       "vask import samples/hero.gra --from hero-bmp --transparent background -o hero-new.gra"},
  };
  for (const auto& lines : trips) {
    TempDir dir;
    ::mkdir(dir.File("samples").c_str(), 0755);
    WriteBytes(dir.File("samples/hero.gra"), ReadBytes(std::string(VASK_SOURCE_DIR) + "/samples/hero.gra"));
    for (const std::string& line : lines) {
      EXPECT_NE(readme.find("\n" + line + " "), std::string::npos) << "README.md no longer says: " << line;
      const VaskRun step = RunVaskIn(dir.path(), line.substr(5), true);
      ASSERT_EQ(step.code, 0) << line << "\n" << step.err;
    }
    EXPECT_EQ(ReadBytes(dir.File("hero-new.gra")), ReadBytes(dir.File("samples/hero.gra"))) << lines[0];
  }
}

}  // namespace
}  // namespace vask
