/*
 * Cuts one frame out of a container as a view that owns nothing.
 */
#include "core/container.h"

namespace vask {

std::span<const std::uint8_t> FrameBytes(const SpriteFile& file, int frame) {
  if (frame < 0 || frame >= file.frameCount) return {};
  const std::uint32_t begin = file.frameIndex[frame];
  // The next entry is the end, so the index needs frameCount + 1 entries.
  const std::uint32_t end = file.frameIndex[frame + 1];
  if (begin > end || end > file.length) return {};
  return {file.bytes.data() + begin, end - begin};
}

}  // namespace vask
