#pragma once
// BMP files and pixel rows of 4, 8 and 24 bits built in code for the
// editor's tests, and a reader for the runs the encoder writes.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tests/support/fixtures.h"

namespace vask::testing {

inline int BmpStride(int width, int bits) {
  const int bytes = bits == 4 ? (width + 1) / 2 : bits == 8 ? width : 3 * width;
  return (bytes + 3) / 4 * 4;
}

// Rows stored bottom-up and padded to the stride, from top-down values:
// palette indices for 4 and 8 bits, 0x00RRGGBB for 24. Padding bytes get `pad`.
inline std::vector<std::uint8_t> BmpRows(int width, int height, int bits, const std::vector<std::uint32_t>& topDown,
                                         std::uint8_t pad = 0) {
  const int stride = BmpStride(width, bits);
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * height, pad);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = rows.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    if (bits == 4) {
      for (int x = 0; x < (width + 1) / 2; ++x) row[x] = 0;
      if (width % 2 == 1) row[width / 2] = static_cast<std::uint8_t>(pad & 0x0F);  // low nibble unused
    }
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = topDown[static_cast<std::size_t>(y) * width + x];
      if (bits == 24) {
        row[3 * x] = static_cast<std::uint8_t>(v);
        row[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
      } else if (bits == 8) {
        row[x] = static_cast<std::uint8_t>(v);
      } else if (x % 2 == 0) {
        row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & 0x0F) | (v << 4));
      } else {
        row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & 0xF0) | (v & 0x0F));
      }
    }
  }
  return rows;
}

struct BmpLayout {
  int width = 1;
  int height = 1;
  int bits = 24;
  std::vector<std::uint32_t> pixels;   // top-down, see BmpRows
  std::vector<std::uint32_t> palette;  // written as blue, green, red, reserved 0xEE
  std::uint32_t infoSize = 40;
  std::uint32_t compression = 0;
  std::optional<std::int32_t> storedHeight;  // e.g. negative for a top-down file
};

inline std::vector<std::uint8_t> MakeBmp(const BmpLayout& layout) {
  std::vector<std::uint8_t> b(14 + layout.infoSize, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutU32(b, 14, layout.infoSize);
  PutU32(b, 18, static_cast<std::uint32_t>(layout.width));
  PutU32(b, 22, static_cast<std::uint32_t>(layout.storedHeight.value_or(layout.height)));
  PutU16(b, 26, 1);
  PutU16(b, 28, static_cast<std::uint16_t>(layout.bits));
  PutU32(b, 30, layout.compression);
  for (std::uint32_t c : layout.palette) {
    const std::size_t at = b.size();
    PutU32(b, at, (c & 0xFFFFFF) | 0xEE000000u);
  }
  PutU32(b, 10, static_cast<std::uint32_t>(b.size()));
  const std::vector<std::uint8_t> rows = BmpRows(layout.width, layout.height, layout.bits, layout.pixels);
  b.insert(b.end(), rows.begin(), rows.end());
  PutU32(b, 2, static_cast<std::uint32_t>(b.size()));
  return b;
}

inline std::vector<std::uint16_t> Words(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint16_t> w;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    w.push_back(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return w;
}

}  // namespace vask::testing
