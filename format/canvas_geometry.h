#pragma once
// A canvas's pixel area is that of a 24-bit bottom-up BMP: rows of blue,
// green, red bytes, each row padded to a multiple of 4 bytes (width mod 4
// bytes), the bottom row first. The 54 header bytes of the BMP come before
// it in a canvas block.
#include <cstddef>
#include <cstdint>

#include "format/bmp.h"

namespace vask {

inline constexpr std::size_t kBmpHeaderBytes = 54;

struct CanvasGeometry {
  int width = 0;
  int height = 0;
  int rowStride = 0;   // RowStride(width)
  int imageBytes = 0;  // rowStride × height
};

// A canvas row is a stored 24-bit BMP row: the one rule is BitmapRowStride.
constexpr int RowStride(int width) { return static_cast<int>(BitmapRowStride(width, 24)); }
constexpr CanvasGeometry MakeCanvasGeometry(int width, int height) {
  return {width, height, RowStride(width), RowStride(width) * height};
}

// True for a geometry MakeCanvasGeometry makes of a positive size: what every
// reader of canvas pixels requires before it trusts the stride and size.
constexpr bool IsCanvasGeometry(const CanvasGeometry& g) {
  return g.width > 0 && g.height > 0 && g.rowStride == BitmapRowStride(g.width, 24) &&
         static_cast<std::int64_t>(g.imageBytes) == static_cast<std::int64_t>(g.rowStride) * g.height;
}

}  // namespace vask
