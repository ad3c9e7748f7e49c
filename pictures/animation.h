#pragma once
// One file for a run of frames: an animated GIF (gif_plan.h plans it,
// gif_write.cpp writes it, in every build) or a lossless animated WebP
// through libwebp's animation encoder (webp.cpp, Linux). The
// frames come from a callback, so only one picture is held at a time whatever
// the range.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vask::pictures {

// Frames a second. A GIF delay is counted in 1/100 s, and browsers show a
// delay below 2 (above 50 frames a second) as a slow 10, so 50 is the top.
inline constexpr int kAnimationMinFps = 1;
inline constexpr int kAnimationMaxFps = 50;
inline constexpr int kAnimationDefaultFps = 10;

// A GIF frame's delay in 1/100 s: 100 / fps rounded to the nearest, halves
// up (10 -> 10, 30 -> 3, 7 -> 14, 8 -> 13).
int GifDelay(int fps);
// When frame `index` starts in a WebP, in milliseconds: index × 1000 / fps
// rounded to the nearest, so that durations (the differences) never drift
// (30 fps: 33, 34, 33, 33, 34, 33 ...).
int WebpTimestamp(int index, int fps);
// How long frame `index` shows, in milliseconds: the difference of two
// WebpTimestamps, so a sheet's or a document's durations add up to the
// same time as the WebP's (30 fps: 33, 34, 33 ...; 10 fps: 100 each).
int FrameDuration(int index, int fps);

struct AnimationSource {
  int width = 0;
  int height = 0;
  int frames = 0;
  // Top-down RGBA of width × height pixels for frame `index` (0-based in the
  // animation). Without transparency every alpha byte is 255.
  std::function<void(int index, std::vector<std::uint8_t>& rgba)> draw;
};

// The frames as gif_plan.h plans them: each shows its colours as if drawn
// whole, the later ones written as the rectangles that change; with `alpha`
// pixels of alpha 0 are transparent. One global colour table when all
// frames' colours fit in 256, else a local table per frame. NETSCAPE2.0
// loop count 0 (forever).
bool EncodeGif(const AnimationSource& source, bool alpha, int fps, std::vector<std::uint8_t>& out, std::string& error);

// Lossless, colours kept exactly (also under alpha 0), loop count 0.
bool EncodeWebp(const AnimationSource& source, int fps, std::vector<std::uint8_t>& out, std::string& error);

}  // namespace vask::pictures
