// The header checks a BMP passes before it is encoded, and its colour table.
#include "format/bmp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vask {
namespace {

// The defaults describe a valid 3 × 2 picture of 24 bits, so a case names just the fields it
// changes. Its rows take 2 × 12 = 24 bytes.
struct Header {
  char b = 'B', m = 'M';
  std::int32_t width = 3, height = 2;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t infoSize = 40;
  std::uint32_t tableBytes = 0;  // between the info header and the pixels
  std::int64_t pixelBytes = -1;  // -1: exactly the rows the size asks for
};

// Writes little-endian, low byte first, over bytes that must already exist: the vector is not
// grown.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Builds a whole BMP in memory, faults included: the header fields are written as given, and the
// pixels stay zero. With 8 bits and a 1024-byte table they start at 14 + 40 + 1024 = 1078.
std::vector<std::uint8_t> Bmp(const Header& h) {
  const std::uint32_t offset = 14 + h.infoSize + h.tableBytes;
  // Top-down pictures have a negative height but as many rows; widening before the negation keeps
  // the lowest 32-bit value from overflowing.
  const std::int64_t rows = h.height > 0 ? h.height : -static_cast<std::int64_t>(h.height);
  const std::int64_t pixels = h.pixelBytes >= 0 ? h.pixelBytes : rows * BitmapRowStride(h.width, h.bits);
  std::vector<std::uint8_t> b(offset + static_cast<std::size_t>(pixels), 0);
  b[0] = static_cast<std::uint8_t>(h.b), b[1] = static_cast<std::uint8_t>(h.m);
  Put32(b, 10, offset);
  Put32(b, 14, h.infoSize);
  Put32(b, 18, static_cast<std::uint32_t>(h.width));
  Put32(b, 22, static_cast<std::uint32_t>(h.height));
  b[28] = static_cast<std::uint8_t>(h.bits), b[29] = static_cast<std::uint8_t>(h.bits >> 8);
  Put32(b, 30, h.compression);
  // Entry n holds n × 0x010203 under a reserved byte of 0xEE, so entry 2 is 0xEE020406 and a
  // copied reserved byte would show. A 6-byte table gets two whole writes; the last two bytes land
  // in the pixel area, which has 8 bytes there.
  for (std::uint32_t i = 0; i < h.tableBytes; i += 4) Put32(b, 14 + h.infoSize + i, 0xEE000000u | (i / 4 * 0x010203u));
  return b;
}

TEST(CheckBitmap, FaultsInTheOrderTheyAreReported) {
  struct Case {
    const char* name;
    Header header;
    BitmapFault fault;
  };
  // Rows with two faults fix the order: bit count before compression, compression before size,
  // size before missing pixels. The top-down row has all its pixels, so the sign of its height
  // alone makes the mismatch. With 23 bytes, the 24 needed fall one short.
  const Case cases[] = {
      {"24-bit, rows exactly filling the file", {}, BitmapFault::none},
      {"8-bit with a table", {.bits = 8, .tableBytes = 1024}, BitmapFault::none},
      {"4-bit, odd width", {.bits = 4, .tableBytes = 64}, BitmapFault::none},
      {"not BM", {.m = 'A'}, BitmapFault::badSignature},
      {"16 bits", {.bits = 16}, BitmapFault::badBitCount},
      {"bit count before compression", {.bits = 32, .compression = 3}, BitmapFault::badBitCount},
      {"compressed", {.bits = 8, .compression = 1}, BitmapFault::compressed},
      {"compression before size", {.width = 9, .compression = 2}, BitmapFault::compressed},
      {"other width", {.width = 4}, BitmapFault::sizeMismatch},
      {"top-down rows are another height", {.height = -2}, BitmapFault::sizeMismatch},
      {"size before missing rows", {.width = 4, .pixelBytes = 0}, BitmapFault::sizeMismatch},
      {"one byte of the rows missing", {.pixelBytes = 23}, BitmapFault::truncatedPixels},
      {"bytes after the rows", {.pixelBytes = 30}, BitmapFault::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BitmapCheck check = CheckBitmap(Bmp(c.header), 3, 2);
    EXPECT_EQ(check.fault, c.fault);
    if (c.fault == BitmapFault::none) {
      EXPECT_EQ(check.stride, BitmapRowStride(3, c.header.bits));
      EXPECT_EQ(check.pixelOffset, 14 + c.header.infoSize + c.header.tableBytes);
    }
    // The bit count is filled in even though the check failed.
    if (c.fault == BitmapFault::badBitCount) {
      EXPECT_EQ(check.bitCount, c.header.bits);
    }
  }
  // A file too short for the compression field is no bitmap at all.
  std::vector<std::uint8_t> cut = Bmp({});
  // The compression field takes bytes 30 to 33, so 33 bytes cut off its last one. The letters BM
  // are still there, yet the fault is badSignature.
  cut.resize(33);
  EXPECT_EQ(CheckBitmap(cut, 3, 2).fault, BitmapFault::badSignature);
}

TEST(CheckBitmap, ColourTableIsTheGapBeforeThePixels) {
  struct Case {
    std::uint32_t infoSize, tableBytes;
    int entries;
  };
  // Whole entries only, none for a pixel offset inside the info header, at
  // most 256; a larger info header moves the table.
  const Case cases[] = {{40, 0, 0}, {40, 6, 1}, {40, 64, 16}, {40, 1200, 256}, {108, 1024, 256}, {124, 8, 2}};
  // The entry count is the gap divided by four, rounded down and capped: 6 bytes give 1, and 1200
  // give 300, cut to 256.
  for (const Case& c : cases) {
    const BitmapCheck check = CheckBitmap(Bmp({.bits = 8, .infoSize = c.infoSize, .tableBytes = c.tableBytes}), 3, 2);
    ASSERT_EQ(check.fault, BitmapFault::none) << c.infoSize << "/" << c.tableBytes;
    EXPECT_EQ(check.paletteEntries, c.entries) << c.infoSize << "/" << c.tableBytes;
    EXPECT_EQ(check.paletteOffset, 14 + c.infoSize);
  }
  std::vector<std::uint8_t> b = Bmp({.bits = 8, .tableBytes = 1024});
  // The info header ends at 14 + 40 = 54, so an offset of 30 makes the gap negative; it must count
  // as no entries rather than wrap to a large number.
  Put32(b, 10, 30);  // pixels said to start inside the info header
  const BitmapCheck inside = CheckBitmap(b, 3, 2);
  EXPECT_EQ(inside.paletteEntries, 0);
}

TEST(CopyBitmapPalette, CopiesEntriesWithoutTheReservedByte) {
  const std::vector<std::uint8_t> b = Bmp({.bits = 4, .tableBytes = 12});
  const BitmapCheck check = CheckBitmap(b, 3, 2);
  ASSERT_EQ(check.paletteEntries, 3);
  BmpPalette palette;
  // A filler that no table entry equals, so an entry left alone can be told from one overwritten.
  palette.fill(0x00ABCDEF);
  CopyBitmapPalette(b, check, palette);
  EXPECT_EQ(palette[0], 0x000000u);
  EXPECT_EQ(palette[1], 0x010203u);
  EXPECT_EQ(palette[2], 0x020406u);
  EXPECT_EQ(palette[3], 0x00ABCDEFu);  // past the table: kept
}

}  // namespace
}  // namespace vask
