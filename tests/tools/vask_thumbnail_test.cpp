// vask thumbnail: the command the installed thumbnailer entry names, run on
// the bundled samples.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/png.h"
#include "tests/support/fixtures.h"
#include "tests/tools/vask_process.h"

namespace vask {
namespace {

// A function that returns a value cannot use ASSERT, so a file that does not decode is reported
// and the picture is still returned. Callers therefore check its size or alpha before they index
// its pixels.
pictures::PngPicture DecodeFile(const std::string& path) {
  pictures::PngPicture p;
  const pictures::PngReport r = pictures::DecodePng(ReadBytes(path), 4096, 4096, p);
  EXPECT_TRUE(r.Ok()) << path << ": " << pictures::PngFaultText(r);
  return p;
}

// The command line the installed entry gives file managers, with its
// placeholders filled in; "vask" is the program under test.
std::string ThumbnailerArgs(const std::string& input, const std::string& output, int size) {
  // Read from the source tree at run time, so a change to the entry's command is tested without
  // touching this file. If the entry cannot be opened, exec stays empty and the check for "vask"
  // fails.
  std::ifstream entry(std::string(VASK_SOURCE_DIR) + "/packaging/vask.thumbnailer");
  std::string line, exec;
  while (std::getline(entry, line))
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
  std::istringstream words(exec);
  std::string word, args;
  // The program name is checked and then dropped, as RunVaskIn supplies the program itself.
  words >> word;
  EXPECT_EQ(word, "vask");
  // A placeholder is replaced when it is a whole word; one joined to other text would reach vask
  // as written. The paths are quoted because the result is one command line.
  while (words >> word) {
    if (word == "%i")
      word = Quote(input);
    else if (word == "%o")
      word = Quote(output);
    else if (word == "%s")
      word = std::to_string(size);
    args += (args.empty() ? "" : " ") + word;
  }
  return args;
}

TEST(VaskThumbnail, TheEntrysCommandFitsEverySampleAndIsClearWhereNothingDraws) {
  TempDir dir;
  for (const char* sample : {"slime.spr", "hero.gra", "spark.eft"}) {
    // A copy of its own: a reader holds its file alone, and other tests read the samples at once.
    const std::string input = dir.File(sample);
    WriteBytes(input, ReadBytes(std::string(VASK_SOURCE_DIR) + "/samples/" + sample));
    // Frame 1 at full size as the alpha export draws it.
    const auto exported = testing::RunVaskIn(
        dir.path(), "export " + Quote(input) + " --format png --alpha --frames 1 --name full -o " + Quote(dir.path()));
    ASSERT_EQ(exported.code, 0) << exported.err;
    const pictures::PngPicture full = DecodeFile(dir.File("full.png"));
    // The size limits the longer side, so this side decides between enlarging and shrinking.
    const int longer = std::max(full.width, full.height);
    for (const int size : {16, 64, 128, 256}) {
      SCOPED_TRACE(::testing::Message() << sample << " at " << size);
      const std::string out = dir.File("thumb.png");
      const auto r = testing::RunVaskIn(dir.path(), ThumbnailerArgs(input, out, size));
      ASSERT_EQ(r.code, 0) << r.err;
      const pictures::PngPicture t = DecodeFile(out);
      ASSERT_TRUE(t.hasAlpha);
      // Small pictures grow by a whole factor, so pixels stay square and sharp; 0 stands for a
      // picture that must shrink. A longer side of 48 at size 128 gives step 2 and a result of 96,
      // not 128.
      const int step = longer <= size ? size / longer : 0;
      EXPECT_EQ(std::max(t.width, t.height), step ? step * longer : size);
      if (step) {
        // The size must be proved first, because the loop below turns thumbnail positions into
        // positions in the full picture.
        ASSERT_EQ(t.width, full.width * step);
        ASSERT_EQ(t.height, full.height * step);
        for (int y = 0; y < t.height; ++y)
          for (int x = 0; x < t.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * t.width + x) * 4;
            // Each source pixel becomes a block of step by step pixels, so dividing by step finds
            // it: at step 2, columns 6 and 7 both come from column 3.
            const std::size_t j = (static_cast<std::size_t>(y / step) * full.width + x / step) * 4;
            ASSERT_EQ(Bytes(t.rgba.begin() + i, t.rgba.begin() + i + 4),
                      Bytes(full.rgba.begin() + j, full.rgba.begin() + j + 4))
                << "pixel " << x << "," << y;
          }
        continue;
      }
      // Shrunk: a pixel is clear exactly when nothing under its box draws.
      for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
          bool drawn = false;
          // The box takes in source rows that are covered only in part. For 80 rows shrunk to 64,
          // row 1 covers 1.25 to 2.5: the loop starts at 80 / 64 = 1 and goes on while sy * 64 <
          // 160, so it takes rows 1 and 2. Columns work the same way.
          for (int sy = y * full.height / t.height; sy * t.height < (y + 1) * full.height; ++sy)
            for (int sx = x * full.width / t.width; sx * t.width < (x + 1) * full.width; ++sx)
              drawn |= full.rgba[(static_cast<std::size_t>(sy) * full.width + sx) * 4 + 3] != 0;
          // This holds both ways: a single drawn pixel in the box must leave some alpha, so thin
          // lines do not vanish, and an empty box must stay at 0.
          ASSERT_EQ(t.rgba[(static_cast<std::size_t>(y) * t.width + x) * 4 + 3] != 0, drawn)
              << "pixel " << x << "," << y;
        }
    }
  }
}

