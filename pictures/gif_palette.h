#pragma once
// A GIF frame's colours: at most 256 entries a table, one of them for "no
// pixel". A frame within that keeps its colours exactly; a larger one takes
// the median cut of its colours, each pixel its nearest entry, no dithering.
#include <cstdint>
#include <utility>
#include <vector>

namespace vask::pictures {

// Colours (GifColour values) and how many pixels have each.
using GifHistogram = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// A palette for one GIF frame (or all of them) and the index of each pixel.
struct GifPalette {
  std::vector<std::uint32_t> colours;  // 0xRRGGBB, at most 256 with `transparent` counted
  int transparent = -1;                // the index that stands for "no pixel", or -1
};

// The colour of a pixel as a GIF holds it: kGifTransparent for alpha 0 when
// `alpha`, else 0xRRGGBB. A GIF pixel is opaque or not there at all, so a
// pixel of partial alpha (eft layers blended over transparency) is opaque in
// its colour over black: (c × a + 127) / 255.
inline constexpr std::uint32_t kGifTransparent = 0xFF000000u;
inline std::uint32_t GifColour(const std::uint8_t* rgba, bool alpha) {
  const std::uint32_t a = alpha ? rgba[3] : 255;
  if (a == 0) return kGifTransparent;
  auto over = [a](std::uint32_t c) { return a == 255 ? c : (c * a + 127) / 255; };
  return over(rgba[0]) << 16 | over(rgba[1]) << 8 | over(rgba[2]);
}

// The palette for a histogram of GifColour values (colour, count): exact
// when the colours fit (index 0 is the transparent one when any pixel is),
// else the median cut of the colours into as many boxes as fit, each box's
// colour the pixel-weighted mean of its colours. No dithering: each colour
// takes its nearest entry.
GifPalette MakeGifPalette(GifHistogram histogram);
// The index of the entry nearest `colour` (squared RGB distance; the first on
// a tie); the transparent index for kGifTransparent.
int NearestGifIndex(const GifPalette& palette, std::uint32_t colour);

}  // namespace vask::pictures
