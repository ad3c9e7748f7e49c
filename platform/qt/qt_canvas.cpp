#include "platform/qt/qt_canvas.h"

#include <cstring>

#include "platform/canvas_block.h"

namespace vask {

QImage CanvasToImage(std::span<const std::uint8_t> block) {
  const std::optional<CanvasBlockView> view = ViewCanvasBlock(block);
  if (!view) return {};
  QImage image(view->width, view->height, QImage::Format_BGR888);
  if (image.isNull()) return {};
  for (int y = 0; y < view->height; ++y)
    std::memcpy(image.scanLine(y), view->Row(y), static_cast<std::size_t>(view->width) * 3);
  return image;
}

}  // namespace vask
