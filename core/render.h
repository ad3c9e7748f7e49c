#pragma once
// Drawing a frame into a canvas: background, then the runs (eight blended
// layers for .eft), with blink, mask, translucency and grey recolouring.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/canvas.h"
#include "core/container.h"
#include "core/program.h"
#include "format/rgb565.h"
#include "platform/ui.h"

namespace vask {

struct LayerAlphaTable {
  std::array<std::uint8_t, kEftLayers> redBlueWeight;
  std::array<std::uint8_t, kEftLayers> greenWeight;
};
extern const LayerAlphaTable kLayerAlphaTable;

// The layer's share in 255ths; the pixel below keeps the rest. Exact integer
// division, remainder dropped.
std::uint32_t BlendLayerPixel(std::uint32_t below, std::uint32_t layer, int layerIndex);
std::uint32_t LayerMaskColour(int layerIndex);

// Background byte: black for the mask, 0x20 in phase 0, 0x80 in phase 1.
constexpr std::uint8_t BackgroundByte(bool maskOn, int blinkPhase) {
  return maskOn ? 0x00 : (blinkPhase == 1 ? 0x80 : 0x20);
}

struct DrawMode {
  SpriteKind kind = SpriteKind::spr;
  int blinkPhase = 0;
  bool maskOn = false;
  bool translucentOn = true;
  int colouringIndex = 0;
  bool zeroPadding = true;  // the viewer clears row padding, the editor keeps the background in it
};

// Redraws the whole pixel area (`pixels` holds at least g.imageBytes bytes)
// from the frame's bytes. Runs that leave the canvas are clipped to it; a
// record (or eft layer) that would run past the end of its frame stops the
// frame (or layer) there. Nothing outside the pixel area is written and
// nothing outside `frame` is read.
void DrawFrame(std::span<std::uint8_t> pixels, const CanvasGeometry& g, std::span<const std::uint8_t> frame,
               const DrawMode& mode);

// Vaskview: draws frame currentFrame into its pane, then the status texts
// (parts 0, 1, 3, 4, 5) and the default BMP name. No canvas: does nothing.
void RenderFrame(ViewerState& s, Ui& ui, int blinkPhase);

// Vaskmend: draws a run list into pane 0 or 1, treating the runs as the
// loaded container's kind. No canvas: does nothing. Sets no status text.
void RenderRuns(EditorState& s, std::span<const std::uint8_t> runs, int paneIndex, int blinkPhase, int imageBytes,
                int width, int height);

// Vaskmend: the current frame into the left pane, then status parts 0, 1, 3.
void RenderLeftPane(EditorState& s, Ui& ui, int blinkPhase);

// Vaskmend: the encoded frame into the right pane with its own canvas size.
void RenderRightPane(EditorState& s, int blinkPhase);

// The bytes of the editor's current frame, from its FrameRecord table.
std::span<const std::uint8_t> EditorFrameBytes(const EditorState& s, int frame);

// containerPath with everything from the extension's dot replaced by
// "_%2.2d.bmp" of frame + 1 (abc.gra, fifth frame: abc_05.bmp).
void MakeDefaultBmpName(tchar* dst, std::size_t capacity, const tchar* containerPath, int extensionPosition,
                        int currentFrame);

// The status texts a render writes, as they would show.
void WriteViewerStatus(const ViewerState& s, Ui& ui);
void WriteEditorStatus(const EditorState& s, Ui& ui);

}  // namespace vask
