#pragma once
// The checks a BMP file must pass before the editor (or the command line)
// encodes it, on the bytes already read, in the order the editor reports
// them: "BM", bit count, compression, size against the left canvas, and
// pixel rows lying inside the bytes read. No desktop calls here.
#include <cstdint>
#include <span>

#include "text/text.h"

namespace vask {

inline constexpr int kMaxPaletteEntries = 256;

enum class BitmapFault {
  none,
  badSignature,     // not "BM", or too short to hold the header fields read
  badBitCount,      // not 4, 8 or 24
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

// The refusal message for a failed check, "%s" filled with `path`. Empty for none.
tstring BitmapRefusalText(const BitmapCheck& check, const tchar* path, int leftWidth, int leftHeight);

// Copies the checked file's colour table into `palette` from entry 0, each
// entry masked to 0x00RRGGBB; the other entries keep their values.
void CopyBitmapPalette(std::span<const std::uint8_t> bytes, const BitmapCheck& check,
                       std::span<std::uint32_t, kMaxPaletteEntries> palette);

}  // namespace vask
