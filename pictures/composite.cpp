/*
 * Turns canvas pixels, stored bottom row first as blue, green, red, into picture rows from the top
 * in RGB or RGBA. PictureRows chooses the way: plain rows without alpha, CompositeEft for
 * translucent effect layers, or FrameCoverage for an on-or-off alpha that CanvasRows then joins to
 * the colours. SingleLayerFrame stands beside this and rebuilds a frame with one layer left in it.
 */
#include "pictures/composite.h"

#include <algorithm>
#include <memory>

#include "format/blend.h"
#include "format/bytes.h"
#include "format/records.h"
#include "format/rgb565.h"

namespace vask::pictures {

namespace {

// Widened before multiplying, so a large canvas does not overflow int.
std::size_t Pixels(const CanvasGeometry& g) {
  return static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height);
}

// Canvas offset of image line y (counted from the top).
std::size_t RowOffset(const CanvasGeometry& g, int y) {
  return static_cast<std::size_t>(g.height - 1 - y) * static_cast<std::size_t>(g.rowStride);
}

}  // namespace

// An empty alpha asks for three channels, any other for four. The size of rows is set even when
// the inputs are too short, but then no pixel is written.
void CanvasRows(std::span<const std::uint8_t> pixels, const CanvasGeometry& g, std::span<const std::uint8_t> alpha,
                std::vector<std::uint8_t>& rows) {
  const bool withAlpha = !alpha.empty();
  const std::size_t channels = withAlpha ? 4 : 3;
  rows.resize(Pixels(g) * channels);
  if (pixels.size() < static_cast<std::size_t>(g.imageBytes) || (withAlpha && alpha.size() < Pixels(g))) return;
  std::uint8_t* out = rows.data();
  for (int y = 0; y < g.height; ++y) {
    const std::uint8_t* src = pixels.data() + RowOffset(g, y);
    const auto w = static_cast<std::size_t>(g.width);
    // One loop for each shape, each without a branch inside.
    if (withAlpha) {
      // Alpha is already ordered from the top, so it takes y directly while the canvas row is
      // flipped.
      const std::uint8_t* a = alpha.data() + static_cast<std::size_t>(y) * w;
      for (std::size_t x = 0; x < w; ++x) {
        out[4 * x] = src[3 * x + 2];
        out[4 * x + 1] = src[3 * x + 1];
        out[4 * x + 2] = src[3 * x];
        out[4 * x + 3] = a[x];
      }
      out += 4 * w;
    } else {
      for (std::size_t x = 0; x < w; ++x) {
        out[3 * x] = src[3 * x + 2];
        out[3 * x + 1] = src[3 * x + 1];
        out[3 * x + 2] = src[3 * x];
      }
      out += 3 * w;
    }
  }
}

// Draws the frame as a mask and reads back which pixels it touched, so each alpha is either 0 or
// 255.
void FrameCoverage(std::span<const std::uint8_t> frame, const CanvasGeometry& g, SpriteKind kind,
                   std::vector<std::uint8_t>& alpha) {
  // DrawFrame redraws every pixel and each alpha is written below: neither
  // needs clearing first.
  const auto maskBytes = static_cast<std::size_t>(g.imageBytes);
  const std::unique_ptr<std::uint8_t[]> mask(new std::uint8_t[maskBytes]);
  DrawMode mode;
  mode.kind = kind;
  mode.maskOn = true;  // black background; white runs, or a layer's non-black mask colour
  DrawFrame(std::span(mask.get(), maskBytes), g, frame, mode);
  alpha.resize(Pixels(g));
  for (int y = 0; y < g.height; ++y) {
    const std::uint8_t* src = mask.get() + RowOffset(g, y);
    std::uint8_t* a = alpha.data() + static_cast<std::size_t>(y) * g.width;
    // Any channel that is not 0 counts, since a layer's mask colour may use just one of them.
    for (int x = 0; x < g.width; ++x, src += 3) a[x] = (src[0] | src[1] | src[2]) != 0 ? 255 : 0;
  }
}

