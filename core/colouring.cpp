/*
 * Finds a scheme's 64 colours and recolours single pixels; scheme numbers outside 1 to 40 leave a
 * pixel its own colour.
 */
#include "core/colouring.h"

#include "format/rgb565.h"

namespace vask {

const std::uint32_t* SchemeColours(int colouringIndex) {
  if (colouringIndex <= 0 || colouringIndex > kSchemeCount) return nullptr;
  return kSchemeTable.data() + kGreySlots * (colouringIndex - 1);
}

std::uint32_t RecolourGrey(std::uint16_t pixel, int colouringIndex) {
  const std::uint8_t slot = GreySlotMap()[pixel];
  // Slot 0 means no recolouring; the others count from 1, so scheme 2, slot 3 reads element 64 + 2
  // = 66.
  if (slot != 0 && colouringIndex > 0 && colouringIndex <= kSchemeCount)
    return kSchemeTable[kGreySlots * (colouringIndex - 1) + (slot - 1)];
  return ExpandRgb565(pixel);
}

std::size_t FormatSchemeStatus(tchar* dst, std::size_t capacity, int colouringIndex) {
  const int i = colouringIndex < 0 ? 0 : (colouringIndex > kSchemeCount ? kSchemeCount : colouringIndex);
  // Index 0 shows as 1 of 41.
  return FormatText(dst, capacity, TX("graの着色方法 = %2d/%2d %s"),
                    {colouringIndex + 1, kSchemeTotal, kSchemeNames[i]});
}

}  // namespace vask
