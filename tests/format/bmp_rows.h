#pragma once
// BMP pixel rows of 4, 8 and 24 bits built in code, and a reader for the
// runs the encoder writes.
#include <cstdint>
#include <span>
#include <vector>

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

inline std::vector<std::uint16_t> Words(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint16_t> w;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    w.push_back(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return w;
}

}  // namespace vask::testing
