#include "core/thumbnail.h"

#include "core/render.h"
#include "pictures/composite.h"
#include "pictures/thumbnail.h"

namespace vask {

ContainerThumbnail DrawContainerThumbnail(SpriteKind kind, std::span<const std::uint8_t> bytes, int size,
                                          const RenderOptions& options) {
  ContainerThumbnail t;
  const ProbeResult r = ProbeContainerBytes(kind, bytes, kViewerFrameLimit);
  if (r.failure != OpenFailure::none) {
    t.failure = r.failure;
    return t;
  }
  const CanvasGeometry g = MakeCanvasGeometry(r.header.width, r.header.height);
  const std::span<const std::uint8_t> frame = bytes.subspan(r.index[0], r.index[1] - r.index[0]);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(g.imageBytes));
  DrawFrame(pixels, g, frame, ViewerDrawMode(kind, ViewState{}, 0), options);
  DrawMode picture;
  picture.kind = kind;
  std::vector<std::uint8_t> rows;
  pictures::PictureRows(pixels, g, frame, picture, true, rows);
  const pictures::ThumbnailSize fitted = pictures::ScaleThumbnail(rows, g.width, g.height, size, t.rgba);
  t.width = fitted.width;
  t.height = fitted.height;
  return t;
}

}  // namespace vask
