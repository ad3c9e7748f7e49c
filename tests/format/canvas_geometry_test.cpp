/*
 * Checks how a canvas size becomes a row stride and an image size, and that inconsistent
 * geometries are refused. MakeCanvasGeometry derives both numbers, IsCanvasGeometry verifies them,
 * and DrawFrame must leave the pixels alone when they do not hold.
 */
#include "format/canvas_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/render.h"

namespace vask {
namespace {

TEST(CanvasGeometry, RowsAreThreeBytesAPixelPaddedByTheWidthModFour) {
  for (const int w : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 799, 800}) {
    // Adding w % 4 always reaches a multiple of four, since 3w + w is 4w: width 5 gives 15 + 1 =
    // 16.
    EXPECT_EQ(RowStride(w), w * 3 + w % 4) << w;
    const CanvasGeometry g = MakeCanvasGeometry(w, 3);
    EXPECT_EQ(g.rowStride, RowStride(w)) << w;
    EXPECT_EQ(g.imageBytes, RowStride(w) * 3) << w;
    EXPECT_TRUE(IsCanvasGeometry(g)) << w;
  }
}

// A geometry no opening makes: every reader of canvas pixels refuses it, and
// the renderer writes nothing rather than trust its stride or size.
TEST(CanvasGeometry, AGeometryNotMadeOfItsSizeIsRefusedAndNothingIsDrawn) {
  const CanvasGeometry good = MakeCanvasGeometry(5, 2);  // stride 16, 32 bytes
  struct Case {
    std::string name;
    CanvasGeometry g;
  };
  // The zero and negative sizes multiply out correctly, so their range must be checked too. In the
  // last row 16 × 2^28 is 2^32, which wraps to the stated 0 in 32 bits.
  const Case cases[] = {
      {"width 0", {0, 2, 0, 0}},
      {"height 0", {5, 0, 16, 0}},
      {"negative height", {5, -2, 16, -32}},
      {"stride without padding", {5, 2, 15, 30}},
      {"stride of the next width", {5, 2, 20, 40}},
      {"image bytes one row short", {5, 2, 16, 16}},
      {"image bytes one byte more", {5, 2, 16, 33}},
      {"negative image bytes", {5, 2, 16, -32}},
      {"stride that overflows the height product", {5, 1 << 28, 16, 0}},
  };
  const std::vector<std::uint8_t> frame;  // no runs: the background alone
  for (const Case& c : cases) {
    EXPECT_FALSE(IsCanvasGeometry(c.g)) << c.name;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(good.imageBytes), 0xA5);
    DrawFrame(pixels, c.g, frame, DrawMode{}, DefaultRenderOptions());
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(pixels.size(), 0xA5)) << c.name;
  }
  // The control: the same empty frame does change the pixels here, so the untouched buffers above
  // come from the refusal.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(good.imageBytes), 0xA5);
  DrawFrame(pixels, good, frame, DrawMode{}, DefaultRenderOptions());
  EXPECT_NE(pixels, std::vector<std::uint8_t>(pixels.size(), 0xA5)) << "the good geometry is drawn";
}

}  // namespace
}  // namespace vask
