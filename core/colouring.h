#pragma once
// Recolouring of the grey pixels of .gra frames by one of 40 schemes.
#include <array>
#include <cstddef>
#include <cstdint>

#include "text/text.h"

namespace vask {

inline constexpr int kSchemeCount = 40;
inline constexpr int kGreySlots = 64;
inline constexpr int kSchemeTotal = kSchemeCount + 1;  // "none" and the 40 schemes

// Scheme s (1..40), slot k (1..64) is element 64 × (s − 1) + (k − 1).
extern const std::array<std::uint32_t, kSchemeCount * kGreySlots> kSchemeTable;
// Display names 0..40; 0 is "none".
extern const tchar* const kSchemeNames[kSchemeTotal];

// For each RGB565 value its grey slot 1..64, or 0 when it is not a grey.
// A value is grey when red == blue == green >> 1; its slot is green + 1.
const std::array<std::uint8_t, 65536>& GreySlotMap();

// Colour of a .gra pixel under scheme `colouringIndex` (0 = none).
std::uint32_t RecolourGrey(std::uint16_t pixel, int colouringIndex);

// Up and down keys: no wrap-around at 40 and 0.
constexpr int NextScheme(int index) { return index < kSchemeCount ? index + 1 : index; }
constexpr int PreviousScheme(int index) { return index > 0 ? index - 1 : index; }

// "graの着色方法 = %2d/%2d %s"
std::size_t FormatSchemeStatus(tchar* dst, std::size_t capacity, int colouringIndex);

}  // namespace vask
