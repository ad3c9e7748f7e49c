#pragma once
// A pane's canvas block as a desktop paints it. The block is a whole 24-bit
// BMP file in memory (file header, info header, pixel rows), so the picture
// is read through its own headers: the pixel offset as stored, either row
// order. Both desktops read it here, so what one paints the other does too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vask {

struct CanvasBlockView {
  std::span<const std::uint8_t> infoHeader;  // the 40 bytes after the file header
  const std::uint8_t* rows = nullptr;        // the first stored row
  int width = 0;
  int height = 0;        // rows, whichever way they are stored
  bool bottomUp = true;  // the first stored row is the picture's bottom row
  std::size_t rowStride = 0;

  // Picture row y (0 the top): width × 3 bytes of blue, green, red.
  const std::uint8_t* Row(int y) const {
    const int stored = bottomUp ? height - 1 - y : y;
    return rows + rowStride * static_cast<std::size_t>(stored);
  }
};

// The largest width and height a block may claim; the desktops' bitmaps
// take no more.
inline constexpr std::int32_t kCanvasBlockSideLimit = 32767;

// The view of `block`, or nothing when its headers do not describe a 24-bit
// picture of 1 to 32767 pixels a side whose rows lie inside the block.
std::optional<CanvasBlockView> ViewCanvasBlock(std::span<const std::uint8_t> block);

}  // namespace vask
