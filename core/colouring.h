#pragma once
// Recolouring of the grey pixels of .gra frames by one of 40 schemes.
#include <array>
#include <cstddef>
#include <cstdint>

#include "format/grey.h"
#include "text/text.h"

namespace vask {

inline constexpr int kSchemeCount = 40;
inline constexpr int kSchemeTotal = kSchemeCount + 1;  // "none" and the 40 schemes

// Scheme s (1..40), slot k (1..64) is element 64 × (s − 1) + (k − 1).
extern const std::array<std::uint32_t, kSchemeCount * kGreySlots> kSchemeTable;
// Display names 0..40; 0 is "none".
extern const tchar* const kSchemeNames[kSchemeTotal];

// The 64 colours of scheme `colouringIndex` (1..40), or null for 0 (none)
// and anything outside 1..40: what DrawMode::greyScheme takes.
const std::uint32_t* SchemeColours(int colouringIndex);

// Colour of a .gra pixel under scheme `colouringIndex` (0 = none).
std::uint32_t RecolourGrey(std::uint16_t pixel, int colouringIndex);

// Up and down keys: no wrap-around at 40 and 0.
constexpr int NextScheme(int index) { return index < kSchemeCount ? index + 1 : index; }
constexpr int PreviousScheme(int index) { return index > 0 ? index - 1 : index; }

// "graの着色方法 = %2d/%2d %s"
std::size_t FormatSchemeStatus(tchar* dst, std::size_t capacity, int colouringIndex);

}  // namespace vask
