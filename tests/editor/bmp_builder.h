#pragma once
// BMP files of 4, 8 and 24 bits built in code for the editor's tests (the
// rows and the runs reader are in tests/format/bmp_rows.h).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tests/format/bmp_rows.h"
#include "tests/support/fixtures.h"

namespace vask::testing {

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

}  // namespace vask::testing