TEST(VaskThumbnail, RefusalsWriteNothing) {
  TempDir dir;
  const std::string spr = dir.File("a.spr");
  // A valid picture of 3 x 2 with one pixel, so the refusals that use it come from the arguments
  // and not from the container.
  WriteBytes(spr, MakeSprContainer(3, 2, {{{0, 0, {0xF800}}}}));
  const std::string damaged = dir.File("bad.gra");
  WriteBytes(damaged, {0, 0, 1, 1, 9});
  const std::string out = dir.File("out.png");
  // Code 2 is for a command line that is wrong in itself, code 1 for a container that cannot be
  // read or an output that cannot be written.
  struct Case {
    std::string args;
    int code;
  } cases[] = {
      {"thumbnail " + Quote(spr), 2},
      {"thumbnail " + Quote(spr) + " " + Quote(out) + " --size 0", 2},
      {"thumbnail " + Quote(spr) + " " + Quote(out) + " --size 2049", 2},
      {"thumbnail " + Quote(spr) + " " + Quote(out) + " --size 12px", 2},
      {"thumbnail " + Quote(spr) + " " + Quote(out) + " --size", 2},
      {"thumbnail " + Quote(spr) + " " + Quote(out) + " extra.png", 2},
      {"thumbnail " + Quote(damaged) + " " + Quote(out), 1},
      {"thumbnail " + Quote(dir.File("none.spr")) + " " + Quote(out), 1},
      {"thumbnail " + Quote(dir.File("a.txt")) + " " + Quote(out), 1},
  };
  for (const Case& c : cases) {
    const auto r = testing::RunVaskIn(dir.path(), c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
    // The cases share one output path, and it must still be missing after each of them.
    EXPECT_FALSE(testing::FileExists(out)) << c.args;
  }
  // An existing picture stays as it was when the container is refused.
  WriteBytes(out, {'o', 'l', 'd'});
  // The container has to be read and refused before the output is opened for writing, or the old
  // picture would be lost.
  EXPECT_EQ(testing::RunVaskIn(dir.path(), "thumbnail " + Quote(damaged) + " " + Quote(out)).code, 1);
  EXPECT_EQ(ReadBytes(out), (Bytes{'o', 'l', 'd'}));
  // The container itself as the output, under another name.
  ASSERT_EQ(symlink(spr.c_str(), dir.File("link.png").c_str()), 0);
  const Bytes before = ReadBytes(spr);
  // The link has another name than the container, so comparing the two paths as text would not
  // find that they are one file; writing through it would destroy the input.
  const auto self = testing::RunVaskIn(dir.path(), "thumbnail " + Quote(spr) + " " + Quote(dir.File("link.png")));
  EXPECT_EQ(self.code, 1);
  EXPECT_NE(self.err.find("itself"), std::string::npos) << self.err;
  EXPECT_EQ(ReadBytes(spr), before);
  // A folder that does not exist.
  const auto nowhere = testing::RunVaskIn(dir.path(), "thumbnail " + Quote(spr) + " " + Quote(dir.File("no/t.png")));
  EXPECT_EQ(nowhere.code, 1);
  EXPECT_NE(nowhere.err.find("does not exist"), std::string::npos) << nowhere.err;

  // The same container and output as in the refused cases now work, and the old three bytes at out
  // are replaced. The step is 256 / 3 = 85, rounded down, which gives 3 * 85 = 255 by 2 * 85 =
  // 170.
  const auto ok = testing::RunVaskIn(dir.path(), "thumbnail " + Quote(spr) + " " + Quote(out));
  EXPECT_EQ(ok.code, 0) << ok.err;
  const pictures::PngPicture t = DecodeFile(out);
  EXPECT_EQ(t.width, 255);  // 3 x 2 by the default 256: step 85
  EXPECT_EQ(t.height, 170);
}

}  // namespace
}  // namespace vask
