#pragma once
// What an animated GIF of a run of frames holds, apart from the bytes that
// write it (gif_write.h): one colour table for all frames when their
// colours fit in 256, else a table per frame (exact, or the median cut of
// gif_palette.h); the delay; and for each frame after the first only the
// rectangle that differs from what the one before left on the screen, with
// the disposal that leaves the least to draw and the transparent index for
// pixels the screen already shows where that packs smaller. What a viewer
// shows after each frame is the frame's colours, each its nearest table
// entry, exactly as if every frame were drawn whole: only the bytes differ.
#include <cstdint>
#include <span>
#include <string>

#include "pictures/animation.h"
#include "pictures/gif_palette.h"

namespace vask::pictures {

// What happens to a frame's rectangle before the next frame is drawn:
// left as it is, or cleared to transparent (the GIF disposal codes 1 and 2).
enum class GifDisposal : std::uint8_t { keep = 1, clear = 2 };

// What the LZW coder does once its string table is full (4096 codes):
// start it again with a clear code, or go on with the table as it is.
enum class GifLzwFull : std::uint8_t { clear, keep };

struct GifFrame {
  const GifPalette* palette = nullptr;  // the table the indices refer to
  bool local = false;                   // the frame brings `palette` (else the shared one)
  int left = 0, top = 0, width = 0, height = 0;
  int delay = 0;  // hundredths of a second
  GifDisposal disposal = GifDisposal::clear;
  int transparent = -1;  // the index that draws nothing, or -1
  GifLzwFull whenFull = GifLzwFull::clear;
  std::span<const std::uint8_t> indices;  // width × height, row by row
};

class GifFrameSink {
 public:
  virtual ~GifFrameSink() = default;
  // The logical screen, with the table all frames share, or null when each
  // frame brings its own. Then the NETSCAPE2.0 loop (count 0, forever).
  virtual bool Begin(int width, int height, const GifPalette* global) = 0;
  virtual bool Frame(const GifFrame& frame) = 0;
};

// Hands `sink` the screen and every frame of `source`. False, with `error`
// set, when there is nothing to animate; false when the sink fails.
bool PlanGif(const AnimationSource& source, bool alpha, int fps, GifFrameSink& sink, std::string& error);

// Entries a GIF colour table of `colours` colours takes: a power of two, at
// least 2. Its bits (1 to 8) are what the screen and image descriptors say.
int GifTableBits(std::size_t colours);

}  // namespace vask::pictures
