/*
 * Draws a frame of 16-bit pixel runs into a bottom-up image of three bytes a pixel. A run is three
 * little-endian words, x, y and a count, then that many colours; walk decodes and clips them, and
 * its callback picks the colour that put stores. An eft frame holds up to eight length-prefixed
 * layers, taken in order because a translucent one blends with what is already there; other kinds
 * are a single list of runs.
 */
#include "fuzz/reference_render.h"

#include <cstddef>

#include "core/colouring.h"

namespace vask::fuzzing {

namespace {

struct Rgb {
  unsigned r, g, b;
};

// Copies the top bits into the low ones so that full scale reaches 255: red 31 gives 248 | 7 =
// 255, red 16 gives 128 | 4 = 132.
Rgb ExpandReference(unsigned p) {
  const unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

}  // namespace

void ReferenceRender(std::span<const std::uint8_t> frame, int w, int h, const DrawMode& m,
                     std::vector<std::uint8_t>& img) {
  // Rows are padded to a multiple of 4 bytes: w = 5 needs 15 and takes 16.
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
  img.assign(stride * static_cast<std::size_t>(h), m.maskOn ? 0 : (m.blinkPhase == 1 ? 0x80 : 0x20));
  if (m.zeroPadding)
    for (int row = 0; row < h; ++row)
      for (std::size_t k = 3 * static_cast<std::size_t>(w); k < stride; ++k) img[row * stride + k] = 0;
  auto u16 = [&](std::size_t p) { return static_cast<unsigned>(frame[p] | (frame[p + 1] << 8)); };
  auto pixel = [&](int x, int y) {
    return &img[static_cast<std::size_t>(h - 1 - y) * stride + 3 * static_cast<std::size_t>(x)];
  };
  // Calls draw(x, y, value) for every pixel of every run in [begin, end) that lies on the canvas.
  auto walk = [&](std::size_t begin, std::size_t end, auto&& draw) {
    std::size_t p = begin;
    while (p + 6 <= end) {
      const unsigned x = u16(p), y = u16(p + 2), n = u16(p + 4);
      if (p + 6 + 2 * static_cast<std::size_t>(n) > end) return;
      for (unsigned k = 0; k < n; ++k)
        if (x + k < static_cast<unsigned>(w) && y < static_cast<unsigned>(h))
          draw(static_cast<int>(x + k), static_cast<int>(y), u16(p + 6 + 2 * k));
      p += 6 + 2 * static_cast<std::size_t>(n);
    }
  };
  auto put = [&](int x, int y, Rgb c) {
    std::uint8_t* d = pixel(x, y);
    d[0] = static_cast<std::uint8_t>(c.b);
    d[1] = static_cast<std::uint8_t>(c.g);
    d[2] = static_cast<std::uint8_t>(c.r);
  };
  if (m.kind != SpriteKind::eft) {
    walk(0, frame.size(), [&](int x, int y, unsigned v) {
      Rgb c = ExpandReference(v);
      const unsigned r = v >> 11, g = (v >> 5) & 63, b = v & 31;
      if (m.maskOn) {
        c = {255, 255, 255};
      } else if (m.kind == SpriteKind::gra && m.greyScheme != nullptr && r == b && r == g / 2) {
        // Green has one bit more than red and blue, so greens 20 and 21 both match r = b = 10 yet
        // pick different entries.
        const std::uint32_t s = m.greyScheme[g];
        c = {(s >> 16) & 255, (s >> 8) & 255, s & 255};
      }
      put(x, y, c);
    });
    return;
  }
  static const unsigned rb[8] = {0, 24, 49, 74, 99, 132, 156, 198};
  static const unsigned gw[8] = {4, 28, 52, 77, 101, 134, 158, 199};
  std::size_t p = 0;
  for (int layer = 0; layer < 8 && p + 4 <= frame.size(); ++layer) {
    const std::uint64_t words = u16(p) | (static_cast<std::uint64_t>(u16(p + 2)) << 16);
    // 64 bits, since twice a 32-bit word count could wrap.
    const std::uint64_t layerEnd = p + 4 + 2 * words;
    const std::size_t end = layerEnd < frame.size() ? static_cast<std::size_t>(layerEnd) : frame.size();
    walk(p + 4, end, [&](int x, int y, unsigned v) {
      Rgb c = ExpandReference(v);
      if (m.maskOn) {
        c = {rb[layer], gw[layer], rb[layer]};
      } else if (m.translucentOn) {
        const std::uint8_t* d = pixel(x, y);
        // The weights sum to 255, so results fit a byte; d is stored blue first, hence d[2] with
        // c.r.
        c = {((255 - rb[layer]) * d[2] + rb[layer] * c.r) / 255, ((255 - gw[layer]) * d[1] + gw[layer] * c.g) / 255,
             ((255 - rb[layer]) * d[0] + rb[layer] * c.b) / 255};
      }
      put(x, y, c);
    });
    if (layerEnd > frame.size()) break;
    p = end;
  }
}

}  // namespace vask::fuzzing
