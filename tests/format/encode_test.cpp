// EncodeRuns on small pictures: row geometry, packing, and runs that give
// the picture back.
#include "format/encode.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "tests/format/bmp_rows.h"

namespace vask {
namespace {

using testing::BmpRows;
using testing::Words;

constexpr std::uint32_t A = 0xFF0000, B = 0x00FF00;
constexpr std::uint16_t pA = 0xF800, pB = 0x07E0;

TEST(EncodeRuns, RowStrides) {
  struct StrideCase {
    int width, bits, stride;
  };
  const StrideCase cases[] = {{1, 24, 4}, {2, 24, 8}, {3, 24, 12},     {4, 24, 12}, {5, 24, 16},
                              {1, 8, 4},  {4, 8, 4},  {5, 8, 8},       {1, 4, 4},   {7, 4, 4},
                              {8, 4, 4},  {9, 4, 8},  {800, 24, 2400}, {0, 24, 0},  {3, 16, 0}};
  for (const StrideCase& c : cases)
    EXPECT_EQ(BitmapRowStride(c.width, c.bits), c.stride) << c.width << " × " << c.bits << " bits";

  // Two rows per width: the top row (stored last) must be read as y = 0.
  for (int width = 1; width <= 4; ++width) {
    SCOPED_TRACE(width);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(2 * width), B);
    std::fill_n(px.begin(), width, A);
    const std::vector<std::uint8_t> rows = BmpRows(width, 2, 24, px, 0x55);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(2 * BitmapRowStride(width, 24)));
    std::vector<std::uint8_t> out(64);
    const EncodeResult r = EncodeRuns(rows, width, 2, 24, BmpPalette{}, -1, out);
    std::vector<std::uint16_t> expected{0, 0, static_cast<std::uint16_t>(width)};
    expected.insert(expected.end(), static_cast<std::size_t>(width), pA);
    expected.insert(expected.end(), {0, 1, static_cast<std::uint16_t>(width)});
    expected.insert(expected.end(), static_cast<std::size_t>(width), pB);
    EXPECT_EQ(Words(std::span(out).first(r.end)), expected);
  }
}

TEST(EncodeRuns, PacksByTruncation) {
  const std::pair<std::uint32_t, std::uint16_t> cases[] = {
      {0xFF0007, 0xF800}, {0xFFFFFF, 0xFFFF}, {0x000000, 0x0000},
      {0x123456, 0x11AA}, {0x07030F, 0x0001}, {0x080400, 0x0820},
  };
  for (const auto& [colour, packed] : cases) EXPECT_EQ(PackRgb565(colour), packed) << std::hex << colour;
}

// Whatever the picture, the runs must give back every opaque pixel packed,
// leave every transparent one uncovered, stay within rows, come in order and
// be as long as they can be.
TEST(EncodeRuns, RunsReproduceThePicture) {
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  BmpPalette palette{};
  for (std::uint32_t& p : palette) p = (next() << 8 | next()) & 0xFFFFFF;
  palette[3] = palette[7];  // two indices of the transparent colour
  for (int bits : {4, 8, 24}) {
    for (int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17}) {
      for (int height : {1, 2, 3}) {
        SCOPED_TRACE(::testing::Message() << bits << " bits, " << width << " × " << height);
        const std::uint32_t key = bits == 24 ? 0x00C0FFEE & 0xFFFFFF : palette[7];
        std::vector<std::uint32_t> px(static_cast<std::size_t>(width) * height);
        std::vector<std::uint32_t> colour(px.size());
        for (std::size_t i = 0; i < px.size(); ++i) {
          const std::uint32_t r = next();
          if (bits == 24) {
            px[i] = r % 3 == 0 ? key : ((r * 2654435761u) & 0xFFFFFF);
            colour[i] = px[i];
          } else {
            px[i] = r % (bits == 4 ? 16 : 256);
            colour[i] = palette[px[i]];
          }
        }
        const std::vector<std::uint8_t> rows = BmpRows(width, height, bits, px, 0xA5);
        std::vector<std::uint8_t> out(4096);
        const EncodeResult r = EncodeRuns(rows, width, height, bits, palette, static_cast<std::int32_t>(key), out);
        ASSERT_TRUE(r.complete);
        ASSERT_EQ(r.end, 2 * static_cast<std::size_t>(r.wordCount));

        std::map<std::pair<int, int>, std::uint16_t> covered;
        const std::vector<std::uint16_t> w = Words(std::span(out).first(r.end));
        std::size_t at = 0;
        int records = 0, pixels = 0;
        int lastY = -1, lastEnd = -1;
        while (at < w.size()) {
          ASSERT_LE(at + 3, w.size());
          const int x = w[at], y = w[at + 1], n = w[at + 2];
          ASSERT_GE(n, 1);
          ASSERT_LE(at + 3 + n, w.size());
          ASSERT_LE(x + n, width);
          ASSERT_LT(y, height);
          // In order, and never touching the previous run of the row: a
          // transparent pixel lies between them.
          ASSERT_TRUE(y > lastY || (y == lastY && x > lastEnd));
          for (int k = 0; k < n; ++k) covered[{x + k, y}] = w[at + 3 + k];
          lastY = y;
          lastEnd = x + n;
          ++records;
          pixels += n;
          at += 3 + n;
        }
        EXPECT_EQ(r.wordCount, 3 * records + pixels);
        int transparent = 0;
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colour[static_cast<std::size_t>(y) * width + x];
            const auto it = covered.find({x, y});
            if (c == key) {
              ++transparent;
              EXPECT_EQ(it, covered.end()) << x << "," << y;
            } else {
              ASSERT_NE(it, covered.end()) << x << "," << y;
              EXPECT_EQ(it->second, PackRgb565(c));
            }
          }
        EXPECT_EQ(r.transparentPixels, transparent);
      }
    }
  }
}

TEST(EncodeRuns, StaysInsideBothBuffers) {
  const std::vector<std::uint8_t> rows = BmpRows(3, 2, 24, {A, A, A, B, B, B});
  std::vector<std::uint8_t> out(64);
  // The top row is stored last: with one byte missing, no row can be read.
  EncodeResult r = EncodeRuns(std::span(rows).first(rows.size() - 1), 3, 2, 24, BmpPalette{}, -1, out);
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.wordCount, 0);

  // Room for one record of two pixels only: it is closed with its true count.
  std::vector<std::uint8_t> small(10, 0xAB);
  r = EncodeRuns(rows, 3, 2, 24, BmpPalette{}, -1, small);
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(Words(std::span(small).first(r.end)), (std::vector<std::uint16_t>{0, 0, 2, pA, pA}));
  EXPECT_EQ(r.wordCount, 5);
}

}  // namespace
}  // namespace vask
