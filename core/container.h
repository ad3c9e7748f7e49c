#pragma once
// The loaded container as the programs hold it: the bytes, the frame tables
// and the path it came from.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "format/container.h"
#include "text/text.h"

namespace vask {

inline constexpr std::size_t kPathCapacity = 260;

// The loaded container. `bytes` is allocated once (2 MiB) and reused.
struct SpriteFile {
  std::vector<std::uint8_t> bytes;
  std::uint32_t length = 0;
  SpriteKind kind = SpriteKind::spr;
  std::uint8_t frameCount = 0;
  int width = 0;
  int height = 0;
  FrameIndex frameIndex{};
  FrameRecordTable frameRecords{};
  tchar containerPath[kPathCapacity]{};
  int extensionPosition = 0;
  int fileNamePosition = 0;

  bool Loaded() const { return frameCount > 0; }
  std::span<const std::uint8_t> Data() const { return {bytes.data(), length}; }
};

// The bytes of frame i of a loaded container (viewer's table).
std::span<const std::uint8_t> FrameBytes(const SpriteFile& file, int frame);

}  // namespace vask
