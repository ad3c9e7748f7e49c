#include "format/bmp.h"

#include <algorithm>

#include "format/bytes.h"

namespace vask {

namespace {

constexpr std::uint64_t kFileHeaderBytes = 14;

}  // namespace

BitmapCheck CheckBitmap(std::span<const std::uint8_t> bytes, int leftWidth, int leftHeight) {
  BitmapCheck c;
  // Every field below is read from the bytes of the file; a file too short
  // to hold them is no bitmap we can read.
  const auto b0 = ReadU8(bytes, 0);
  const auto b1 = ReadU8(bytes, 1);
  const auto pixelOffset = ReadU32(bytes, 10);
  const auto infoSize = ReadU32(bytes, 14);
  const auto width = ReadI32(bytes, 18);
  const auto height = ReadI32(bytes, 22);
  const auto bitCount = ReadU16(bytes, 28);
  const auto compression = ReadU32(bytes, 30);
  if (!b0 || !b1 || *b0 != 'B' || *b1 != 'M' || !compression) {
    c.fault = BitmapFault::badSignature;
    return c;
  }
  c.width = *width;
  c.height = *height;
  c.bitCount = *bitCount;
  c.pixelOffset = *pixelOffset;
  if (*bitCount != 24 && *bitCount != 8 && *bitCount != 4) {
    c.fault = BitmapFault::badBitCount;
    return c;
  }
  if (*compression != 0) {
    c.fault = BitmapFault::compressed;
    return c;
  }
  if (*width != leftWidth || *height != leftHeight) {
    c.fault = BitmapFault::sizeMismatch;
    return c;
  }
  // The colour table is whatever lies between the info header and the pixels.
  const std::int64_t tableStart = static_cast<std::int64_t>(kFileHeaderBytes) + *infoSize;
  const std::int64_t entries = (static_cast<std::int64_t>(*pixelOffset) - tableStart) / 4;
  c.paletteOffset = static_cast<std::uint32_t>(std::min<std::int64_t>(tableStart, UINT32_MAX));
  c.paletteEntries = static_cast<int>(std::clamp<std::int64_t>(entries, 0, kMaxPaletteEntries));
  const std::int64_t stride = BitmapRowStride(*width, *bitCount);
  c.stride = static_cast<int>(stride);
  // The encoder reads height × stride bytes from the pixel offset; they must
  // all have come from the file. A non-positive height has no rows to read.
  const std::uint64_t rows = *height > 0 ? static_cast<std::uint64_t>(*height) : 0;
  if (!InRange(bytes, *pixelOffset, rows * static_cast<std::uint64_t>(stride))) {
    c.fault = BitmapFault::truncatedPixels;
    return c;
  }
  return c;
}

void CopyBitmapPalette(std::span<const std::uint8_t> bytes, const BitmapCheck& check,
                       std::span<std::uint32_t, kMaxPaletteEntries> palette) {
  for (int i = 0; i < check.paletteEntries; ++i) {
    const auto entry = ReadU32(bytes, static_cast<std::uint64_t>(check.paletteOffset) + 4u * static_cast<unsigned>(i));
    if (!entry) break;
    // Blue, green, red, reserved: the reserved byte is dropped.
    palette[static_cast<std::size_t>(i)] = *entry & 0xFFFFFF;
  }
}

}  // namespace vask
