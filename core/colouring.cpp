#include "core/colouring.h"

#include "core/render.h"

namespace vask {

namespace {
std::array<std::uint8_t, 65536> BuildGreySlotMap() {
  std::array<std::uint8_t, 65536> map{};
  for (unsigned g = 0; g < 64; ++g) {
    const unsigned rb = g >> 1;
    const unsigned v = (rb << 11) | (g << 5) | rb;
    map[v] = static_cast<std::uint8_t>(g + 1);
  }
  return map;
}
}  // namespace

const std::array<std::uint8_t, 65536>& GreySlotMap() {
  static const std::array<std::uint8_t, 65536> map = BuildGreySlotMap();
  return map;
}

std::uint32_t RecolourGrey(std::uint16_t pixel, int colouringIndex) {
  const std::uint8_t slot = GreySlotMap()[pixel];
  if (slot != 0 && colouringIndex > 0 && colouringIndex <= kSchemeCount)
    return kSchemeTable[kGreySlots * (colouringIndex - 1) + (slot - 1)];
  return ExpandRgb565(pixel);
}

std::size_t FormatSchemeStatus(tchar* dst, std::size_t capacity, int colouringIndex) {
  const int i = colouringIndex < 0 ? 0 : (colouringIndex > kSchemeCount ? kSchemeCount : colouringIndex);
  return FormatText(dst, capacity, TX("graの着色方法 = %2d/%2d %s"), {colouringIndex + 1, kSchemeTotal, kSchemeNames[i]});
}

}  // namespace vask
