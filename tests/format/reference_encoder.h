/*
 * Turns the rows of a bitmap, stored bottom-up, into runs of 16-bit pixels, top row first, leaving
 * out pixels of the transparent colour. A run is x, y, count and its pixels, each a little-endian
 * 16-bit word. The count is known only when the run closes, so it is filled in afterwards.
 */
#pragma once
// The encoder as a plain pixel-by-pixel loop: the yardstick that every
// variant of EncodeRuns must match byte for byte (runs, counts, end, and
// where it stops when the output or the pixel bytes run out). Kept simple
// on purpose; the tests and the bitmap fuzzer compile it in.
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/encode.h"

namespace vask::testing {

inline EncodeResult ReferenceEncodeRuns(std::span<const std::uint8_t> pixels, int width, int height, int bitCount,
                                        const BmpPalette& palette, std::int32_t transparent,
                                        std::span<std::uint8_t> runs) {
  EncodeResult r;
  if (width < 1 || height < 1) return r;
  std::int64_t bytes = 0;
  switch (bitCount) {
    case 4: bytes = (width + width % 2) / 2; break;
    case 8: bytes = width; break;
    case 24: bytes = 3 * static_cast<std::int64_t>(width); break;
    default: break;
  }
  // Rows are padded to four bytes: 5 pixels at 24 bits take 15 bytes, so the stride is 16.
  const std::int64_t stride = (bytes + 3) / 4 * 4;
  // A stride of 0 means an unsupported bit count. The limits keep x, y and the count within 16
  // bits; height 0x10000 still gives a last y of 0xFFFF.
  if (stride == 0 || width > 0xFFFF || height > 0x10000) {
    r.complete = false;
    return r;
  }
  const bool keyed = transparent >= 0 && static_cast<std::uint32_t>(transparent) <= 0xFFFFFFu;
  const std::uint32_t key = keyed ? static_cast<std::uint32_t>(transparent) : 0;

  std::size_t out = 0;
  const std::size_t capacity = runs.size();
  auto put = [&runs](std::size_t at, std::uint16_t v) {
    runs[at] = static_cast<std::uint8_t>(v);
    runs[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  for (int y = 0; y < height; ++y) {
    const std::uint64_t rowStart = static_cast<std::uint64_t>(height - 1 - y) * static_cast<std::uint64_t>(stride);
    // Row 0 lies furthest into the data, so pixels that are too short stop the loop before
    // anything is written. Testing rowStart first keeps the subtraction from wrapping.
    if (rowStart > pixels.size() || static_cast<std::uint64_t>(stride) > pixels.size() - rowStart) {
      r.complete = false;
      break;
    }
    const std::uint8_t* row = pixels.data() + rowStart;
    bool open = false;
    std::size_t countAt = 0;
    std::uint16_t runLength = 0;
    bool full = false;
    for (int x = 0; x < width; ++x) {
      std::uint32_t c = 0;
      if (bitCount == 24) {
        const std::uint8_t* p = row + 3 * x;
        c = (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
      } else if (bitCount == 8) {
        c = palette[row[x]] & 0xFFFFFFu;
      } else {
        const std::uint8_t b = row[x / 2];
        c = palette[(x % 2 == 0) ? (b >> 4) : (b & 0x0F)] & 0xFFFFFFu;
      }
      // Compared before packing, so a colour that merely packs to the same 16 bits as the key
      // stays visible.
      if (keyed && c == key) {
        if (open) {
          put(countAt, runLength);
          open = false;
        }
        ++r.transparentPixels;
        continue;
      }
      const std::uint16_t packed = PackRgb565(c);
      if (!open) {
        // Room for the head and one pixel together, so no run is left empty.
        if (capacity - out < 8) {
          full = true;
          break;
        }
        put(out, static_cast<std::uint16_t>(x));
        put(out + 2, static_cast<std::uint16_t>(y));
        countAt = out + 4;
        put(out + 6, packed);
        out += 8;
        r.wordCount += 4;
        runLength = 1;
        open = true;
      } else {
        if (capacity - out < 2) {
          full = true;
          break;
        }
        put(out, packed);
        out += 2;
        r.wordCount += 1;
        ++runLength;
      }
    }
    // Closes a run at the row's end, and also one cut short by full output, whose count then
    // covers just the pixels that fitted.
    if (open) put(countAt, runLength);
    if (full) {
      r.complete = false;
      break;
    }
  }
  r.end = out;
  return r;
}

}  // namespace vask::testing
