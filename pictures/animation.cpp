/*
 * Turns frame rates into whole time units, rounding by adding half the divisor before an integer
 * division.
 */
#include "pictures/animation.h"

#include <cstdint>

namespace vask::pictures {

int GifDelay(int fps) { return (200 + fps) / (2 * fps); }

int WebpTimestamp(int index, int fps) {
  // 64 bits keep index * 2000 from overflowing.
  return static_cast<int>((std::int64_t{index} * 2000 + fps) / (std::int64_t{2} * fps));
}

int FrameDuration(int index, int fps) { return WebpTimestamp(index + 1, fps) - WebpTimestamp(index, fps); }

}  // namespace vask::pictures
