// The row filters: every scanline must undo to its row by PNG's own rules,
// and the filter chosen must be one of those that add up least, whatever
// the widths, the pixel sizes and where in a row the colour starts and
// ends (the filters look only at the stretch of a row that is not zero).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "pictures/png_filter.h"

namespace vask {
namespace {

using Bytes = std::vector<std::uint8_t>;

int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// What filter `f` predicts for byte i, straight from the definitions.
int Predict(int f, const Bytes& row, const Bytes& up, std::size_t i, std::size_t bpp) {
  const int a = i >= bpp ? row[i - bpp] : 0;
  const int b = up[i];
  const int c = i >= bpp ? up[i - bpp] : 0;
  switch (f) {
    case 0: return 0;
    case 1: return a;
    case 2: return b;
    case 3: return (a + b) / 2;
    default: return Paeth(a, b, c);
  }
}

std::size_t Cost(int f, const Bytes& row, const Bytes& up, std::size_t bpp) {
  std::size_t sum = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const int v = static_cast<std::uint8_t>(row[i] - Predict(f, row, up, i, bpp));
    sum += static_cast<std::size_t>(v < 128 ? v : 256 - v);
  }
  return sum;
}

// Undoes the scanlines as a decoder does and checks each filter choice.
void CheckScanlines(const Bytes& rows, std::size_t n, std::size_t bpp, std::size_t h, const Bytes& lines) {
  ASSERT_EQ(lines.size(), h * (n + 1));
  Bytes up(n, 0);
  for (std::size_t y = 0; y < h; ++y) {
    const int f = lines[y * (n + 1)];
    ASSERT_LE(f, 4) << "row " << y;
    const Bytes want(rows.begin() + static_cast<std::ptrdiff_t>(y * n),
                     rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * n));
    Bytes row(n);
    for (std::size_t i = 0; i < n; ++i)
      row[i] = static_cast<std::uint8_t>(lines[y * (n + 1) + 1 + i] + Predict(f, row, up, i, bpp));
    ASSERT_EQ(row, want) << "row " << y << " filter " << f;
    std::size_t least = Cost(0, row, up, bpp);
    for (int g = 1; g < 5; ++g) least = std::min(least, Cost(g, row, up, bpp));
    EXPECT_EQ(Cost(f, row, up, bpp), least) << "row " << y << " filter " << f;
    up = row;
  }
}

TEST(PngFilters, EveryRowUndoesAndTakesTheLeastFilter) {
  // Sprite-like rows: a background, and a figure that starts and ends at
  // every place a pixel can, next to the row edges too; widths of one to
  // nine pixels and some wider, both pixel sizes.
  std::mt19937 random(35);
  for (const std::size_t bpp : {3u, 4u}) {
    for (const std::size_t w : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 15u, 16u, 17u, 64u}) {
      for (const int background : {0, 32}) {
        SCOPED_TRACE(::testing::Message() << bpp << " bytes a pixel, " << w << " wide, background " << background);
        const std::size_t n = w * bpp, h = 3 * w + 6;
        Bytes rows(n * h, static_cast<std::uint8_t>(background));
        for (std::size_t y = 0; y < h; ++y) {
          const std::size_t kind = y % 6;
          std::uint8_t* row = rows.data() + y * n;
          if (kind == 1 && y > 0) {
            std::copy(row - n, row, row);  // the same as the row above
          } else if (kind == 2) {
            // A figure from pixel x0 to x1, left of the row's end.
            const std::size_t x0 = (y / 6) % w, x1 = x0 + 1 + (y / 2) % (w - x0);
            for (std::size_t i = x0 * bpp; i < x1 * bpp; ++i) row[i] = static_cast<std::uint8_t>(random());
          } else if (kind == 3) {
            for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(i * 7);  // across: "sub"
          } else if (kind == 4 && y > 0) {
            for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i - n] + 3);  // down: "up"
          } else if (kind == 5) {
            for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(i * 5 + y * 9);  // slanted
          } else if (kind == 0) {
            for (std::size_t i = 0; i < n; ++i) row[i] = 0;
          }
        }
        Bytes lines;
        pictures::FilterPngRows(rows, n, bpp, h, lines);
        CheckScanlines(rows, n, bpp, h, lines);
        // Rows with nothing new come out zero after their filter byte; zero
        // rows under zero rows with filter none, so a run of them is one
        // run of zero bytes.
        for (std::size_t y = 1; y < h; ++y) {
          const bool same = std::equal(rows.begin() + static_cast<std::ptrdiff_t>(y * n),
                                       rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * n),
                                       rows.begin() + static_cast<std::ptrdiff_t>((y - 1) * n));
          if (!same) continue;
          const auto line = lines.begin() + static_cast<std::ptrdiff_t>(y * (n + 1));
          EXPECT_TRUE(std::all_of(line + 1, line + static_cast<std::ptrdiff_t>(n + 1), [](auto v) { return v == 0; }))
              << "row " << y;
          const bool zero =
              std::all_of(rows.begin() + static_cast<std::ptrdiff_t>(y * n),
                          rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * n), [](auto v) { return v == 0; });
          EXPECT_EQ(*line, zero ? 0 : 2) << "row " << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vask
