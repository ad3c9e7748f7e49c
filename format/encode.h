#pragma once
// A BMP's pixel rows (4, 8 or 24 bits) turned into one frame of RGB565 runs,
// with every pixel of the transparent colour left out. Runs come row by row
// from the top, left to right, and never cross the end of a row.
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/bmp.h"
#include "format/rgb565.h"

namespace vask {

// The loops that convert and emit each row: a portable one and, on x86-64,
// vector ones for processors with AVX-512 (F, BW, VL, CD, VBMI, VBMI2) and
// BMI2, or else with AVX2, BMI1 and POPCNT. Every variant writes the same
// bytes.
enum class EncodeIsa { scalar, avx512, avx2 };

// Whether this processor runs the variant (scalar always).
bool EncodeIsaAvailable(EncodeIsa isa);
// The widest variant this processor runs, looked up once per process.
EncodeIsa BestEncodeIsa();

struct EncodeOptions {
  // A variant the processor lacks is not taken: the portable loops run instead.
  EncodeIsa isa = BestEncodeIsa();
};

struct EncodeResult {
  std::int32_t wordCount = 0;  // words written: 3 × records + pixels
  std::int32_t transparentPixels = 0;
  std::size_t end = 0;  // bytes used in runs
  // False when a row did not lie inside the pixel bytes or the output did
  // not fit: encoding stopped there, with every record written complete.
  bool complete = true;
};

// One pass over the rows straight into `runs`. `transparent` is 0x00RRGGBB,
// compared on the full 24 bits before packing, or -1 for none. Nothing
// outside `pixels` is read and nothing outside `runs` written. Writes no
// empty record: a result of 0 words is the caller's to store. Safe to call
// from several threads at once.
EncodeResult EncodeRuns(std::span<const std::uint8_t> pixels, int width, int height, int bitCount,
                        const BmpPalette& palette, std::int32_t transparent, std::span<std::uint8_t> runs,
                        const EncodeOptions& options = {});

}  // namespace vask
