/*
 * Turns a canvas block into a QImage: the view over its headers comes first, then each row's
 * three-byte pixels are widened to opaque 32-bit ones.
 */
#include "platform/qt/qt_canvas.h"

#include <cstring>

#include "platform/canvas_block.h"

namespace vask {

bool CanvasToImage(std::span<const std::uint8_t> block, QImage& image) {
  const std::optional<CanvasBlockView> view = ViewCanvasBlock(block);
  if (!view) {
    image = QImage();
    return false;
  }
  if (image.width() != view->width || image.height() != view->height || image.format() != QImage::Format_RGB32)
    image = QImage(view->width, view->height, QImage::Format_RGB32);
  // QImage reports a failed allocation as a null image, which has no rows to write.
  if (image.isNull()) return false;
  const auto width = static_cast<std::size_t>(view->width);
  for (int y = 0; y < view->height; ++y) {
    const std::uint8_t* from = view->Row(y);
    auto* to = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    std::size_t x = 0;
    // Four pixels from three little-endian words: blue, green, red in a
    // canvas row are the low three bytes of a 0xFFRRGGBB pixel.
    for (; x + 4 <= width; x += 4, from += 12) {
      std::uint32_t w[3];
      std::memcpy(w, from, sizeof w);
      to[x] = 0xFF000000u | w[0];
      // Blue is byte 3, green and red bytes 4 and 5; byte 6, the next pixel's blue, lands in the
      // top byte, where the OR with 0xFF hides it.
      to[x + 1] = 0xFF000000u | w[0] >> 24 | w[1] << 8;
      to[x + 2] = 0xFF000000u | w[1] >> 16 | w[2] << 16;
      to[x + 3] = 0xFF000000u | w[2] >> 8;
    }
    // At width 10 the words cover 8 pixels and this loop the last 2.
    for (; x < width; ++x, from += 3)
      to[x] = 0xFF000000u | std::uint32_t{from[2]} << 16 | std::uint32_t{from[1]} << 8 | from[0];
  }
  return true;
}

QImage CanvasToImage(std::span<const std::uint8_t> block) {
  QImage image;
  CanvasToImage(block, image);
  return image;
}

}  // namespace vask
