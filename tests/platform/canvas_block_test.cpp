#include "platform/canvas_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/canvas.h"
#include "format/bytes.h"

namespace vask {
namespace {

// A canvas block as the programs make it, each pixel's blue byte its own
// x + 10 · y (picture rows from the top), so a row read from the wrong
// place shows.
std::vector<std::uint8_t> Block(int w, int h) {
  ImagePane pane;
  EXPECT_TRUE(MakeCanvas(pane, MakeCanvasGeometry(w, h), kViewerSpareBytes));
  std::vector<std::uint8_t> block = pane.canvas;
  const std::size_t stride = static_cast<std::size_t>(RowStride(w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      block[54 + stride * static_cast<std::size_t>(h - 1 - y) + 3 * x] = std::uint8_t(x + 10 * y);
  return block;
}

TEST(ViewCanvasBlock, ReadsRowsThroughTheHeadersInEitherOrder) {
  for (const int w : {1, 2, 3, 4, 5, 7}) {
    const std::vector<std::uint8_t> block = Block(w, 3);
    const auto view = ViewCanvasBlock(block);
    ASSERT_TRUE(view) << w;
    EXPECT_EQ(view->width, w);
    EXPECT_EQ(view->height, 3);
    EXPECT_TRUE(view->bottomUp);
    EXPECT_EQ(view->rowStride, static_cast<std::size_t>((3 * w + 3) / 4 * 4)) << w;
    EXPECT_EQ(view->infoHeader.data(), block.data() + 14);
    EXPECT_EQ(view->infoHeader.size(), 40u);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(view->Row(y)[3 * x], x + 10 * y) << w << " " << x << "," << y;
  }

  // The same block said to be stored top row first, its pixels 8 bytes on:
  // the stored rows are taken as they come, from the offset as stored.
  std::vector<std::uint8_t> topDown = Block(5, 3);
  topDown.insert(topDown.begin() + 54, 8, 0xEE);
  StoreU32(topDown, 10, 62);
  StoreU32(topDown, 22, static_cast<std::uint32_t>(-3));
  const auto view = ViewCanvasBlock(topDown);
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->bottomUp);
  EXPECT_EQ(view->height, 3);
  EXPECT_EQ(view->rows, topDown.data() + 62);
  EXPECT_EQ(view->Row(0)[3], 1 + 10 * 2);  // stored first: the bottom row of the bottom-up picture
  EXPECT_EQ(view->Row(2)[3], 1);
}

TEST(ViewCanvasBlock, RefusesHeadersThatDescribeNoPictureInsideTheBlock) {
  const std::vector<std::uint8_t> good = Block(5, 2);  // stride 16, 32 bytes of rows
  struct Case {
    std::string name;
    std::function<void(std::vector<std::uint8_t>&)> change;
  };
  const Case cases[] = {
      {"no bytes", [](auto& b) { b.clear(); }},
      {"only part of the info header", [](auto& b) { b.resize(53); }},
      {"8 bits a pixel", [](auto& b) { StoreU16(b, 28, 8); }},
      {"32 bits a pixel", [](auto& b) { StoreU16(b, 28, 32); }},
      {"width 0", [](auto& b) { StoreU32(b, 18, 0); }},
      {"negative width", [](auto& b) { StoreU32(b, 18, static_cast<std::uint32_t>(-5)); }},
      {"width 32768", [](auto& b) { StoreU32(b, 18, 32768); }},
      {"height 0", [](auto& b) { StoreU32(b, 22, 0); }},
      {"height 32768", [](auto& b) { StoreU32(b, 22, 32768); }},
      {"height -32768", [](auto& b) { StoreU32(b, 22, static_cast<std::uint32_t>(-32768)); }},
      {"last row one byte short", [](auto& b) { b.resize(54 + 31); }},
      {"rows said to start 31 bytes before the end",
       [](auto& b) { StoreU32(b, 10, static_cast<std::uint32_t>(b.size() - 31)); }},
      {"pixel offset near 4 GiB", [](auto& b) { StoreU32(b, 10, 0xFFFFFFF0u); }},
      {"more rows than the block holds", [](auto& b) { StoreU32(b, 22, 20); }},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> block = good;
    c.change(block);
    EXPECT_FALSE(ViewCanvasBlock(block)) << c.name;
  }
  // At the edge: rows that end exactly where the block ends are taken.
  std::vector<std::uint8_t> exact = good;
  exact.resize(54 + 32);
  EXPECT_TRUE(ViewCanvasBlock(exact));
  StoreU32(exact, 18, 32767);
  StoreU32(exact, 22, 1);
  EXPECT_FALSE(ViewCanvasBlock(exact)) << "a row of 32767 pixels needs its bytes";
  exact.resize(54 + static_cast<std::size_t>(RowStride(32767)));
  EXPECT_TRUE(ViewCanvasBlock(exact));
}

}  // namespace
}  // namespace vask
