/*
 * Builds a pane's BMP block and reads its size back from the header inside it. Allocation comes
 * first because the header spans are cut from the block. The getters return 0 without a canvas.
 */
#include "core/canvas.h"

#include <new>

#include "format/bytes.h"

namespace vask {

// Offsets count from the block's start: 18 is the 14-byte file header plus offset 4 in the info
// header.
int ImagePane::InfoWidth() const { return HasCanvas() ? *ReadI32(canvas, 18) : 0; }
int ImagePane::InfoHeight() const { return HasCanvas() ? *ReadI32(canvas, 22) : 0; }
int ImagePane::InfoImageBytes() const { return HasCanvas() ? *ReadI32(canvas, 34) : 0; }

bool AllocateCanvas(ImagePane& pane, int imageBytes, std::size_t spareBytes) {
  // Frees the old block first, so old and new are never held together.
  pane.canvas = std::vector<std::uint8_t>();
  // A negative size would turn into a huge std::size_t below.
  if (imageBytes < 0) return false;
  try {
    pane.canvas.resize(kBmpHeaderBytes + static_cast<std::size_t>(imageBytes) + spareBytes);
  } catch (const std::bad_alloc&) {
    pane.canvas = std::vector<std::uint8_t>();
    return false;
  }
  return true;
}

void FillFileHeader(std::span<std::uint8_t> h, int imageBytes) {
  StoreU16(h, 0, 0x4D42);
  StoreU32(h, 2, static_cast<std::uint32_t>(imageBytes) + 54);
  StoreU16(h, 6, 0);
  StoreU16(h, 8, 0);
  StoreU32(h, 10, 54);
}

void FillInfoHeader(std::span<std::uint8_t> h, int imageBytes, int width, int height) {
  StoreU32(h, 0, 40);
  StoreU32(h, 4, static_cast<std::uint32_t>(width));
  StoreU32(h, 8, static_cast<std::uint32_t>(height));
  StoreU16(h, 12, 1);
  StoreU16(h, 14, 24);
  StoreU32(h, 16, 0);
  StoreU32(h, 20, static_cast<std::uint32_t>(imageBytes));
  StoreU32(h, 24, 0);
  StoreU32(h, 28, 0);
  StoreU32(h, 32, 0);
  StoreU32(h, 36, 0);
}

bool MakeCanvas(ImagePane& pane, const CanvasGeometry& g, std::size_t spareBytes) {
  if (!AllocateCanvas(pane, g.imageBytes, spareBytes)) return false;
  FillFileHeader(pane.fileHeader(), g.imageBytes);
  FillInfoHeader(pane.infoHeader(), g.imageBytes, g.width, g.height);
  return true;
}

}  // namespace vask
