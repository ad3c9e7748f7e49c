// vask thumbnail: the fitting rule, the alpha-weighted shrink, and the
// command the installed thumbnailer entry names, run on the bundled samples.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/tools/vask_process.h"
#include "tools/vask/png.h"
#include "tools/vask/thumbnail.h"

namespace vask {
namespace {

TEST(VaskThumbnailFit, WholeStepsUpAndTheExactSizeDown) {
  struct Case {
    int w, h, size;
    int outW, outH, step;
  };
  for (const Case c : {
           Case{48, 40, 128, 96, 80, 2},        // grows by the whole step that fits
           Case{64, 80, 128, 64, 80, 1},        // 1.6 fits: no blurry 1.6x step
           Case{48, 40, 256, 240, 200, 5},      //
           Case{64, 64, 64, 64, 64, 1},         // exactly the size
           Case{1, 1, 2048, 2048, 2048, 2048},  //
           Case{64, 64, 16, 16, 16, 0},         // shrinks to the size
           Case{48, 40, 16, 16, 13, 0},         // 13.3 rounds down
           Case{64, 80, 16, 13, 16, 0},         // 12.8 rounds up; the longer side is the height
           Case{1000, 3, 256, 256, 1, 0},       // a sliver keeps one row
           Case{3, 1000, 1, 1, 1, 0},
       }) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " in " << c.size);
    const cli::ThumbnailSize t = cli::FitThumbnail(c.w, c.h, c.size);
    EXPECT_EQ(t.width, c.outW);
    EXPECT_EQ(t.height, c.outH);
    EXPECT_EQ(t.step, c.step);
  }
}

Bytes Px(std::initializer_list<std::uint8_t> rgba) { return Bytes(rgba); }

