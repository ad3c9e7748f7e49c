#include "editor/encoder.h"

#include <algorithm>

#include "core/bytes.h"

namespace vask {

namespace {

// Largest value a record's x, y or count field can hold.
constexpr int kFieldLimit = 0xFFFF;

constexpr std::uint32_t k24Bits = 0xFFFFFF;

}  // namespace

std::int64_t BitmapRowStride(std::int64_t width, int bitCount) {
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

EncodeResult EncodeRuns(std::span<const std::uint8_t> pixels, int width, int height, int bitCount,
                        const BmpPalette& palette, std::int32_t transparent, std::span<std::uint8_t> runs) {
  EncodeResult r;
  if (width < 1 || height < 1) return r;
  const std::int64_t stride = BitmapRowStride(width, bitCount);
  if (stride == 0 || width > kFieldLimit || height > kFieldLimit + 1) {
    r.complete = false;
    return r;
  }
  // -1 (or anything outside 24 bits) matches no pixel.
  const bool keyed = transparent >= 0 && static_cast<std::uint32_t>(transparent) <= k24Bits;
  const std::uint32_t key = keyed ? static_cast<std::uint32_t>(transparent) : 0;

  std::size_t out = 0;
  const std::size_t capacity = runs.size();
  auto put = [&runs](std::size_t at, std::uint16_t v) {
    runs[at] = static_cast<std::uint8_t>(v);
    runs[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };

  for (int y = 0; y < height; ++y) {
    // The BMP stores its rows bottom-up: the top row is the last one.
    const std::uint64_t rowStart = static_cast<std::uint64_t>(height - 1 - y) * static_cast<std::uint64_t>(stride);
    if (!InRange(pixels, rowStart, static_cast<std::uint64_t>(stride))) {
      r.complete = false;
      break;
    }
    const std::uint8_t* row = pixels.data() + rowStart;
    bool open = false;
    std::size_t countAt = 0;  // where the open record's count field sits
    std::uint16_t runLength = 0;
    bool full = false;
    for (int x = 0; x < width; ++x) {
      std::uint32_t c = 0;
      if (bitCount == 24) {
        const std::uint8_t* p = row + 3 * x;
        c = (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
      } else if (bitCount == 8) {
        c = palette[row[x]] & k24Bits;
      } else {
        const std::uint8_t b = row[x / 2];
        c = palette[(x % 2 == 0) ? (b >> 4) : (b & 0x0F)] & k24Bits;
      }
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
    // A run ends with its row, even when the next row starts with the same colour.
    if (open) put(countAt, runLength);
    if (full) {
      r.complete = false;
      break;
    }
  }
  r.end = out;
  return r;
}

void EncodeBitmap(EditorState& s, Ui& ui, std::span<const std::uint8_t> pixels, std::int32_t transparent, int width,
                  int height, int bitCount) {
  const EncodeResult r = EncodeRuns(pixels, width, height, bitCount, s.palette, transparent, s.encoded.runs);
  if (r.wordCount > 0) {
    s.encoded.wordCount = r.wordCount;
    s.encoded.end = r.end;
    if (r.transparentPixels == 0) {
      ui.MessageBox(s.mainWindow, TX("無描画領域はありません。\nno pixel is transparent"), TX("無描画領域なし"),
                    kMbIconInformation);
    } else {
      const tstring text = Format(TX("%dピクセルが無描画領域となりました。\n%d pixels are transparent"),
                                  {r.transparentPixels, r.transparentPixels});
      ui.MessageBox(s.mainWindow, text.c_str(), TX("無描画領域あり"), kMbIconInformation);
    }
    return;
  }
  // Nothing opaque: the frame is the one record of three zero words.
  const std::size_t empty = std::min<std::size_t>(6, s.encoded.runs.size());
  std::fill_n(s.encoded.runs.begin(), empty, std::uint8_t{0});
  s.encoded.wordCount = static_cast<std::int32_t>(empty / 2);
  s.encoded.end = empty;
  ui.MessageBox(s.mainWindow, TX("全てのピクセルが無描画領域の空っぽ画像を読み込みました。\nall pixels are transparent"),
                TX("空です"), kMbIconInformation);
}

}  // namespace vask
