#pragma once
// A BMP as the encoder takes it: the geometry of its pixel rows, its colour
// table, and the checks its header must pass, in the order the editor
// reports them: "BM", bit count, compression, size against the left
// canvas, and pixel rows lying inside the bytes read.
#include <array>
#include <cstdint>
#include <span>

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

inline constexpr int kMaxPaletteEntries = 256;

enum class BitmapFault {
  none,
  badSignature,  // not "BM", or too short to hold the header fields read
  badBitCount,   // not 4, 8 or 24
  compressed,
  sizeMismatch,     // width or height (signed) differs from the left canvas
  truncatedPixels,  // pixel rows would lie beyond the bytes read
};

struct BitmapCheck {
  BitmapFault fault = BitmapFault::none;
  int width = 0;   // signed, as stored
  int height = 0;  // signed, as stored; a top-down file has it negative
  int bitCount = 0;
  std::uint32_t pixelOffset = 0;
  std::uint32_t paletteOffset = 0;  // 14 + info-header size, where the colour table starts
  // Colour-table entries to copy: 0 when the gap holds none, at most 256
  // (a longer table is cut to its first 256 entries).
  int paletteEntries = 0;
  int stride = 0;  // bytes per stored row
};

BitmapCheck CheckBitmap(std::span<const std::uint8_t> bytes, int leftWidth, int leftHeight);

// Copies the checked file's colour table into `palette` from entry 0, each
// entry masked to 0x00RRGGBB; the other entries keep their values.
void CopyBitmapPalette(std::span<const std::uint8_t> bytes, const BitmapCheck& check,
                       std::span<std::uint32_t, kMaxPaletteEntries> palette);

}  // namespace vask
