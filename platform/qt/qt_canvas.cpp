#include "platform/qt/qt_canvas.h"

#include <cstring>

#include "format/bytes.h"

namespace vask {

QImage CanvasToImage(std::span<const std::uint8_t> block) {
  const auto offBits = ReadU32(block, 10);
  const auto width = ReadI32(block, 18);
  const auto height = ReadI32(block, 22);
  const auto bitCount = ReadU16(block, 28);
  if (!offBits || !width || !height || !bitCount || *bitCount != 24) return {};
  constexpr std::int32_t kLimit = 32767;
  if (*width <= 0 || *width > kLimit || *height == 0 || *height > kLimit || *height < -kLimit) return {};
  const bool bottomUp = *height > 0;
  const int w = *width;
  const int h = bottomUp ? *height : -*height;
  const std::uint64_t stride = (static_cast<std::uint64_t>(w) * 3 + 3) / 4 * 4;
  if (!InRange(block, *offBits, stride * static_cast<std::uint64_t>(h))) return {};

  QImage image(w, h, QImage::Format_BGR888);
  if (image.isNull()) return {};
  const std::uint8_t* pixels = block.data() + *offBits;
  for (int y = 0; y < h; ++y) {
    const int row = bottomUp ? h - 1 - y : y;
    std::memcpy(image.scanLine(y), pixels + stride * static_cast<std::uint64_t>(row), static_cast<std::size_t>(w) * 3);
  }
  return image;
}

}  // namespace vask
