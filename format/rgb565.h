#pragma once
// RGB565, the containers' pixel: five bits of red, six of green, five of
// blue in a little-endian word. Colours elsewhere are 0x00RRGGBB.
#include <array>
#include <cstdint>

namespace vask {

// Top five bits of red, six of green, five of blue; truncated, never rounded.
constexpr std::uint16_t PackRgb565(std::uint32_t c) {
  return static_cast<std::uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}

// Each field widened to eight bits by repeating its top bits into the low
// ones, so 0 stays 0 and the field's maximum becomes 255.
struct Rgb565ExpandTables {
  std::array<std::uint32_t, 32> red{};
  std::array<std::uint32_t, 64> green{};
  std::array<std::uint32_t, 32> blue{};
  constexpr Rgb565ExpandTables() {
    for (unsigned v = 0; v < 32; ++v) {
      red[v] = ((v << 3) | (v >> 2)) << 16;
      blue[v] = (v << 3) | (v >> 2);
    }
    for (unsigned v = 0; v < 64; ++v) green[v] = ((v << 2) | (v >> 4)) << 8;
  }
};
inline constexpr Rgb565ExpandTables kRgb565Expand;

constexpr std::uint32_t ExpandRgb565(std::uint16_t p) {
  return kRgb565Expand.red[p >> 11] + kRgb565Expand.green[(p >> 5) & 63] + kRgb565Expand.blue[p & 31];
}

}  // namespace vask
