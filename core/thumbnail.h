#pragma once
// Frame 1 of a container as a thumbnail, from the container's bytes: the
// picture `vask thumbnail` writes as a PNG and Explorer's thumbnail handler
// shows. The bytes are judged as the viewer's opening judges a file, frame 1
// is drawn as the viewer shows it first, and the picture is the alpha export's
// (transparent where no run draws), fitted by pictures::ScaleThumbnail.
#include <cstdint>
#include <span>
#include <vector>

#include "core/open.h"
#include "format/render.h"

namespace vask {

struct ContainerThumbnail {
  OpenFailure failure = OpenFailure::none;  // the opening's refusal, if any
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width × height straight RGBA, top row first
};

// `size` is the square the thumbnail fits in (pictures' thumbnail sizes).
// `options` say how the frame is drawn (the picture is the same either way):
// a host that may start no thread passes options without threads.
ContainerThumbnail DrawContainerThumbnail(SpriteKind kind, std::span<const std::uint8_t> bytes, int size,
                                          const RenderOptions& options = DefaultRenderOptions());

}  // namespace vask
