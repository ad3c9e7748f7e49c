// The portable loops: what every vector variant must write, byte for byte.
#include "format/grey.h"
#include "format/render_kernels.h"

namespace vask {

// Builds the two views of a scheme: the pointers GreyRunScalar reads, and the per-red-field tables
// the vector loops use instead. The scheme pointer is kept, not copied, so its 64 colours must
// outlive the result.
GreyRemap MakeGreyRemap(const std::uint32_t* scheme) {
  GreyRemap m;
  m.slots = GreySlotMap().data();
  m.scheme = scheme;
  m.exact = true;
  // A grey with red field r has green field 2r or 2r + 1, so slot 2r + 1 or 2r + 2.
  for (unsigned r = 0; r < 32; ++r) {
    const std::uint32_t c = m.scheme[2 * r];
    const std::uint16_t q = PackRgb565(c);
    // One entry can stand for both slots of a pair only if their colours agree, and only if
    // packing loses nothing. A colour with low bits that RGB565 drops fails the round trip and
    // clears exact for the whole scheme.
    if (m.scheme[2 * r + 1] != c || ExpandRgb565(q) != c) m.exact = false;
    m.rgb565[r] = q;
    m.low[r] = static_cast<std::uint8_t>(q);
    m.high[r] = static_cast<std::uint8_t>(q >> 8);
  }
  return m;
}

// The layer indexes the weight tables unchecked, so the caller must pass one they hold.
LayerBlend MakeLayerBlend(int layer) {
  LayerBlend b;
  b.layer = layer;
  b.wrb = kLayerAlphaTable.redBlueWeight[layer];
  b.wg = kLayerAlphaTable.greenWeight[layer];
  for (int c = 0; c < 12; ++c)
    for (int i = 0; i < 16; ++i) {
      // Byte 16c + i is green when it leaves remainder 1 by three. Chunk 1 therefore starts on
      // green (16 % 3 = 1), while chunk 0 starts on blue.
      const std::uint32_t w = (16 * c + i) % 3 == 1 ? b.wg : b.wrb;
      // Two weights per canvas byte make each chunk fill 16 bytes of lo and 16 of hi. For c = 1, i
      // = 9 the pair goes to hi[18] and hi[19].
      std::uint8_t* pair = (i < 8 ? b.lo : b.hi) + 16 * c + 2 * (i % 8);
      pair[0] = static_cast<std::uint8_t>(255 - w);  // times the canvas byte
      pair[1] = static_cast<std::uint8_t>(w);        // times the layer byte
    }
  return b;
}

OverBackground MakeOverBackground(int layer, std::uint8_t background) {
  OverBackground t;
  const std::uint32_t below = background;
  const std::uint32_t wrb = kLayerAlphaTable.redBlueWeight[layer], wg = kLayerAlphaTable.greenWeight[layer];
  for (std::uint32_t i = 0; i < 64; ++i) {
    const std::uint32_t v5 = i & 31;
    // Repeating the top bits below widens a field to the full range: 31 becomes 248 | 7 = 255, and
    // a green 32 becomes 128 | 2 = 130.
    const std::uint32_t l5 = (v5 << 3) | (v5 >> 2), l6 = (i << 2) | (i >> 4);
    t.five[i] = static_cast<std::uint8_t>(BlendByte(below, l5, wrb));
    t.six[i] = static_cast<std::uint8_t>(BlendByte(below, l6, wg));
  }
  t.wrb = static_cast<std::uint16_t>(wrb);
  // The bias fits 16 bits: its largest value is 255 · 255 + 1 = 65026, for weight 0 over
  // background 255.
  t.biasRb = static_cast<std::uint16_t>((255 - wrb) * below + 1);
  t.wg = static_cast<std::uint16_t>(wg);
  t.biasG = static_cast<std::uint16_t>((255 - wg) * below + 1);
  t.background = background;
  return t;
}

void PlainRunScalar(std::uint8_t* dst, const std::uint8_t* src, int n) {
  const std::uint32_t* colour = ExpandTable().colour.data();
  StoreRun(dst, src, n, [colour](std::uint16_t p) { return colour[p]; });
}

void GreyRunScalar(std::uint8_t* dst, const std::uint8_t* src, int n, const GreyRemap& m) {
  const std::uint8_t* slots = m.slots;
  const std::uint32_t* scheme = m.scheme;
  const std::uint32_t* colour = ExpandTable().colour.data();
  StoreRun(dst, src, n, [slots, scheme, colour](std::uint16_t p) {
    const unsigned s = slots[p];
    // Slot 0 marks a pixel that is not a grey, so scheme entries are numbered from 1. Reading the
    // scheme directly keeps this loop right when exact is false.
    return s != 0 ? scheme[s - 1] : colour[p];
  });
}

// The canvas is both input and output, so a pixel drawn twice would be blended twice. Callers must
// not let runs of the same layer overlap by accident.
void BlendRunScalar(std::uint8_t* dst, const std::uint8_t* src, int n, const LayerBlend& b) {
  const std::uint32_t wrb = b.wrb, wg = b.wg;
  const std::uint32_t* colour = ExpandTable().colour.data();
  for (int k = 0; k < n; ++k) {
    const std::uint32_t c = colour[LoadU16Le(src + 2 * k)];
    std::uint8_t* d = dst + 3 * k;
    d[0] = static_cast<std::uint8_t>(BlendByte(d[0], c & 255, wrb));
    d[1] = static_cast<std::uint8_t>(BlendByte(d[1], (c >> 8) & 255, wg));
    d[2] = static_cast<std::uint8_t>(BlendByte(d[2], (c >> 16) & 255, wrb));
  }
}

// The same on a band row held split (SplitBand in render.cpp): blue and red
// byte pairs in br, green bytes in g.
void SplitBlendRunScalar(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, int n, const LayerBlend& b) {
  const std::uint32_t wrb = b.wrb, wg = b.wg;
  const std::uint32_t* colour = ExpandTable().colour.data();
  for (int k = 0; k < n; ++k) {
    const std::uint32_t c = colour[LoadU16Le(src + 2 * k)];
    br[2 * k] = static_cast<std::uint8_t>(BlendByte(br[2 * k], c & 255, wrb));
    g[k] = static_cast<std::uint8_t>(BlendByte(g[k], (c >> 8) & 255, wg));
    br[2 * k + 1] = static_cast<std::uint8_t>(BlendByte(br[2 * k + 1], (c >> 16) & 255, wrb));
  }
}

// Reads nothing from br or g: the old background is already worked into the tables, so the result
// depends on the pixel alone.
void SplitOverRunScalar(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, int n, const OverBackground& t) {
  for (int k = 0; k < n; ++k) {
    const std::uint16_t p = LoadU16Le(src + 2 * k);
    br[2 * k] = t.five[p & 31];
    g[k] = t.six[(p >> 5) & 63];
    br[2 * k + 1] = t.five[p >> 11];
  }
}

void SplitLayScalar(std::uint8_t* dst, const std::uint8_t* br, const std::uint8_t* g, int n) {
  // Rebuilds 0x00RRGGBB from the split bytes. The top byte must stay zero, because StorePixels ORs
  // the next pixel's blue into it.
  StorePixels(dst, n, [br, g](int k) {
    return static_cast<std::uint32_t>(br[2 * k]) | (static_cast<std::uint32_t>(g[k]) << 8) |
           (static_cast<std::uint32_t>(br[2 * k + 1]) << 16);
  });
}

namespace {
void DivideScalar(const std::uint16_t* in, std::uint16_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint16_t>(Div255(in[i]));
}
}  // namespace

const RenderKernels kScalarKernels = {PlainRunScalar,      GreyRunScalar,      BlendRunScalar, DivideScalar,
                                      SplitBlendRunScalar, SplitOverRunScalar, SplitLayScalar};

}  // namespace vask
