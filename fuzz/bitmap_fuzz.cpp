// BMP bytes as a paint program (or anything else) wrote them: every check
// of the import, the colour table, then the encoder with a transparent
// colour taken from the input. The runs must add up (3 words per record
// plus the pixels), lie inside the canvas row by row, and hold exactly the
// picture's non-transparent pixels, as a plain decoder of the rows sees them.
// Every encoder variant must also write exactly what the plain
// pixel-by-pixel encoder writes, with the output room and the pixel bytes
// cut short as the input asks.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/program.h"
#include "editor/bitmap_check.h"
#include "editor/encoder.h"
#include "fuzz/fuzz_check.h"
#include "format/bytes.h"
#include "format/encode.h"
#include "tests/format/reference_encoder.h"

namespace {

using namespace vask;

// The colour of pixel (x, y), y from the top, decoded straight from the rows.
std::uint32_t PixelAt(std::span<const std::uint8_t> rows, const BitmapCheck& c, const BmpPalette& palette, int x,
                      int y) {
  const std::uint8_t* row =
      rows.data() + static_cast<std::size_t>(c.height - 1 - y) * static_cast<std::size_t>(c.stride);
  switch (c.bitCount) {
    case 24: return row[3 * x] | (row[3 * x + 1] << 8) | (static_cast<std::uint32_t>(row[3 * x + 2]) << 16);
    case 8: return palette[row[x]] & 0xFFFFFF;
    default: return palette[x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F] & 0xFFFFFF;
  }
}

// Each available variant against the reference over `rows`, with `room`
// bytes of output between guard bytes: the same result, the same bytes,
// nothing written past the end.
void CompareVariants(std::span<const std::uint8_t> rows, int width, int height, int bitCount, const BmpPalette& palette,
                     std::int32_t key, std::size_t room) {
  constexpr std::size_t kGuard = 64;
  std::vector<std::uint8_t> want(room + kGuard, 0xAB);
  const EncodeResult ref =
      vask::testing::ReferenceEncodeRuns(rows, width, height, bitCount, palette, key, std::span(want).first(room));
  for (EncodeIsa isa : {EncodeIsa::scalar, EncodeIsa::avx512, EncodeIsa::avx2}) {
    if (!EncodeIsaAvailable(isa)) continue;
    std::vector<std::uint8_t> got(room + kGuard, 0xAB);
    const EncodeResult r =
        EncodeRuns(rows, width, height, bitCount, palette, key, std::span(got).first(room), EncodeOptions{isa});
    FUZZ_CHECK(r.end == ref.end && r.wordCount == ref.wordCount);
    FUZZ_CHECK(r.transparentPixels == ref.transparentPixels && r.complete == ref.complete);
    FUZZ_CHECK(got == want);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::span<const std::uint8_t> data(bytes, size);
  // The left canvas is the size the file claims when a container could have
  // it, so the later checks are reached; otherwise 1 × 1.
  int leftWidth = 1, leftHeight = 1;
  const auto w = ReadI32(data, 18), h = ReadI32(data, 22);
  if (w && h && *w >= 1 && *w <= 800 && *h >= 1 && *h <= 600) leftWidth = *w, leftHeight = *h;

  const BitmapCheck check = CheckBitmap(data, leftWidth, leftHeight);
  const tstring refusal = BitmapRefusalText(check, TX("/fuzz/in.bmp"), leftWidth, leftHeight);
  FUZZ_CHECK(refusal.empty() == (check.fault == BitmapFault::none));
  if (check.fault != BitmapFault::none) return 0;
  FUZZ_CHECK(check.width == leftWidth && check.height == leftHeight);
  FUZZ_CHECK(check.paletteEntries >= 0 && check.paletteEntries <= kMaxPaletteEntries);

  // What an earlier import left in the table; this file's entries go over it.
  BmpPalette palette;
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint32_t>(i * 0x010203u) & 0xFFFFFF;
  CopyBitmapPalette(data, check, palette);

  const std::span<const std::uint8_t> rows = data.subspan(check.pixelOffset);
  const int width = check.width, height = check.height;
  const std::uint8_t control = data[size - 1];
  std::int32_t key = -1;
  if (control % 4 != 0) {
    const std::size_t at = (static_cast<std::size_t>(control) * 7919u) % (static_cast<std::size_t>(width) * height);
    key = static_cast<std::int32_t>(
        PixelAt(rows, check, palette, static_cast<int>(at % width), static_cast<int>(at / width)));
  }

  static std::vector<std::uint8_t> runs(kRunsBufferSize);
  const EncodeResult r = EncodeRuns(rows, width, height, check.bitCount, palette, key, runs);
  FUZZ_CHECK(r.complete);
  FUZZ_CHECK(r.end == 2 * static_cast<std::size_t>(r.wordCount));

  // Walk the runs: inside the canvas, row by row from the top, left to right,
  // never touching each other, every pixel the packed colour of the picture.
  std::vector<std::uint8_t> covered(static_cast<std::size_t>(width) * height, 0);
  std::int64_t records = 0, pixels = 0;
  int lastY = -1, lastEnd = -1;
  std::size_t p = 0;
  auto u16 = [&](std::size_t at) { return static_cast<int>(runs[at] | (runs[at + 1] << 8)); };
  while (p < r.end) {
    FUZZ_CHECK(r.end - p >= 8);
    const int x = u16(p), y = u16(p + 2), n = u16(p + 4);
    FUZZ_CHECK(n >= 1 && x + n <= width && y < height);
    FUZZ_CHECK(y > lastY || (y == lastY && x > lastEnd));
    FUZZ_CHECK(r.end - p >= 6 + 2 * static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
      const std::uint32_t c = PixelAt(rows, check, palette, x + k, y);
      FUZZ_CHECK(static_cast<std::int32_t>(c) != key);
      FUZZ_CHECK(u16(p + 6 + 2 * static_cast<std::size_t>(k)) == PackRgb565(c));
      covered[static_cast<std::size_t>(y) * width + x + k] = 1;
    }
    ++records;
    pixels += n;
    lastY = y;
    lastEnd = x + n;
    p += 6 + 2 * static_cast<std::size_t>(n);
  }
  FUZZ_CHECK(r.wordCount == 3 * records + pixels);
  FUZZ_CHECK(pixels + r.transparentPixels == static_cast<std::int64_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      FUZZ_CHECK(covered[static_cast<std::size_t>(y) * width + x] ==
                 (static_cast<std::int32_t>(PixelAt(rows, check, palette, x, y)) != key ? 1 : 0));

  // The variants against the plain encoder: all the room needed (and a
  // little more), or cut anywhere, and now and then the pixel bytes one
  // to eight bytes short, so that no row can be read.
  const std::uint8_t shape = size >= 2 ? data[size - 2] : 0;
  std::size_t room = r.end + 16;
  if (shape % 4 == 1) room = r.end * (shape >> 2) / 64;
  if (shape % 4 == 2) room = r.end - std::min<std::size_t>(r.end, shape >> 2);
  std::span<const std::uint8_t> span = rows;
  if (shape % 4 == 3) span = rows.first(rows.size() - std::min<std::size_t>(rows.size(), 1 + (shape >> 5)));
  CompareVariants(span, width, height, check.bitCount, palette, key, room);

  // The command's own step stores the same runs, or the one empty record.
  static EditorState s = [] {
    EditorState e;
    e.Create();
    return e;
  }();
  NullUi ui;
  s.palette = palette;
  EncodeBitmap(s, ui, rows, key, width, height, check.bitCount);
  if (r.wordCount > 0) {
    FUZZ_CHECK(s.encoded.wordCount == r.wordCount && s.encoded.end == r.end);
    FUZZ_CHECK(std::memcmp(s.encoded.runs.data(), runs.data(), r.end) == 0);
  } else {
    FUZZ_CHECK(s.encoded.wordCount == 3 && s.encoded.end == 6);
    for (int i = 0; i < 6; ++i) FUZZ_CHECK(s.encoded.runs[i] == 0);
  }
  return 0;
}
