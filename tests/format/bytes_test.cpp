/*
 * Checks the little-endian loads and stores: byte order, sign, bounds and round trips. The Read
 * functions take a span and an offset and give a result that tests false when the value does not
 * fit; the Load functions take a bare pointer.
 */
#include "format/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

namespace vask {
namespace {

// 0x84 and 0xFF have their top bit set, so a byte widened with its sign would spoil the values
// below.
constexpr std::array<std::uint8_t, 6> kBytes{0x01, 0x02, 0x03, 0x84, 0xFF, 0x7F};

TEST(BytesTest, LoadsAreLittleEndianAndSigned) {
  EXPECT_EQ(ReadU8(kBytes, 3), 0x84);
  EXPECT_EQ(ReadU16(kBytes, 0), 0x0201);
  EXPECT_EQ(ReadU32(kBytes, 0), 0x84030201u);
  EXPECT_EQ(ReadI32(kBytes, 2), static_cast<std::int32_t>(0x7FFF8403u));
  EXPECT_EQ(ReadI32(std::array<std::uint8_t, 4>{0xFE, 0xFF, 0xFF, 0xFF}, 0), -2);
  EXPECT_EQ(LoadU16Le(kBytes.data() + 3), 0xFF84);
  EXPECT_EQ(LoadU32Le(kBytes.data() + 2), 0x7FFF8403u);
}

TEST(BytesTest, NoLoadReachesPastTheEnd) {
  struct Case {
    std::uint64_t offset;
    int width;
  };
  constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
  // For the huge offsets, offset + width wraps to 0, so a bounds check that adds the two would let
  // them through.
  for (Case c : {Case{6, 1}, Case{5, 2}, Case{3, 4}, Case{kHuge, 1}, Case{kHuge - 1, 2}, Case{kHuge - 3, 4}}) {
    SCOPED_TRACE(c.offset);
    switch (c.width) {
      case 1: EXPECT_FALSE(ReadU8(kBytes, c.offset)); break;
      case 2: EXPECT_FALSE(ReadU16(kBytes, c.offset)); break;
      default: EXPECT_FALSE(ReadU32(kBytes, c.offset)); EXPECT_FALSE(ReadI32(kBytes, c.offset));
    }
  }
  // The last whole value still loads.
  EXPECT_EQ(ReadU16(kBytes, 4), 0x7FFF);
  EXPECT_EQ(ReadU32(kBytes, 2), 0x7FFF8403u);
  EXPECT_FALSE(ReadU8(std::span<const std::uint8_t>{}, 0));
}

// The two stores fill all six bytes, the second at an offset that is no multiple of four.
TEST(BytesTest, StoresRoundTrip) {
  std::array<std::uint8_t, 6> out{};
  StoreU16(out, 0, 0xBEEF);
  StoreU32(out, 2, 0xDEADC0DE);
  EXPECT_EQ(ReadU16(out, 0), 0xBEEF);
  EXPECT_EQ(ReadU32(out, 2), 0xDEADC0DEu);
}

}  // namespace
}  // namespace vask