TEST(VaskThumbnailScale, ShrinkWeightsColourByAlphaAndShareOfEachPixel) {
  struct Case {
    const char* what;
    int w, h, size;
    Bytes in;
    int outW, outH;
    Bytes out;
  };
  const Case cases[] = {
      // White under alpha 0 must not lighten the mix of red and blue.
      {"2x2 into one pixel", 2, 2, 1, Px({255, 0, 0, 255, 255, 255, 255, 0, 255, 255, 255, 0, 0, 0, 255, 255}), 1, 1,
       Px({128, 0, 128, 128})},
      // Each thumbnail pixel takes 1.5 source pixels: the middle one is split.
      {"3x1 into two pixels", 3, 1, 2, Px({0, 0, 0, 255, 255, 255, 255, 255, 9, 9, 9, 0}), 2, 1,
       Px({85, 85, 85, 255, 255, 255, 255, 85})},
      // Half-transparent pixels count by their alpha.
      {"2x1 half alpha", 2, 1, 1, Px({200, 0, 0, 255, 0, 200, 0, 85}), 1, 1, Px({150, 50, 0, 170})},
      {"nothing drawn", 2, 2, 1, Px({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}), 1, 1, Px({0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out;
    const cli::ThumbnailSize t = cli::ScaleThumbnail(c.in, c.w, c.h, c.size, out);
    EXPECT_EQ(t.width, c.outW);
    EXPECT_EQ(t.height, c.outH);
    EXPECT_EQ(out, c.out);
  }
}

TEST(VaskThumbnailScale, OneFaintPixelInALargeBoxStillShows) {
  const int w = 64, h = 64;
  Bytes in(static_cast<std::size_t>(w * h) * 4, 0);
  const std::size_t at = (static_cast<std::size_t>(40) * w + 23) * 4;
  in[at] = 10, in[at + 1] = 20, in[at + 2] = 30, in[at + 3] = 4;
  Bytes out;
  cli::ScaleThumbnail(in, w, h, 1, out);
  EXPECT_EQ(out, Px({10, 20, 30, 1})) << "a box with a drawn pixel is never fully transparent";
}

TEST(VaskThumbnailScale, GrowingCopiesEachPixelIntoABlock) {
  // Colour under alpha 0 is copied too: growing changes no pixel.
  const Bytes in = Px({1, 2, 3, 255, 4, 5, 6, 0});
  Bytes out;
  const cli::ThumbnailSize t = cli::ScaleThumbnail(in, 2, 1, 5, out);
  ASSERT_EQ(t.step, 2);
  const Bytes a = Px({1, 2, 3, 255}), b = Px({4, 5, 6, 0});
  Bytes want;
  for (int row = 0; row < 2; ++row)
    for (const Bytes* p : {&a, &a, &b, &b}) want.insert(want.end(), p->begin(), p->end());
  EXPECT_EQ(out, want);
}

cli::PngPicture DecodeFile(const std::string& path) {
  cli::PngPicture p;
  std::string error;
  EXPECT_TRUE(cli::DecodePng(ReadBytes(path), 4096, 4096, p, error)) << path << ": " << error;
  return p;
}

// The command line the installed entry gives file managers, with its
// placeholders filled in; "vask" is the program under test.
std::string ThumbnailerArgs(const std::string& input, const std::string& output, int size) {
  std::ifstream entry(std::string(VASK_SOURCE_DIR) + "/packaging/vask.thumbnailer");
  std::string line, exec;
  while (std::getline(entry, line))
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
  std::istringstream words(exec);
  std::string word, args;
  words >> word;
  EXPECT_EQ(word, "vask");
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
    const std::string input = std::string(VASK_SOURCE_DIR) + "/samples/" + sample;
    // Frame 1 at full size as the alpha export draws it.
    const auto exported = testing::RunVaskIn(
        dir.path(), "export " + Quote(input) + " --format png --alpha --frames 1 --name full -o " + Quote(dir.path()));
    ASSERT_EQ(exported.code, 0) << exported.err;
    const cli::PngPicture full = DecodeFile(dir.File("full.png"));
    const int longer = std::max(full.width, full.height);
    for (const int size : {16, 64, 128, 256}) {
      SCOPED_TRACE(::testing::Message() << sample << " at " << size);
      const std::string out = dir.File("thumb.png");
      const auto r = testing::RunVaskIn(dir.path(), ThumbnailerArgs(input, out, size));
      ASSERT_EQ(r.code, 0) << r.err;
      const cli::PngPicture t = DecodeFile(out);
      ASSERT_TRUE(t.hasAlpha);
      const int step = longer <= size ? size / longer : 0;
      EXPECT_EQ(std::max(t.width, t.height), step ? step * longer : size);
      if (step) {
        ASSERT_EQ(t.width, full.width * step);
        ASSERT_EQ(t.height, full.height * step);
        for (int y = 0; y < t.height; ++y)
          for (int x = 0; x < t.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * t.width + x) * 4;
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
          for (int sy = y * full.height / t.height; sy * t.height < (y + 1) * full.height; ++sy)
            for (int sx = x * full.width / t.width; sx * t.width < (x + 1) * full.width; ++sx)
              drawn |= full.rgba[(static_cast<std::size_t>(sy) * full.width + sx) * 4 + 3] != 0;
          ASSERT_EQ(t.rgba[(static_cast<std::size_t>(y) * t.width + x) * 4 + 3] != 0, drawn)
              << "pixel " << x << "," << y;
        }
    }
  }
}

TEST(VaskThumbnail, RefusalsWriteNothing) {
  TempDir dir;
  const std::string spr = dir.File("a.spr");
  WriteBytes(spr, MakeSprContainer(3, 2, {{{0, 0, {0xF800}}}}));
  const std::string damaged = dir.File("bad.gra");
  WriteBytes(damaged, {0, 0, 1, 1, 9});
  const std::string out = dir.File("out.png");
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
    EXPECT_FALSE(testing::FileExists(out)) << c.args;
  }
  // An existing picture stays as it was when the container is refused.
  WriteBytes(out, {'o', 'l', 'd'});
  EXPECT_EQ(testing::RunVaskIn(dir.path(), "thumbnail " + Quote(damaged) + " " + Quote(out)).code, 1);
  EXPECT_EQ(ReadBytes(out), (Bytes{'o', 'l', 'd'}));
  // The container itself as the output, under another name.
  ASSERT_EQ(symlink(spr.c_str(), dir.File("link.png").c_str()), 0);
  const Bytes before = ReadBytes(spr);
  const auto self = testing::RunVaskIn(dir.path(), "thumbnail " + Quote(spr) + " " + Quote(dir.File("link.png")));
  EXPECT_EQ(self.code, 1);
  EXPECT_NE(self.err.find("itself"), std::string::npos) << self.err;
  EXPECT_EQ(ReadBytes(spr), before);
  // A folder that does not exist.
  const auto nowhere = testing::RunVaskIn(dir.path(), "thumbnail " + Quote(spr) + " " + Quote(dir.File("no/t.png")));
  EXPECT_EQ(nowhere.code, 1);
  EXPECT_NE(nowhere.err.find("does not exist"), std::string::npos) << nowhere.err;

  const auto ok = testing::RunVaskIn(dir.path(), "thumbnail " + Quote(spr) + " " + Quote(out));
  EXPECT_EQ(ok.code, 0) << ok.err;
  const cli::PngPicture t = DecodeFile(out);
  EXPECT_EQ(t.width, 255);  // 3 x 2 by the default 256: step 85
  EXPECT_EQ(t.height, 170);
}

}  // namespace
}  // namespace vask
