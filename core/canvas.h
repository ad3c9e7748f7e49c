#pragma once
// A canvas is one block that is byte for byte a 24-bit bottom-up BMP file:
// 14-byte file header, 40-byte info header, pixel rows, then spare bytes.
// Rendering writes into it, painting reads it, export writes it out as is.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "format/canvas_geometry.h"
#include "platform/ui.h"

namespace vask {

inline constexpr std::size_t kViewerSpareBytes = 256;
inline constexpr std::size_t kEditorSpareBytes = 8;

// A pane: the child window that shows a canvas, its owner, and the canvas.
// An empty `canvas` means the pane has no picture; everything that draws,
// paints or exports does nothing then.
struct ImagePane {
  WindowId childWindow = kNoWindow;
  WindowId ownerWindow = kNoWindow;
  std::vector<std::uint8_t> canvas;

  bool HasCanvas() const { return !canvas.empty(); }
  std::span<std::uint8_t> fileHeader() { return std::span(canvas).first(14); }
  std::span<std::uint8_t> infoHeader() { return std::span(canvas).subspan(14); }
  std::span<const std::uint8_t> infoHeader() const { return std::span(canvas).subspan(14); }
  int InfoWidth() const;
  int InfoHeight() const;
  int InfoImageBytes() const;
};

// Releases the pane's block, then allocates imageBytes + 54 + spare bytes.
// All or nothing: on failure the pane has no canvas and false is returned.
bool AllocateCanvas(ImagePane& pane, int imageBytes, std::size_t spareBytes);

void FillFileHeader(std::span<std::uint8_t> fileHeader, int imageBytes);
void FillInfoHeader(std::span<std::uint8_t> infoHeader, int imageBytes, int width, int height);

// Allocates and fills both headers in one go.
bool MakeCanvas(ImagePane& pane, const CanvasGeometry& g, std::size_t spareBytes);

}  // namespace vask
