#pragma once
// The grey pixels of .gra frames, which a colouring scheme replaces.
#include <array>
#include <cstdint>

namespace vask {

inline constexpr int kGreySlots = 64;

// For each RGB565 value its grey slot 1 … 64, or 0 when it is not a grey.
// A value is grey when red == blue == green >> 1; its slot is green + 1.
inline const std::array<std::uint8_t, 65536>& GreySlotMap() {
  static const std::array<std::uint8_t, 65536> map = [] {
    std::array<std::uint8_t, 65536> m{};
    for (unsigned g = 0; g < 64; ++g) {
      const unsigned rb = g >> 1;
      m[(rb << 11) | (g << 5) | rb] = static_cast<std::uint8_t>(g + 1);
    }
    return m;
  }();
  return map;
}

}  // namespace vask
