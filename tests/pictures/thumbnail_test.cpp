// Thumbnails: the fitting rule and the alpha-weighted shrink.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "pictures/thumbnail.h"

namespace vask {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ThumbnailFit, WholeStepsUpAndTheExactSizeDown) {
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
    const pictures::ThumbnailSize t = pictures::FitThumbnail(c.w, c.h, c.size);
    EXPECT_EQ(t.width, c.outW);
    EXPECT_EQ(t.height, c.outH);
    EXPECT_EQ(t.step, c.step);
  }
}

Bytes Px(std::initializer_list<std::uint8_t> rgba) { return Bytes(rgba); }

TEST(ThumbnailScale, ShrinkWeightsColourByAlphaAndShareOfEachPixel) {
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
    const pictures::ThumbnailSize t = pictures::ScaleThumbnail(c.in, c.w, c.h, c.size, out);
    EXPECT_EQ(t.width, c.outW);
    EXPECT_EQ(t.height, c.outH);
    EXPECT_EQ(out, c.out);
  }
}

TEST(ThumbnailScale, OneFaintPixelInALargeBoxStillShows) {
  const int w = 64, h = 64;
  Bytes in(static_cast<std::size_t>(w * h) * 4, 0);
  const std::size_t at = (static_cast<std::size_t>(40) * w + 23) * 4;
  in[at] = 10, in[at + 1] = 20, in[at + 2] = 30, in[at + 3] = 4;
  Bytes out;
  pictures::ScaleThumbnail(in, w, h, 1, out);
  EXPECT_EQ(out, Px({10, 20, 30, 1})) << "a box with a drawn pixel is never fully transparent";
}

TEST(ThumbnailScale, GrowingCopiesEachPixelIntoABlock) {
  // Colour under alpha 0 is copied too: growing changes no pixel.
  const Bytes in = Px({1, 2, 3, 255, 4, 5, 6, 0});
  Bytes out;
  const pictures::ThumbnailSize t = pictures::ScaleThumbnail(in, 2, 1, 5, out);
  ASSERT_EQ(t.step, 2);
  const Bytes a = Px({1, 2, 3, 255}), b = Px({4, 5, 6, 0});
  Bytes want;
  for (int row = 0; row < 2; ++row)
    for (const Bytes* p : {&a, &a, &b, &b}) want.insert(want.end(), p->begin(), p->end());
  EXPECT_EQ(out, want);
}

}  // namespace
}  // namespace vask