// Blends the layers in order onto transparent black, colour and alpha in separate buffers, then
// divides the alpha back out to get straight colours.
void CompositeEft(std::span<const std::uint8_t> frame, const CanvasGeometry& g,
                  std::span<const std::uint8_t> canvasPixels, std::vector<std::uint8_t>& rgba) {
  const std::size_t n = Pixels(g);
  std::vector<std::uint32_t> premultiplied(n, 0);
  std::vector<std::uint8_t> alpha(n, 0);
  const EftLayers layers = CutEftLayers(frame);
  for (int l = 0; l < layers.count; ++l) {
    const std::uint32_t wg = kLayerAlphaTable.greenWeight[l];
    for (RunCursor c(frame, layers.layer[l].begin, layers.layer[l].end, g.width, g.height); !c.done(); c.Next()) {
      const std::size_t row = static_cast<std::size_t>(c.y()) * g.width + c.x();
      for (int k = 0; k < c.n(); ++k) {
        const std::size_t i = row + k;
        premultiplied[i] = BlendLayerPixel(premultiplied[i], ExpandRgb565(LoadU16Le(c.src() + 2 * k)), l);
        // Moves alpha toward 255 by the layer's green weight, the one weight that serves for the
        // whole pixel.
        alpha[i] = static_cast<std::uint8_t>(BlendByte(alpha[i], 255, wg));
      }
    }
  }
  rgba.resize(n * 4);
  const bool haveCanvas = canvasPixels.size() >= static_cast<std::size_t>(g.imageBytes);
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * g.width + x;
      std::uint8_t* out = rgba.data() + 4 * i;
      const std::uint32_t a = alpha[i];
      out[3] = static_cast<std::uint8_t>(a);
      // No alpha to divide by: the pixel stays transparent and takes the canvas's colour, or black
      // when the canvas is too short.
      if (a == 0) {
        const std::uint8_t* bg = haveCanvas ? canvasPixels.data() + RowOffset(g, y) + 3 * x : nullptr;
        out[0] = bg ? bg[2] : 0;
        out[1] = bg ? bg[1] : 0;
        out[2] = bg ? bg[0] : 0;
        continue;
      }
      const std::uint32_t p = premultiplied[i];
      auto straight = [a](std::uint32_t c) {
        // Rounded division: 64 at alpha 128 becomes 128. A channel can come out above its alpha,
        // as 130 at 128 would give 259, so the result is capped at 255.
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
      };
      out[0] = straight((p >> 16) & 255);
      out[1] = straight((p >> 8) & 255);
      out[2] = straight(p & 255);
    }
  }
}

// Keeps a slot for each of the kEftLayers layers, a 32-bit word count and then its words, so the
// chosen layer stays at its own position. A layer the frame does not have gives a frame of empty
// slots.
std::vector<std::uint8_t> SingleLayerFrame(std::span<const std::uint8_t> frame, int layer) {
  std::span<const std::uint8_t> body;
  const EftLayers layers = CutEftLayers(frame);
  if (layer >= 0 && layer < layers.count)
    body = frame.subspan(layers.layer[layer].begin, layers.layer[layer].end - layers.layer[layer].begin);
  // Counts are in 16-bit words; an odd last byte is dropped.
  const std::size_t words = body.size() / 2;
  std::vector<std::uint8_t> out(4 * kEftLayers + 2 * words, 0);
  std::size_t p = 0;
  for (int i = 0; i < kEftLayers; ++i) {
    if (i == layer) {
      StoreU32(out, p, static_cast<std::uint32_t>(words));
      std::copy_n(body.begin(), 2 * words, out.begin() + static_cast<std::ptrdiff_t>(p + 4));
      p += 4 + 2 * words;
    } else {
      // The buffer starts as zeros, so stepping over the count leaves an empty layer.
      p += 4;
    }
  }
  return out;
}

// Gives three channels without alpha and four with it, whichever way the alpha is found.
void PictureRows(std::span<const std::uint8_t> canvasPixels, const CanvasGeometry& g,
                 std::span<const std::uint8_t> frame, const DrawMode& mode, bool alpha,
                 std::vector<std::uint8_t>& rows) {
  if (!alpha) {
    CanvasRows(canvasPixels, g, {}, rows);
    return;
  }
  // Here alpha has values between 0 and 255, which a mask cannot express; other drawings go
  // through the coverage below.
  if (mode.kind == SpriteKind::eft && mode.translucentOn && !mode.maskOn) {
    CompositeEft(frame, g, canvasPixels, rows);
    return;
  }
  std::vector<std::uint8_t> coverage;
  FrameCoverage(frame, g, mode.kind, coverage);
  CanvasRows(canvasPixels, g, coverage, rows);
}

}  // namespace vask::pictures
