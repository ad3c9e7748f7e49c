#pragma once
// A canvas's pixel area is that of a 24-bit bottom-up BMP: rows of blue,
// green, red bytes, each row padded by width mod 4 bytes, the bottom row
// first. The 54 header bytes of the BMP come before it in a canvas block.
#include <cstddef>

namespace vask {

inline constexpr std::size_t kBmpHeaderBytes = 54;

struct CanvasGeometry {
  int width = 0;
  int height = 0;
  int rowStride = 0;   // width × 3 + width mod 4
  int imageBytes = 0;  // rowStride × height
};

constexpr int RowStride(int width) { return width * 3 + width % 4; }
constexpr CanvasGeometry MakeCanvasGeometry(int width, int height) {
  return {width, height, RowStride(width), RowStride(width) * height};
}

}  // namespace vask
