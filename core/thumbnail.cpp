/*
 * Turns a container's bytes into a small RGBA picture: probe, draw the first frame on a temporary
 * canvas, make rows from that canvas and the frame's runs together, then scale them. A refused
 * probe returns early with only the failure set, leaving size zero and no pixels.
 */
#include "core/thumbnail.h"

#include <memory>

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
  // The first frame runs from index[0] up to index[1], so 1000 and 1600 give 600 bytes. Neither is
  // checked here, so the probe must have passed first.
  const std::span<const std::uint8_t> frame = bytes.subspan(r.index[0], r.index[1] - r.index[0]);
  // DrawFrame redraws every pixel: the canvas needs no clearing first.
  const auto bytesOfCanvas = static_cast<std::size_t>(g.imageBytes);
  const std::unique_ptr<std::uint8_t[]> canvas(new std::uint8_t[bytesOfCanvas]);
  const std::span<std::uint8_t> pixels(canvas.get(), bytesOfCanvas);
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
