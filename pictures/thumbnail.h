#pragma once
// Thumbnails: a picture fitted into a square of `size` pixels, its aspect
// ratio kept. A picture that fits already grows by the largest whole step
// that still fits (each pixel becomes a k × k block, so edges stay sharp;
// the larger side is then k times the picture's, which may be less than
// `size`). A larger one shrinks by area averaging, weighted by alpha, to a
// larger side of exactly `size`.
#include <cstdint>
#include <span>
#include <vector>

namespace vask::pictures {

inline constexpr int kThumbnailDefaultSize = 256;
inline constexpr int kThumbnailMinSize = 1;
inline constexpr int kThumbnailMaxSize = 2048;

struct ThumbnailSize {
  int width = 0;
  int height = 0;
  int step = 0;  // the whole-number enlargement, or 0 when the picture shrinks
};

// The size a width × height picture takes in a square of `size`.
ThumbnailSize FitThumbnail(int width, int height, int size);

// `rgba` holds width × height straight (not premultiplied) RGBA pixels, top
// row first; `out` gets the fitted picture in the same layout.
//
// Shrinking: each thumbnail pixel covers a box of the picture (fractions of
// pixels at its edges count by their share). Its alpha is the box's mean
// alpha, but never 0 when any pixel of the box has alpha, so the thumbnail is
// transparent exactly where no pixel under it is drawn; its colour is the
// mean of the box's colours weighted by share × alpha, so colour under alpha 0
// never bleeds in. A pixel with alpha 0 everywhere in its box is 0, 0, 0, 0.
// Enlarging copies every pixel, colour bytes under alpha 0 included.
ThumbnailSize ScaleThumbnail(std::span<const std::uint8_t> rgba, int width, int height, int size,
                             std::vector<std::uint8_t>& out);

}  // namespace vask::pictures
