#pragma once
// The renderer's inner loops and what they share, inside format/ (and its
// tests): the portable loops in render_portable.cpp, one file per vector
// instruction set, picked at run time by render.cpp. Every variant writes
// exactly what the portable loops write; the vector ones fall back to the
// narrower ones for short runs and tails.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "format/blend.h"
#include "format/bytes.h"
#include "format/render.h"
#include "format/render_isa.h"
#include "format/rgb565.h"

namespace vask {

// The three tables summed once for every RGB565 value: one load per pixel
// in the portable loops instead of three.
struct ExpandAll {
  std::array<std::uint32_t, 65536> colour{};
  ExpandAll() {
    for (unsigned p = 0; p < 65536; ++p) colour[p] = ExpandRgb565(static_cast<std::uint16_t>(p));
  }
};
inline const ExpandAll& ExpandTable() {
  static const ExpandAll table;
  return table;
}

inline void Store3(std::uint8_t* dst, std::uint32_t c) {
  dst[0] = static_cast<std::uint8_t>(c);
  dst[1] = static_cast<std::uint8_t>(c >> 8);
  dst[2] = static_cast<std::uint8_t>(c >> 16);
}

// Stores n 0x00RRGGBB colours, colourAt(0) … colourAt(n − 1), as canvas
// bytes: four pixels (twelve bytes) as three 4-byte words, the rest one by
// one, so the pixel behind them keeps its bytes.
template <typename ColourAt>
inline void StorePixels(std::uint8_t* dst, int n, ColourAt colourAt) {
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const std::uint32_t c0 = colourAt(k), c1 = colourAt(k + 1), c2 = colourAt(k + 2), c3 = colourAt(k + 3);
    const std::uint32_t w0 = c0 | (c1 << 24);
    const std::uint32_t w1 = (c1 >> 8) | (c2 << 16);
    const std::uint32_t w2 = (c2 >> 16) | (c3 << 8);
    std::memcpy(dst + 3 * k, &w0, 4);
    std::memcpy(dst + 3 * k + 4, &w1, 4);
    std::memcpy(dst + 3 * k + 8, &w2, 4);
  }
  for (; k < n; ++k) Store3(dst + 3 * k, colourAt(k));
}

// A run of opaque colours, colourOf(pixel) for each of its RGB565 pixels.
template <typename ColourOf>
inline void StoreRun(std::uint8_t* dst, const std::uint8_t* src, int n, ColourOf colourOf) {
  StorePixels(dst, n, [src, colourOf](int k) { return colourOf(LoadU16Le(src + 2 * k)); });
}

// What a .gra pixel becomes under a scheme. The vector loops replace a grey
// by an RGB565 value and expand that; this works because every scheme holds
// one colour per slot pair, each an RGB565 expansion. `exact` says whether
// the scheme in use keeps to that; if not, only the portable loop draws it.
struct GreyRemap {
  const std::uint8_t* slots = nullptr;
  const std::uint32_t* scheme = nullptr;
  bool exact = false;
  alignas(64) std::uint16_t rgb565[32] = {};  // the replacement by red field
  alignas(16) std::uint8_t low[32] = {};      // its low bytes
  alignas(16) std::uint8_t high[32] = {};     // and high bytes
};

// `scheme`: the 64 colours of the grey slots.
GreyRemap MakeGreyRemap(const std::uint32_t* scheme);

// A layer's weights for the vector blend, from kLayerAlphaTable. The vector
// loops compute BlendByte for 16, 32 or 64 bytes at once. They take canvas and
// layer bytes as signed bytes b − 128 and l − 128, interleaved in pairs; one
// unsigned-by-signed byte multiply-add with the weights (255 − w, w) then
// gives m = (255 − w) · b + w · l − 255 · 128, in [−32640, 32385], so no
// sum saturates.
struct LayerBlend {
  int layer = 0;
  std::uint32_t wrb = 0, wg = 0;
  // The weight pairs of the 16-byte chunk c of every 192 canvas bytes
  // (blue, green, red repeat every three bytes, so chunks c and c + 3 are
  // alike): lo for its bytes 0-7 as unpacklo interleaves them, hi for 8-15.
  alignas(64) std::uint8_t lo[192] = {}, hi[192] = {};
};

LayerBlend MakeLayerBlend(int layer);

// What a layer's pixel becomes over a canvas that still holds only the
// background byte, by field value: the blend with a constant below is a
// lookup, as cheap as drawing the pixel plainly.
struct OverBackground {
  alignas(64) std::uint8_t five[64] = {};  // blue and red, by the low five bits (the sixth ignored)
  alignas(64) std::uint8_t six[64] = {};   // green
  // The same for lanes that multiply: a channel widened to l becomes
  // ((w · l + bias) · 257) >> 16 with bias = (255 − w) · background + 1,
  // the blend's exact quotient; w and bias for red and blue, then green.
  std::uint16_t wrb = 0, biasRb = 0, wg = 0, biasG = 0;
  std::uint8_t background = 0;
};

OverBackground MakeOverBackground(int layer, std::uint8_t background);

using PlainRunFn = void (*)(std::uint8_t*, const std::uint8_t*, int);
using GreyRunFn = void (*)(std::uint8_t*, const std::uint8_t*, int, const GreyRemap&);
using BlendRunFn = void (*)(std::uint8_t*, const std::uint8_t*, int, const LayerBlend&);
using DivideFn = void (*)(const std::uint16_t*, std::uint16_t*, std::size_t);
// The same on a band row held split (see SplitBand in render.cpp): blue and
// red pairs `br`, green bytes `g`; and n pixels of such a row as canvas bytes.
using SplitBlendFn = void (*)(std::uint8_t* br, std::uint8_t* g, const std::uint8_t*, int, const LayerBlend&);
using SplitOverFn = void (*)(std::uint8_t* br, std::uint8_t* g, const std::uint8_t*, int, const OverBackground&);
using SplitLayFn = void (*)(std::uint8_t* dst, const std::uint8_t* br, const std::uint8_t* g, int);

struct RenderKernels {
  PlainRunFn plain;
  GreyRunFn grey;  // needs GreyRemap::exact, except the portable one
  BlendRunFn blend;
  DivideFn divide;  // the blend's division as the lanes compute it (for the tests): out[i] = in[i] / 255
  // A translucent .eft band, held split: a run blended, a row's first run
  // over the plain background, and a row laid out.
  SplitBlendFn splitBlend;
  SplitOverFn splitOver;
  SplitLayFn splitLay;
};

// The loops of each instruction set; the x86 ones exist on x86 only.
extern const RenderKernels kScalarKernels, kSsse3Kernels, kAvx2Kernels, kAvx512BwKernels, kAvx512Kernels;

void PlainRunScalar(std::uint8_t* dst, const std::uint8_t* src, int n);
void GreyRunScalar(std::uint8_t* dst, const std::uint8_t* src, int n, const GreyRemap& m);
void BlendRunScalar(std::uint8_t* dst, const std::uint8_t* src, int n, const LayerBlend& b);
void SplitBlendRunScalar(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, int n, const LayerBlend& b);
void SplitOverRunScalar(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, int n, const OverBackground& t);
void SplitLayScalar(std::uint8_t* dst, const std::uint8_t* br, const std::uint8_t* g, int n);

}  // namespace vask
