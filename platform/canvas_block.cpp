/*
 * Checks the headers of a BMP in memory and hands back pointers into the caller's bytes, copying
 * nothing, so the block must outlive the view.
 */
#include "platform/canvas_block.h"

#include "format/bytes.h"
#include "format/canvas_geometry.h"

namespace vask {

std::optional<CanvasBlockView> ViewCanvasBlock(std::span<const std::uint8_t> block) {
  if (block.size() < kBmpHeaderBytes) return std::nullopt;
  const auto offBits = ReadU32(block, 10);
  const auto width = ReadI32(block, 18);
  const auto height = ReadI32(block, 22);
  const auto bitCount = ReadU16(block, 28);
  if (!offBits || !width || !height || !bitCount || *bitCount != 24) return std::nullopt;
  // The lower bound also keeps the negation below from overflowing on the most negative 32-bit
  // height.
  if (*width <= 0 || *width > kCanvasBlockSideLimit || *height == 0 || *height > kCanvasBlockSideLimit ||
      *height < -kCanvasBlockSideLimit)
    return std::nullopt;
  CanvasBlockView view;
  view.width = *width;
  // The sign gives the row order: a stored height of -600 becomes 600 rows, top row first.
  view.bottomUp = *height > 0;
  view.height = view.bottomUp ? *height : -*height;
  view.rowStride = static_cast<std::size_t>(RowStride(view.width));
  if (!InRange(block, *offBits, view.rowStride * static_cast<std::uint64_t>(view.height))) return std::nullopt;
  view.infoHeader = block.subspan(14, 40);
  view.rows = block.data() + *offBits;
  return view;
}

}  // namespace vask
