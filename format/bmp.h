#pragma once
// The geometry of a BMP's pixel rows and its colour table.
#include <array>
#include <cstdint>

namespace vask {

// A 4- or 8-bit BMP's colour table as 0x00RRGGBB; a 24-bit one has none.
using BmpPalette = std::array<std::uint32_t, 256>;

// Bytes one stored BMP row takes: 4-bit half the width rounded up, 8-bit the
// width, 24-bit three times the width, each rounded up to a multiple of 4.
// 0 for a width below 1 or another bit count.
constexpr std::int64_t BitmapRowStride(std::int64_t width, int bitCount) {
  if (width < 1) return 0;
  std::int64_t bytes = 0;
  switch (bitCount) {
    case 4: bytes = (width + width % 2) / 2; break;
    case 8: bytes = width; break;
    case 24: bytes = 3 * width; break;
    default: return 0;
  }
  return (bytes + 3) / 4 * 4;
}

}  // namespace vask
