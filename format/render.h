#pragma once
// Drawing a frame into a canvas's pixel area: background, then the runs
// (eight blended layers for .eft), with blink, mask, translucency and grey
// recolouring. How it is drawn (which instruction set, how many threads)
// is an option of each call; what it draws never depends on it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/canvas_geometry.h"
#include "format/parts.h"
#include "format/records.h"

namespace vask {

// A translucent .eft frame of at least `minFrameBytes` bytes is drawn by up
// to `threads` threads, each over its own rows; the bytes are the same for
// any count. The default takes the processor's cores, at most four, for
// frames of 512 KiB and more (below that, waking a helper thread costs
// about what it saves), and only while spreading is measured to pay
// (`measured`): on a busy machine one thread alone is faster.
struct EftSpread {
  int threads = 1;
  std::size_t minFrameBytes = 0;
  bool measured = false;
};
EftSpread DefaultEftSpread();

// The helper threads a spread frame is drawn on and the meter that learns
// whether spreading pays; whoever renders on several threads owns one.
struct RenderThreads {
  PartPool pool;
  SpreadMeter meter;
};

// The renderer's inner loops exist once per instruction set, a portable
// set and vector ones for the x86 processors that have them; every set
// writes the same bytes. Which set draws is the renderer's own choice
// (format/render_isa.h names them, for what compares or times them).
struct RenderKernels;

struct RenderOptions {
  const RenderKernels* loops = nullptr;  // null: the best the processor runs
  EftSpread spread;
  RenderThreads* threads = nullptr;  // null: everything on the calling thread
};

// The best loops, the default spread and the program's render threads,
// chosen on first use. The threads belong to these options (a
// function-local static) and are stopped when the program ends.
const RenderOptions& DefaultRenderOptions();

// Background byte: black for the mask, 0x20 in phase 0, 0x80 in phase 1.
constexpr std::uint8_t BackgroundByte(bool maskOn, int blinkPhase) {
  return maskOn ? 0x00 : (blinkPhase == 1 ? 0x80 : 0x20);
}

struct DrawMode {
  SpriteKind kind = SpriteKind::spr;
  int blinkPhase = 0;
  bool maskOn = false;
  bool translucentOn = true;
  // .gra: the 64 colours that replace the grey slots 1 … 64; null keeps the greys.
  const std::uint32_t* greyScheme = nullptr;
  bool zeroPadding = true;  // the viewer clears row padding, the editor keeps the background in it
};

// Redraws the whole pixel area (`pixels` holds at least g.imageBytes bytes)
// from the frame's bytes. Runs that leave the canvas are clipped to it; a
// record (or eft layer) that would run past the end of its frame stops the
// frame (or layer) there. Nothing outside the pixel area is written and
// nothing outside `frame` is read.
void DrawFrame(std::span<std::uint8_t> pixels, const CanvasGeometry& g, std::span<const std::uint8_t> frame,
               const DrawMode& mode, const RenderOptions& options = DefaultRenderOptions());

}  // namespace vask
