#pragma once
// What an animated GIF of a run of frames holds, apart from the codec that
// writes it: one colour table for all frames when their colours fit in 256,
// else a table per frame; each pixel's index in its table; the delay. The
// codec (giflib in gif.cpp, the browser build's own writer) takes it from
// there, so every build makes the same GIF of the same frames.
#include <cstdint>
#include <span>
#include <string>

#include "pictures/animation.h"
#include "pictures/gif_palette.h"

namespace vask::pictures {

class GifFrameSink {
 public:
  virtual ~GifFrameSink() = default;
  // The logical screen, with the table all frames share, or null when each
  // frame brings its own. Then the NETSCAPE2.0 loop (count 0, forever).
  virtual bool Begin(int width, int height, const GifPalette* global) = 0;
  // One frame, full size at (0, 0), disposed to background, shown for
  // `delay` hundredths of a second; `local` is its own table, or null for
  // the shared one; `palette` is the table its indices refer to.
  virtual bool Frame(const GifPalette& palette, bool local, int delay, std::span<const std::uint8_t> indices) = 0;
};

// Hands `sink` the screen and every frame of `source`. False, with `error`
// set, when there is nothing to animate; false when the sink fails.
bool PlanGif(const AnimationSource& source, bool alpha, int fps, GifFrameSink& sink, std::string& error);

// Entries a GIF colour table of `colours` colours takes: a power of two, at
// least 2. Its bits (1 to 8) are what the screen and image descriptors say.
int GifTableBits(std::size_t colours);

}  // namespace vask::pictures
