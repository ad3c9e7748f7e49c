#pragma once
// A BMP's pixel rows (4, 8 or 24 bits) turned into one frame of RGB565 runs,
// with every pixel of the transparent colour left out. Runs come row by row
// from the top, left to right, and never cross the end of a row.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/program.h"
#include "format/rgb565.h"
#include "platform/ui.h"

namespace vask {

// Bytes one stored BMP row takes: 4-bit half the width rounded up, 8-bit the
// width, 24-bit three times the width, each rounded up to a multiple of 4.
// 0 for a width below 1 or another bit count.
std::int64_t BitmapRowStride(std::int64_t width, int bitCount);

struct EncodeResult {
  std::int32_t wordCount = 0;          // words written: 3 × records + pixels
  std::int32_t transparentPixels = 0;
  std::size_t end = 0;                 // bytes used in runs
  // False when a row did not lie inside the pixel bytes or the output did
  // not fit: encoding stopped there, with every record written complete.
  bool complete = true;
};

// One pass over the rows straight into `runs`. `transparent` is 0x00RRGGBB,
// compared on the full 24 bits before packing, or -1 for none. Nothing
// outside `pixels` is read and nothing outside `runs` written. Writes no
// empty record: a result of 0 words is the caller's to store.
EncodeResult EncodeRuns(std::span<const std::uint8_t> pixels, int width, int height, int bitCount,
                        const BmpPalette& palette, std::int32_t transparent, std::span<std::uint8_t> runs);

// Encodes into s.encoded, shows the outcome box (information icon) and, for
// a picture with nothing opaque, stores the one record 0, 0, 0.
void EncodeBitmap(EditorState& s, Ui& ui, std::span<const std::uint8_t> pixels, std::int32_t transparent, int width,
                  int height, int bitCount);

}  // namespace vask
