#include "core/render.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include "core/colouring.h"
#include "core/parts.h"
#include "core/render_kernels.h"
#include "format/bytes.h"
#include "format/rgb565.h"

#if defined(__x86_64__) || defined(__i386__)
#define VASK_RENDER_X86 1
#include <immintrin.h>
#define VASK_TARGET(isa) __attribute__((target(isa)))
#endif

namespace vask {

namespace {

// ---------------------------------------------------------------------------
// Portable pieces. Every vector variant below must write exactly what these
// write; they are also what the vector loops fall back to for short tails.


// The three tables summed once for every RGB565 value: one load per pixel
// in the portable loops instead of three.
struct ExpandAll {
  std::array<std::uint32_t, 65536> colour{};
  ExpandAll() {
    for (unsigned p = 0; p < 65536; ++p) colour[p] = ExpandRgb565(static_cast<std::uint16_t>(p));
  }
};
const ExpandAll& ExpandTable() {
  static const ExpandAll table;
  return table;
}

inline std::uint32_t Expand(std::uint16_t p) { return ExpandRgb565(p); }

// Exact x / 255 for every x in 0 … 255 × 255 (checked exhaustively in the tests).
inline std::uint32_t Div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

inline std::uint16_t LoadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline void Store3(std::uint8_t* dst, std::uint32_t c) {
  dst[0] = static_cast<std::uint8_t>(c);
  dst[1] = static_cast<std::uint8_t>(c >> 8);
  dst[2] = static_cast<std::uint8_t>(c >> 16);
}

// Stores a run of opaque colours: every pixel but the last with one 4-byte
// store (its fourth byte is overwritten by the next pixel), the last with
// three, so the pixel behind the run keeps its bytes.
template <typename ColourOf>
inline void StoreRun(std::uint8_t* dst, const std::uint8_t* src, int n, ColourOf colourOf) {
  int k = 0;
  // Four pixels are twelve bytes: three 4-byte stores.
  for (; k + 4 <= n; k += 4) {
    const std::uint32_t c0 = colourOf(LoadU16(src + 2 * k));
    const std::uint32_t c1 = colourOf(LoadU16(src + 2 * k + 2));
    const std::uint32_t c2 = colourOf(LoadU16(src + 2 * k + 4));
    const std::uint32_t c3 = colourOf(LoadU16(src + 2 * k + 6));
    const std::uint32_t w0 = c0 | (c1 << 24);
    const std::uint32_t w1 = (c1 >> 8) | (c2 << 16);
    const std::uint32_t w2 = (c2 >> 16) | (c3 << 8);
    std::memcpy(dst + 3 * k, &w0, 4);
    std::memcpy(dst + 3 * k + 4, &w1, 4);
    std::memcpy(dst + 3 * k + 8, &w2, 4);
  }
  for (; k < n; ++k) Store3(dst + 3 * k, colourOf(LoadU16(src + 2 * k)));
}

constexpr std::uint8_t kRedBlueWeight[kEftLayers] = {0, 24, 49, 74, 99, 132, 156, 198};
constexpr std::uint8_t kGreenWeight[kEftLayers] = {4, 28, 52, 77, 101, 134, 158, 199};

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

GreyRemap MakeGreyRemap(int colouringIndex) {
  GreyRemap m;
  m.slots = GreySlotMap().data();
  m.scheme = kSchemeTable.data() + kGreySlots * (colouringIndex - 1);
  m.exact = true;
  // A grey with red field r has green field 2r or 2r + 1, so slot 2r + 1 or 2r + 2.
  for (unsigned r = 0; r < 32; ++r) {
    const std::uint32_t c = m.scheme[2 * r];
    const std::uint16_t q = PackRgb565(c);
    if (m.scheme[2 * r + 1] != c || Expand(q) != c) m.exact = false;
    m.rgb565[r] = q;
    m.low[r] = static_cast<std::uint8_t>(q);
    m.high[r] = static_cast<std::uint8_t>(q >> 8);
  }
  return m;
}

// A layer's weights for the vector blend. The vector loops take canvas and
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

LayerBlend MakeLayerBlend(int layer) {
  LayerBlend b;
  b.layer = layer;
  b.wrb = kRedBlueWeight[layer];
  b.wg = kGreenWeight[layer];
  for (int c = 0; c < 12; ++c)
    for (int i = 0; i < 16; ++i) {
      const std::uint32_t w = (16 * c + i) % 3 == 1 ? b.wg : b.wrb;
      std::uint8_t* pair = (i < 8 ? b.lo : b.hi) + 16 * c + 2 * (i % 8);
      pair[0] = static_cast<std::uint8_t>(255 - w);  // times the canvas byte
      pair[1] = static_cast<std::uint8_t>(w);        // times the layer byte
    }
  return b;
}

// What a layer's pixel becomes over a canvas that still holds only the
// background byte, by field value: the blend with a constant below is a
// lookup, as cheap as drawing the pixel plainly.
struct OverBackground {
  alignas(64) std::uint8_t five[64] = {};  // blue and red, by the low five bits (the sixth ignored)
  alignas(64) std::uint8_t six[64] = {};   // green
};

OverBackground MakeOverBackground(int layer, std::uint8_t background) {
  OverBackground t;
  const std::uint32_t below = background;
  for (std::uint32_t i = 0; i < 64; ++i) {
    const std::uint32_t v5 = i & 31;
    const std::uint32_t l5 = (v5 << 3) | (v5 >> 2), l6 = (i << 2) | (i >> 4);
    t.five[i] = static_cast<std::uint8_t>(Div255((255 - kRedBlueWeight[layer]) * below + kRedBlueWeight[layer] * l5));
    t.six[i] = static_cast<std::uint8_t>(Div255((255 - kGreenWeight[layer]) * below + kGreenWeight[layer] * l6));
  }
  return t;
}

void OverRunScalar(std::uint8_t* dst, const std::uint8_t* src, int n, const OverBackground& t) {
  StoreRun(dst, src, n, [&t](std::uint16_t p) {
    return static_cast<std::uint32_t>(t.five[p & 31]) | (static_cast<std::uint32_t>(t.six[(p >> 5) & 63]) << 8) |
           (static_cast<std::uint32_t>(t.five[p >> 11]) << 16);
  });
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
    return s != 0 ? scheme[s - 1] : colour[p];
  });
}

void BlendRunScalar(std::uint8_t* dst, const std::uint8_t* src, int n, const LayerBlend& b) {
  const std::uint32_t wrb = b.wrb, wg = b.wg;
  const std::uint32_t* colour = ExpandTable().colour.data();
  for (int k = 0; k < n; ++k) {
    const std::uint32_t c = colour[LoadU16(src + 2 * k)];
    std::uint8_t* d = dst + 3 * k;
    d[0] = static_cast<std::uint8_t>(Div255((255 - wrb) * d[0] + wrb * (c & 255)));
    d[1] = static_cast<std::uint8_t>(Div255((255 - wg) * d[1] + wg * ((c >> 8) & 255)));
    d[2] = static_cast<std::uint8_t>(Div255((255 - wrb) * d[2] + wrb * ((c >> 16) & 255)));
  }
}

void DivideScalar(const std::uint16_t* in, std::uint16_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint16_t>(Div255(in[i]));
}

using PlainRunFn = void (*)(std::uint8_t*, const std::uint8_t*, int);
using GreyRunFn = void (*)(std::uint8_t*, const std::uint8_t*, int, const GreyRemap&);
using BlendRunFn = void (*)(std::uint8_t*, const std::uint8_t*, int, const LayerBlend&);
using DivideFn = void (*)(const std::uint16_t*, std::uint16_t*, std::size_t);
using OverRunFn = void (*)(std::uint8_t*, const std::uint8_t*, int, const OverBackground&);

struct Kernels {
  PlainRunFn plain;
  GreyRunFn grey;  // needs GreyRemap::exact, except the portable one
  BlendRunFn blend;
  DivideFn divide;
  OverRunFn over;  // a translucent run over the plain background; null: blend it
};

constexpr Kernels kScalarKernels = {PlainRunScalar, GreyRunScalar, BlendRunScalar, DivideScalar, OverRunScalar};

#ifdef VASK_RENDER_X86
// ---------------------------------------------------------------------------
// x86 vector loops. Pixels are widened in 16-bit lanes by multiplying the
// masked field into the high half: (v << 3) | (v >> 2) is v · 33 / 4 and
// (v << 2) | (v >> 4) is v · 65 / 16, both exact for 5- and 6-bit v. Blue
// and green then share a lane (blue low byte, green high byte), red has one
// of its own, and byte shuffles lay 8 pixels out as 24 canvas bytes.

constexpr short Lane(unsigned v) { return static_cast<short>(v > 32767 ? static_cast<int>(v) - 65536 : static_cast<int>(v)); }

// Shuffle controls, per 16-byte lane: from the blue-green lanes and from the
// red lanes. "P" and "Q" take the 24 bytes of a lane's 8 pixels as
// P = bytes 0-15, Q = bytes 16-23 (first lane) and P = bytes 0-7 in its
// upper half, Q = bytes 8-23 (second lane), so that two 16-pixel halves
// meet in one 32-byte and one 16-byte store.
struct ShuffleControls {
  alignas(32) std::uint8_t pBg[32], pR[32], qBg[32], qR[32];
};

constexpr void Route(std::uint8_t* bg, std::uint8_t* r, int t, int o) {
  if (o < 0) {
    bg[t] = 0x80, r[t] = 0x80;
    return;
  }
  const int j = o / 3, c = o % 3;
  bg[t] = c == 2 ? 0x80 : static_cast<std::uint8_t>(2 * j + c);
  r[t] = c == 2 ? static_cast<std::uint8_t>(2 * j) : 0x80;
}

constexpr ShuffleControls MakeShuffleControls() {
  ShuffleControls s{};
  for (int t = 0; t < 16; ++t) {
    Route(s.pBg, s.pR, t, t);
    Route(s.qBg, s.qR, t, t < 8 ? 16 + t : -1);
    Route(s.pBg, s.pR, 16 + t, t < 8 ? -1 : t - 8);
    Route(s.qBg, s.qR, 16 + t, 8 + t);
  }
  return s;
}
constexpr ShuffleControls kShuffle = MakeShuffleControls();

// ---- SSSE3: 8 pixels a step ----

VASK_TARGET("ssse3") inline void Widen128(__m128i p, __m128i& bg, __m128i& r) {
  const __m128i b8 = _mm_mulhi_epu16(_mm_slli_epi16(p, 11), _mm_set1_epi16(264));
  const __m128i g8 = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(0x07E0)), _mm_set1_epi16(8320));
  r = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(Lane(0xF800))), _mm_set1_epi16(264));
  bg = _mm_or_si128(b8, _mm_slli_epi16(g8, 8));
}

// The 24 canvas bytes of 8 pixels: bytes 0-15 in `lo`, 16-23 in the low half of `hi`.
VASK_TARGET("ssse3") inline void Lay128(__m128i p, __m128i& lo, __m128i& hi) {
  __m128i bg, r;
  Widen128(p, bg, r);
  const auto* s = &kShuffle;
  lo = _mm_or_si128(_mm_shuffle_epi8(bg, _mm_load_si128(reinterpret_cast<const __m128i*>(s->pBg))),
                    _mm_shuffle_epi8(r, _mm_load_si128(reinterpret_cast<const __m128i*>(s->pR))));
  hi = _mm_or_si128(_mm_shuffle_epi8(bg, _mm_load_si128(reinterpret_cast<const __m128i*>(s->qBg))),
                    _mm_shuffle_epi8(r, _mm_load_si128(reinterpret_cast<const __m128i*>(s->qR))));
}

VASK_TARGET("ssse3") inline __m128i Load128(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
VASK_TARGET("ssse3") inline void Store128(std::uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

VASK_TARGET("ssse3") inline void Plain8Ssse3(std::uint8_t* dst, const std::uint8_t* src) {
  __m128i lo, hi;
  Lay128(Load128(src), lo, hi);
  Store128(dst, lo);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), hi);
}

// Runs of 8 or more end with a step that overlaps the one before it: it
// writes the same bytes again, and never one behind the run.
VASK_TARGET("ssse3") void PlainRunSsse3(std::uint8_t* dst, const std::uint8_t* src, int n) {
  if (n < 8) return PlainRunScalar(dst, src, n);
  int k = 0;
  for (; k + 8 <= n; k += 8) Plain8Ssse3(dst + 3 * k, src + 2 * k);
  if (k < n) Plain8Ssse3(dst + 3 * (n - 8), src + 2 * (n - 8));
}

// Greys replaced by the scheme's RGB565 value, 8 pixels.
VASK_TARGET("ssse3") inline __m128i Recolour128(__m128i p, const GreyRemap& m) {
  const __m128i r5 = _mm_srli_epi16(p, 11);
  const __m128i grey = _mm_cmpeq_epi16(_mm_and_si128(p, _mm_set1_epi16(Lane(0xFFDF))), _mm_mullo_epi16(r5, _mm_set1_epi16(0x0841)));
  const __m128i idx = _mm_mullo_epi16(r5, _mm_set1_epi16(0x0101));
  // Index bytes 0-15 pick from the first table half, 16-31 from the second;
  // a set top bit makes the shuffle give 0.
  const __m128i first = _mm_add_epi8(idx, _mm_set1_epi8(0x70));
  const __m128i second = _mm_sub_epi8(idx, _mm_set1_epi8(0x10));
  const __m128i low = _mm_or_si128(_mm_shuffle_epi8(Load128(m.low), first), _mm_shuffle_epi8(Load128(m.low + 16), second));
  const __m128i high =
      _mm_or_si128(_mm_shuffle_epi8(Load128(m.high), first), _mm_shuffle_epi8(Load128(m.high + 16), second));
  const __m128i q = _mm_or_si128(_mm_and_si128(low, _mm_set1_epi16(0x00FF)), _mm_andnot_si128(_mm_set1_epi16(0x00FF), high));
  return _mm_or_si128(_mm_and_si128(grey, q), _mm_andnot_si128(grey, p));
}

VASK_TARGET("ssse3") inline void Grey8Ssse3(std::uint8_t* dst, const std::uint8_t* src, const GreyRemap& m) {
  __m128i lo, hi;
  Lay128(Recolour128(Load128(src), m), lo, hi);
  Store128(dst, lo);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), hi);
}

VASK_TARGET("ssse3") void GreyRunSsse3(std::uint8_t* dst, const std::uint8_t* src, int n, const GreyRemap& m) {
  if (n < 8) return GreyRunScalar(dst, src, n, m);
  int k = 0;
  for (; k + 8 <= n; k += 8) Grey8Ssse3(dst + 3 * k, src + 2 * k, m);
  if (k < n) Grey8Ssse3(dst + 3 * (n - 8), src + 2 * (n - 8), m);
}

// The blend's quotient x / 255 from m = x − 255 · 128 as the multiply-add
// leaves it: x lies in [0, 65025], where x / 255 = ((x + 1) · 257) >> 16.
constexpr short kQuotientBias = 255 * 128 + 1;
constexpr short kQuotientFactor = 257;
constexpr short kSignedOffset = 255 * 128;

// The division as a vector loop does it, for the tests: `in` in blocks of
// kLanes, each copied into an aligned, zero-padded array that `block`
// divides in place.
template <std::size_t kLanes>
void DivideInBlocks(const std::uint16_t* in, std::uint16_t* out, std::size_t n, void (*block)(std::uint16_t*)) {
  for (std::size_t i = 0; i < n; i += kLanes) {
    alignas(64) std::uint16_t a[kLanes] = {};
    const std::size_t k = std::min(kLanes, n - i);
    std::copy(in + i, in + i + k, a);
    block(a);
    std::copy(a, a + k, out + i);
  }
}

VASK_TARGET("ssse3") inline __m128i Quotient8(__m128i m) {
  return _mm_mulhi_epu16(_mm_add_epi16(m, _mm_set1_epi16(kQuotientBias)), _mm_set1_epi16(kQuotientFactor));
}

// Blends one 16-byte chunk of pattern c: `below` canvas bytes, `layer`
// colour bytes. The quotients (0 … 255) pack without saturating.
VASK_TARGET("ssse3") inline __m128i BlendChunk128(__m128i below, __m128i layer, const LayerBlend& b, int c) {
  const __m128i flip = _mm_set1_epi8(-128);
  const __m128i lo = _mm_xor_si128(_mm_unpacklo_epi8(below, layer), flip);
  const __m128i hi = _mm_xor_si128(_mm_unpackhi_epi8(below, layer), flip);
  return _mm_packus_epi16(Quotient8(_mm_maddubs_epi16(Load128(b.lo + 16 * c), lo)),
                          Quotient8(_mm_maddubs_epi16(Load128(b.hi + 16 * c), hi)));
}

VASK_TARGET("ssse3") void BlendRunSsse3(std::uint8_t* dst, const std::uint8_t* src, int n, const LayerBlend& b) {
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint8_t* d = dst + 3 * k;
    __m128i lo, hi;
    Lay128(Load128(src + 2 * k), lo, hi);
    Store128(d, BlendChunk128(Load128(d), lo, b, 0));
    // Bytes 16-23 have the pattern of a chunk at 16; only their low half is used.
    const __m128i below = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + 16));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), BlendChunk128(below, hi, b, 1));
  }
  if (k < n) BlendRunScalar(dst + 3 * k, src + 2 * k, n - k, b);
}

VASK_TARGET("ssse3") void Divide8Ssse3(std::uint16_t* a) {
  const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
  _mm_store_si128(reinterpret_cast<__m128i*>(a), Quotient8(_mm_sub_epi16(x, _mm_set1_epi16(kSignedOffset))));
}

void DivideSsse3(const std::uint16_t* in, std::uint16_t* out, std::size_t n) { DivideInBlocks<8>(in, out, n, Divide8Ssse3); }

constexpr Kernels kSsse3Kernels = {PlainRunSsse3, GreyRunSsse3, BlendRunSsse3, DivideSsse3, nullptr};

// ---- AVX2: 16 pixels a step, the two 8-pixel halves in the two lanes ----

VASK_TARGET("avx2") inline __m256i Load256(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
VASK_TARGET("avx2") inline __m256i Load256(const std::uint8_t* lane0, const std::uint8_t* lane1) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lane0))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane1)), 1);
}

// The 48 canvas bytes of 16 pixels: bytes 0-31 in `lo`, 32-47 in `hi`.
VASK_TARGET("avx2") inline void Lay256(__m256i p, __m256i& lo, __m128i& hi) {
  const __m256i b8 = _mm256_mulhi_epu16(_mm256_slli_epi16(p, 11), _mm256_set1_epi16(264));
  const __m256i g8 = _mm256_mulhi_epu16(_mm256_and_si256(p, _mm256_set1_epi16(0x07E0)), _mm256_set1_epi16(8320));
  const __m256i r = _mm256_mulhi_epu16(_mm256_and_si256(p, _mm256_set1_epi16(Lane(0xF800))), _mm256_set1_epi16(264));
  const __m256i bg = _mm256_or_si256(b8, _mm256_slli_epi16(g8, 8));
  const auto* s = &kShuffle;
  const __m256i pv = _mm256_or_si256(_mm256_shuffle_epi8(bg, Load256(s->pBg)), _mm256_shuffle_epi8(r, Load256(s->pR)));
  const __m256i qv = _mm256_or_si256(_mm256_shuffle_epi8(bg, Load256(s->qBg)), _mm256_shuffle_epi8(r, Load256(s->qR)));
  lo = _mm256_or_si256(pv, _mm256_permute2x128_si256(qv, qv, 0x08));
  hi = _mm256_extracti128_si256(qv, 1);
}

VASK_TARGET("avx2") inline void Store256(std::uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

VASK_TARGET("avx2") inline void Plain16Avx2(std::uint8_t* dst, const std::uint8_t* src) {
  __m256i lo;
  __m128i hi;
  Lay256(Load256(src), lo, hi);
  Store256(dst, lo);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), hi);
}

VASK_TARGET("avx2") void PlainRunAvx2(std::uint8_t* dst, const std::uint8_t* src, int n) {
  if (n < 16) return PlainRunSsse3(dst, src, n);
  int k = 0;
  for (; k + 16 <= n; k += 16) Plain16Avx2(dst + 3 * k, src + 2 * k);
  if (k < n) Plain16Avx2(dst + 3 * (n - 16), src + 2 * (n - 16));
}

VASK_TARGET("avx2") inline __m256i Recolour256(__m256i p, __m256i low0, __m256i low1, __m256i high0, __m256i high1) {
  const __m256i r5 = _mm256_srli_epi16(p, 11);
  const __m256i grey =
      _mm256_cmpeq_epi16(_mm256_and_si256(p, _mm256_set1_epi16(Lane(0xFFDF))), _mm256_mullo_epi16(r5, _mm256_set1_epi16(0x0841)));
  const __m256i idx = _mm256_mullo_epi16(r5, _mm256_set1_epi16(0x0101));
  const __m256i first = _mm256_add_epi8(idx, _mm256_set1_epi8(0x70));
  const __m256i second = _mm256_sub_epi8(idx, _mm256_set1_epi8(0x10));
  const __m256i low = _mm256_or_si256(_mm256_shuffle_epi8(low0, first), _mm256_shuffle_epi8(low1, second));
  const __m256i high = _mm256_or_si256(_mm256_shuffle_epi8(high0, first), _mm256_shuffle_epi8(high1, second));
  const __m256i q = _mm256_blendv_epi8(low, high, _mm256_set1_epi16(Lane(0xFF00)));
  return _mm256_blendv_epi8(p, q, grey);
}

VASK_TARGET("avx2") inline void Grey16Avx2(std::uint8_t* dst, const std::uint8_t* src, __m256i low0, __m256i low1,
                                           __m256i high0, __m256i high1) {
  __m256i lo;
  __m128i hi;
  Lay256(Recolour256(Load256(src), low0, low1, high0, high1), lo, hi);
  Store256(dst, lo);
  Store128(dst + 32, hi);
}

VASK_TARGET("avx2") void GreyRunAvx2(std::uint8_t* dst, const std::uint8_t* src, int n, const GreyRemap& m) {
  if (n < 16) return GreyRunSsse3(dst, src, n, m);
  const __m256i low0 = Load256(m.low, m.low), low1 = Load256(m.low + 16, m.low + 16);
  const __m256i high0 = Load256(m.high, m.high), high1 = Load256(m.high + 16, m.high + 16);
  int k = 0;
  for (; k + 16 <= n; k += 16) Grey16Avx2(dst + 3 * k, src + 2 * k, low0, low1, high0, high1);
  if (k < n) Grey16Avx2(dst + 3 * (n - 16), src + 2 * (n - 16), low0, low1, high0, high1);
}

VASK_TARGET("avx2") inline __m256i Quotient16(__m256i m) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(m, _mm256_set1_epi16(kQuotientBias)), _mm256_set1_epi16(kQuotientFactor));
}

// 32 canvas bytes blended with 32 layer bytes as BlendChunk128 does; wlo and
// whi hold the weight pairs of their two 16-byte chunks. With kFlipped the
// layer bytes come as l − 128 already.
template <bool kFlipped>
VASK_TARGET("avx2") inline __m256i Blend32(__m256i below, __m256i layer, __m256i wlo, __m256i whi) {
  const __m256i flip = _mm256_set1_epi8(-128);
  __m256i lo, hi;
  if constexpr (kFlipped) {
    const __m256i b = _mm256_xor_si256(below, flip);
    lo = _mm256_unpacklo_epi8(b, layer);
    hi = _mm256_unpackhi_epi8(b, layer);
  } else {
    lo = _mm256_xor_si256(_mm256_unpacklo_epi8(below, layer), flip);
    hi = _mm256_xor_si256(_mm256_unpackhi_epi8(below, layer), flip);
  }
  return _mm256_packus_epi16(Quotient16(_mm256_maddubs_epi16(wlo, lo)), Quotient16(_mm256_maddubs_epi16(whi, hi)));
}

VASK_TARGET("avx2") void BlendRunAvx2(std::uint8_t* dst, const std::uint8_t* src, int n, const LayerBlend& b) {
  // Chunks 0 and 1 of each 48 bytes in the two lanes of one register, chunk 2 on its own.
  const __m256i wlo = Load256(b.lo), whi = Load256(b.hi);
  int k = 0;
  for (; k + 16 <= n; k += 16) {
    std::uint8_t* d = dst + 3 * k;
    __m256i layer;
    __m128i layerTail;
    Lay256(Load256(src + 2 * k), layer, layerTail);
    Store256(d, Blend32<false>(Load256(d), layer, wlo, whi));
    Store128(d + 32, BlendChunk128(Load128(d + 32), layerTail, b, 2));
  }
  if (k < n) BlendRunSsse3(dst + 3 * k, src + 2 * k, n - k, b);
}

VASK_TARGET("avx2") void Divide16Avx2(std::uint16_t* a) {
  const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
  _mm256_store_si256(reinterpret_cast<__m256i*>(a), Quotient16(_mm256_sub_epi16(x, _mm256_set1_epi16(kSignedOffset))));
}

void DivideAvx2(const std::uint16_t* in, std::uint16_t* out, std::size_t n) { DivideInBlocks<16>(in, out, n, Divide16Avx2); }

constexpr Kernels kAvx2Kernels = {PlainRunAvx2, GreyRunAvx2, BlendRunAvx2, DivideAvx2, nullptr};

// ---- AVX-512 (BW, VL, VBMI): 32 pixels a step. Byte permutes do the
// widening by table (no multiplies), lay the pixels out as 96 canvas bytes,
// and the grey replacement is one word permute. The blend interleaves
// canvas and layer bytes as the narrower loops do.

#define VASK_AVX512 VASK_TARGET("avx512f,avx512bw,avx512vl,avx512vbmi")

// GCC 12's own AVX-512 headers pass an "undefined" register to some
// permutes and casts and then warn about it where they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

struct PermuteControls {
  // Canvas bytes 0-63 and 64-95 from (blue-red, green) as Widen512 leaves them.
  alignas(64) std::uint8_t first[64], second[64];
  alignas(64) std::uint8_t widen5[64], widen6[64];  // by the low 5 and 6 bits of an index byte
  alignas(64) std::uint8_t flipped5[64], flipped6[64];  // the same less 128, for the blend
};

constexpr std::uint8_t PermuteSource(int o) {
  const int j = o / 3, c = o % 3;
  return static_cast<std::uint8_t>(c == 0 ? 2 * j : c == 2 ? 2 * j + 1 : 64 + 2 * j);
}

constexpr PermuteControls MakePermuteControls() {
  PermuteControls s{};
  for (int t = 0; t < 64; ++t) {
    s.first[t] = PermuteSource(t);
    s.second[t] = t < 32 ? PermuteSource(64 + t) : 0;
    s.widen5[t] = static_cast<std::uint8_t>(((t & 31) << 3) | ((t & 31) >> 2));
    s.widen6[t] = static_cast<std::uint8_t>((t << 2) | (t >> 4));
    s.flipped5[t] = static_cast<std::uint8_t>(s.widen5[t] ^ 0x80);
    s.flipped6[t] = static_cast<std::uint8_t>(s.widen6[t] ^ 0x80);
  }
  return s;
}
constexpr PermuteControls kPermute = MakePermuteControls();

VASK_AVX512 inline __m512i Load512(const void* p) { return _mm512_loadu_si512(p); }

// 32 pixels widened by two table lookups: blue in the low and red in the
// high byte of each 16-bit lane of `br` (one index vector holds the low
// byte as it is, whose sixth bit the 5-bit table ignores, and the red
// field shifted down into the high byte), green in the low byte of `g`
// (bits 5-10 shifted down). The tables say what each field value becomes:
// its widening, the same less 128 for the blend, or its blend over the
// background.
VASK_AVX512 inline void Widen512(__m512i p, __m512i& br, __m512i& g, const std::uint8_t* five, const std::uint8_t* six) {
  const __m512i w5 = Load512(five), w6 = Load512(six);
  // low byte from p, high byte from p >> 3
  const __m512i index = _mm512_ternarylogic_epi32(p, _mm512_srli_epi16(p, 3), _mm512_set1_epi16(0x00FF), 0xE4);
  br = _mm512_permutexvar_epi8(index, w5);
  g = _mm512_permutexvar_epi8(_mm512_srli_epi16(p, 5), w6);
}

// The 96 canvas bytes of 32 pixels: bytes 0-63 in `lo`, 64-95 in the low
// half of `hi`.
VASK_AVX512 inline void Lay512(__m512i p, __m512i& lo, __m512i& hi, const std::uint8_t* five = kPermute.widen5,
                               const std::uint8_t* six = kPermute.widen6) {
  __m512i br, g;
  Widen512(p, br, g, five, six);
  lo = _mm512_permutex2var_epi8(br, Load512(kPermute.first), g);
  hi = _mm512_permutex2var_epi8(br, Load512(kPermute.second), g);
}

// The last 32 bytes go out with a plain 256-bit store: a 64-byte masked
// store would overlap the next step's load, which then waits for it.
VASK_AVX512 inline void Store96(std::uint8_t* dst, __m512i lo, __m512i hi) {
  _mm512_storeu_si512(dst, lo);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 64), _mm512_castsi512_si256(hi));
}

VASK_AVX512 inline void Plain32Avx512(std::uint8_t* dst, const std::uint8_t* src) {
  __m512i lo, hi;
  Lay512(Load512(src), lo, hi);
  Store96(dst, lo, hi);
}

VASK_AVX512 void PlainRunAvx512(std::uint8_t* dst, const std::uint8_t* src, int n) {
  if (n < 32) return PlainRunAvx2(dst, src, n);
  int k = 0;
  for (; k + 32 <= n; k += 32) Plain32Avx512(dst + 3 * k, src + 2 * k);
  if (k < n) Plain32Avx512(dst + 3 * (n - 32), src + 2 * (n - 32));
}

VASK_AVX512 inline void Grey32Avx512(std::uint8_t* dst, const std::uint8_t* src, __m512i table) {
  const __m512i p = Load512(src);
  const __m512i r5 = _mm512_srli_epi16(p, 11);
  const __mmask32 grey =
      _mm512_cmpeq_epi16_mask(_mm512_and_si512(p, _mm512_set1_epi16(Lane(0xFFDF))), _mm512_mullo_epi16(r5, _mm512_set1_epi16(0x0841)));
  __m512i lo, hi;
  Lay512(_mm512_mask_permutexvar_epi16(p, grey, r5, table), lo, hi);
  Store96(dst, lo, hi);
}

VASK_AVX512 void GreyRunAvx512(std::uint8_t* dst, const std::uint8_t* src, int n, const GreyRemap& m) {
  if (n < 32) return GreyRunAvx2(dst, src, n, m);
  const __m512i table = Load512(m.rgb565);
  int k = 0;
  for (; k + 32 <= n; k += 32) Grey32Avx512(dst + 3 * k, src + 2 * k, table);
  if (k < n) Grey32Avx512(dst + 3 * (n - 32), src + 2 * (n - 32), table);
}

VASK_AVX512 inline __m512i Quotient32(__m512i m) {
  return _mm512_mulhi_epu16(_mm512_add_epi16(m, _mm512_set1_epi16(kQuotientBias)), _mm512_set1_epi16(kQuotientFactor));
}

// 64 canvas bytes blended with 64 layer bytes that come as l − 128.
VASK_AVX512 inline __m512i Blend64(__m512i below, __m512i layer, __m512i wlo, __m512i whi) {
  const __m512i b = _mm512_xor_si512(below, _mm512_set1_epi8(-128));
  const __m512i lo = Quotient32(_mm512_maddubs_epi16(wlo, _mm512_unpacklo_epi8(b, layer)));
  const __m512i hi = Quotient32(_mm512_maddubs_epi16(whi, _mm512_unpackhi_epi8(b, layer)));
  return _mm512_packus_epi16(lo, hi);
}

// 64 pixels a step (192 canvas bytes, three full registers), then one of
// 32 (96 bytes); the layer bytes are laid out as for a plain run but from
// tables that already hold l − 128.
VASK_AVX512 void BlendRunAvx512(std::uint8_t* dst, const std::uint8_t* src, int n, const LayerBlend& b) {
  const __m512i w0lo = Load512(b.lo), w0hi = Load512(b.hi);
  const __m512i w1lo = Load512(b.lo + 64), w1hi = Load512(b.hi + 64);
  const __m512i w2lo = Load512(b.lo + 128), w2hi = Load512(b.hi + 128);
  int k = 0;
  for (; k + 64 <= n; k += 64) {
    std::uint8_t* d = dst + 3 * k;
    __m512i lo0, hi0, lo1, hi1;
    Lay512(Load512(src + 2 * k), lo0, hi0, kPermute.flipped5, kPermute.flipped6);
    Lay512(Load512(src + 2 * k + 64), lo1, hi1, kPermute.flipped5, kPermute.flipped6);
    // Canvas bytes 64-127 are hi0's 32 and lo1's first 32; 128-191 are
    // lo1's last 32 and hi1's 32.
    const __m512i mid = _mm512_inserti64x4(hi0, _mm512_castsi512_si256(lo1), 1);
    const __m512i last = _mm512_shuffle_i64x2(lo1, hi1, _MM_SHUFFLE(1, 0, 3, 2));
    const __m512i out0 = Blend64(Load512(d), lo0, w0lo, w0hi);
    const __m512i out1 = Blend64(Load512(d + 64), mid, w1lo, w1hi);
    const __m512i out2 = Blend64(Load512(d + 128), last, w2lo, w2hi);
    _mm512_storeu_si512(d, out0);
    _mm512_storeu_si512(d + 64, out1);
    _mm512_storeu_si512(d + 128, out2);
  }
  if (k + 32 <= n) {
    std::uint8_t* d = dst + 3 * k;
    __m512i lo, hi;
    Lay512(Load512(src + 2 * k), lo, hi, kPermute.flipped5, kPermute.flipped6);
    const __m512i out0 = Blend64(Load512(d), lo, w0lo, w0hi);
    const __m256i out1 = Blend32<true>(Load256(d + 64), _mm512_castsi512_si256(hi), _mm512_castsi512_si256(w1lo),
                                       _mm512_castsi512_si256(w1hi));
    _mm512_storeu_si512(d, out0);
    Store256(d + 64, out1);
    k += 32;
  }
  if (k < n) BlendRunAvx2(dst + 3 * k, src + 2 * k, n - k, b);
}

VASK_AVX512 void OverRunAvx512(std::uint8_t* dst, const std::uint8_t* src, int n, const OverBackground& t) {
  if (n < 32) return OverRunScalar(dst, src, n, t);
  // The pixels depend on the layer alone, so the last step may overlap.
  for (int k = 0;; k += 32) {
    const int at = std::min(k, n - 32);
    __m512i lo, hi;
    Lay512(Load512(src + 2 * at), lo, hi, t.five, t.six);
    Store96(dst + 3 * at, lo, hi);
    if (at == n - 32) break;
  }
}

VASK_AVX512 void Divide32Avx512(std::uint16_t* a) {
  _mm512_store_si512(a, Quotient32(_mm512_sub_epi16(_mm512_load_si512(a), _mm512_set1_epi16(kSignedOffset))));
}

void DivideAvx512(const std::uint16_t* in, std::uint16_t* out, std::size_t n) { DivideInBlocks<32>(in, out, n, Divide32Avx512); }

constexpr Kernels kAvx512Kernels = {PlainRunAvx512, GreyRunAvx512, BlendRunAvx512, DivideAvx512, OverRunAvx512};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif  // VASK_RENDER_X86

const Kernels* KernelsFor(RenderIsa isa) {
  switch (isa) {
    case RenderIsa::scalar:
      return &kScalarKernels;
#ifdef VASK_RENDER_X86
    case RenderIsa::ssse3:
      return &kSsse3Kernels;
    case RenderIsa::avx2:
      return &kAvx2Kernels;
    case RenderIsa::avx512:
      return &kAvx512Kernels;
#endif
    default:
      return nullptr;
  }
}

RenderIsa& ChosenIsa() {
  static RenderIsa isa = BestRenderIsa();
  return isa;
}

const Kernels& CurrentKernels() { return *KernelsFor(ChosenIsa()); }

// The records of one run list in [begin, end) of `data`, met one by one:
// only runs that lie at least partly inside the canvas are reported, with
// their pixel count clipped to it. Stops at a record that would overrun
// `end`.
class RunCursor {
 public:
  RunCursor() = default;
  RunCursor(const std::uint8_t* data, std::size_t begin, std::size_t end, const CanvasGeometry& g)
      : data_(data), p_(begin), end_(end), width_(g.width), height_(g.height) {
    Next();
  }
  bool done() const { return done_; }
  int y() const { return y_; }
  int x() const { return x_; }
  int n() const { return n_; }
  const std::uint8_t* src() const { return src_; }

  void Next() {
    while (p_ < end_ && end_ - p_ >= 6) {
      const unsigned x = LoadU16(data_ + p_);
      const unsigned y = LoadU16(data_ + p_ + 2);
      const std::size_t count = LoadU16(data_ + p_ + 4);
      if (2 * count > end_ - p_ - 6) break;
      src_ = data_ + p_ + 6;
      p_ += 6 + 2 * count;
      if (count == 0 || y >= static_cast<unsigned>(height_) || x >= static_cast<unsigned>(width_)) continue;
      x_ = static_cast<int>(x);
      y_ = static_cast<int>(y);
      n_ = static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(width_) - x));
      done_ = false;
      return;
    }
    done_ = true;
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t p_ = 0, end_ = 0;
  int width_ = 0, height_ = 0;
  int x_ = 0, y_ = 0, n_ = 0;
  const std::uint8_t* src_ = nullptr;
  bool done_ = true;
};

inline std::uint8_t* RunStart(std::uint8_t* pixels, const CanvasGeometry& g, const RunCursor& c) {
  return pixels + static_cast<std::size_t>(g.height - 1 - c.y()) * g.rowStride + 3 * static_cast<std::size_t>(c.x());
}

// Calls draw(rowStart, pixels, n) for each run of [begin, end) that draws
// something.
template <typename DrawRun>
void WalkRuns(const std::uint8_t* data, std::size_t begin, std::size_t end, const CanvasGeometry& g,
              std::uint8_t* pixels, DrawRun draw) {
  for (RunCursor c(data, begin, end, g); !c.done(); c.Next()) draw(RunStart(pixels, g, c), c.src(), c.n());
}

// An .eft frame's layer run lists: each a 32-bit word count, then its
// records. A layer that claims more bytes than the frame holds is cut at
// its end and is the last one; so is a layer behind which fewer than four
// bytes remain.
struct EftLayers {
  std::size_t begin[kEftLayers] = {}, end[kEftLayers] = {};
  int count = 0;
};

EftLayers CutEftLayers(const std::uint8_t* data, std::size_t size) {
  EftLayers layers;
  for (std::size_t p = 0; layers.count < kEftLayers && p < size && size - p >= 4;) {
    const std::uint64_t words = static_cast<std::uint64_t>(LoadU16(data + p)) | (static_cast<std::uint64_t>(LoadU16(data + p + 2)) << 16);
    const std::uint64_t full = p + 4 + 2 * words;
    layers.begin[layers.count] = p + 4;
    layers.end[layers.count] = static_cast<std::size_t>(std::min<std::uint64_t>(full, size));
    p = layers.end[layers.count++];
    if (full > size) break;
  }
  return layers;
}

// The background over the stored rows [first, last) of the canvas (the
// bottom row is stored first), and the zeroed row padding where asked.
void FillBackground(std::uint8_t* pixels, const CanvasGeometry& g, const DrawMode& mode, int first, int last) {
  std::uint8_t* rows = pixels + static_cast<std::size_t>(first) * g.rowStride;
  std::memset(rows, BackgroundByte(mode.maskOn, mode.blinkPhase), static_cast<std::size_t>(last - first) * g.rowStride);
  const int pad = g.width % 4;
  if (mode.zeroPadding && pad != 0)
    for (int row = first; row < last; ++row) std::memset(pixels + static_cast<std::size_t>(row) * g.rowStride + 3 * g.width, 0, pad);
}

// Rows of the canvas the translucent .eft loop finishes, all eight layers,
// before it moves on: a band this size stays in the processor's nearest
// cache while every layer passes over it.
constexpr std::size_t kEftBandBytes = 16 * 1024;

EftSpread& ChosenSpread() {
  static EftSpread spread = DefaultEftSpread();
  return spread;
}

// A banded .eft frame is drawn in parts of consecutive bands; each part
// starts every layer at its first run in the part's rows.
constexpr int kMostEftParts = 16;

struct EftBandJob {
  const CanvasGeometry* g;
  const DrawMode* mode;
  std::uint8_t* pixels;
  const Kernels* kernels;
  int layers = 0;
  LayerBlend blends[kEftLayers];
  OverBackground over;
  int band = 1;                         // rows
  int parts = 1;
  int top[kMostEftParts + 1] = {};      // each part's first row from the top, then the height
  RunCursor start[kMostEftParts][kEftLayers];
};

// Part `part`: the background, then each layer's runs, band by band.
void DrawEftPart(const EftBandJob& job, int part) {
  const CanvasGeometry& g = *job.g;
  RunCursor cursor[kEftLayers];
  std::copy_n(job.start[part], job.layers, cursor);
  int lastRowOverBackground = -1;
  for (int top = job.top[part]; top < job.top[part + 1]; top += job.band) {
    const int bottom = std::min(job.top[part + 1], top + job.band);
    FillBackground(job.pixels, g, *job.mode, g.height - bottom, g.height - top);
    for (int l = 0; l < job.layers; ++l)
      for (RunCursor& c = cursor[l]; !c.done() && c.y() < bottom; c.Next()) {
        if (l == 0 && job.kernels->over != nullptr && c.y() != lastRowOverBackground) {
          job.kernels->over(RunStart(job.pixels, g, c), c.src(), c.n(), job.over);
          lastRowOverBackground = c.y();
        } else {
          job.kernels->blend(RunStart(job.pixels, g, c), c.src(), c.n(), job.blends[l]);
        }
      }
  }
}

// The translucent .eft frame band by band instead of layer by layer over
// the whole canvas. Each pixel still gets its layers' runs in the stored
// order, which needs every layer's drawn runs in rows from the top down (as
// the encoder writes them); otherwise this returns false without drawing,
// for the layer by layer loop. Each band gets its background just before
// its layers. A large frame's bands are drawn in parts on several threads:
// no two parts share a row, so the bytes do not depend on who draws them.
bool BlendEftBands(const std::uint8_t* data, std::size_t size, const EftLayers& cut, const CanvasGeometry& g,
                   const DrawMode& mode, std::uint8_t* pixels, const Kernels& kernels) {
  auto job = std::make_unique<EftBandJob>();
  job->g = &g;
  job->mode = &mode;
  job->pixels = pixels;
  job->kernels = &kernels;
  job->layers = cut.count;
  job->band = static_cast<int>(std::max<std::size_t>(1, kEftBandBytes / static_cast<std::size_t>(g.rowStride)));
  const EftSpread spread = ChosenSpread();
  const int bands = (g.height + job->band - 1) / job->band;
  const bool large = spread.threads > 1 && size >= spread.minFrameBytes;
  static SpreadMeter meter;
  const int threads = large && (!spread.measured || meter.ShouldSpread()) ? spread.threads : 1;
  // Two parts a thread, so that one thread can make up for another's delay.
  job->parts = std::clamp(threads == 1 ? 1 : 2 * threads, 1, std::min(bands, kMostEftParts));
  for (int i = 0; i <= job->parts; ++i) job->top[i] = std::min(g.height, bands * i / job->parts * job->band);

  // One pass over each layer's records checks their order and notes where
  // each part starts.
  for (int l = 0; l < cut.count; ++l) {
    int last = 0, part = 0;
    RunCursor c(data, cut.begin[l], cut.end[l], g);
    for (;; c.Next()) {
      const int y = c.done() ? g.height : c.y();
      if (y < last) return false;
      last = y;
      while (part < job->parts && job->top[part] <= y) job->start[part++][l] = c;
      if (c.done()) break;
    }
  }
  for (int l = 0; l < cut.count; ++l) job->blends[l] = MakeLayerBlend(l);
  // The first layer's first run in a row meets nothing but the background.
  job->over = MakeOverBackground(0, BackgroundByte(false, mode.blinkPhase));
  const double start = SpreadMeter::Now();
  RunParts(job->parts, threads, [&job](int part) { DrawEftPart(*job, part); });
  if (large && spread.measured) meter.Record(threads > 1, (SpreadMeter::Now() - start) / static_cast<double>(size));
  return true;
}

}  // namespace

bool RenderIsaAvailable(RenderIsa isa) {
  switch (isa) {
    case RenderIsa::scalar:
      return true;
#ifdef VASK_RENDER_X86
    case RenderIsa::ssse3:
      __builtin_cpu_init();
      return __builtin_cpu_supports("ssse3");
    case RenderIsa::avx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
    case RenderIsa::avx512:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
#endif
    default:
      return false;
  }
}

RenderIsa BestRenderIsa() {
  for (RenderIsa isa : {RenderIsa::avx512, RenderIsa::avx2, RenderIsa::ssse3})
    if (RenderIsaAvailable(isa) && KernelsFor(isa) != nullptr) return isa;
  return RenderIsa::scalar;
}

RenderIsa UseRenderIsa(RenderIsa isa) {
  const RenderIsa before = ChosenIsa();
  if (RenderIsaAvailable(isa) && KernelsFor(isa) != nullptr) ChosenIsa() = isa;
  return before;
}

RenderIsa CurrentRenderIsa() { return ChosenIsa(); }

EftSpread DefaultEftSpread() {
  const unsigned cores = std::thread::hardware_concurrency();
  return {static_cast<int>(std::clamp(cores, 1u, 4u)), std::size_t{512} << 10, true};
}

EftSpread UseEftSpread(EftSpread spread) {
  const EftSpread before = ChosenSpread();
  ChosenSpread() = {std::max(1, spread.threads), spread.minFrameBytes, spread.measured};
  return before;
}

void DivideBy255ForTesting(RenderIsa isa, std::span<const std::uint16_t> in, std::span<std::uint16_t> out) {
  const Kernels* k = RenderIsaAvailable(isa) ? KernelsFor(isa) : nullptr;
  if (k == nullptr || out.size() < in.size()) return;
  k->divide(in.data(), out.data(), in.size());
}

void BlendRunForTesting(RenderIsa isa, std::span<std::uint8_t> pixels, std::span<const std::uint8_t> src, int layer) {
  const Kernels* k = RenderIsaAvailable(isa) ? KernelsFor(isa) : nullptr;
  const std::size_t n = pixels.size() / 3;
  if (k == nullptr || layer < 0 || layer >= kEftLayers || src.size() < 2 * n) return;
  k->blend(pixels.data(), src.data(), static_cast<int>(n), MakeLayerBlend(layer));
}


const LayerAlphaTable kLayerAlphaTable = {
    {kRedBlueWeight[0], kRedBlueWeight[1], kRedBlueWeight[2], kRedBlueWeight[3], kRedBlueWeight[4], kRedBlueWeight[5],
     kRedBlueWeight[6], kRedBlueWeight[7]},
    {kGreenWeight[0], kGreenWeight[1], kGreenWeight[2], kGreenWeight[3], kGreenWeight[4], kGreenWeight[5],
     kGreenWeight[6], kGreenWeight[7]},
};

std::uint32_t BlendLayerPixel(std::uint32_t below, std::uint32_t layer, int i) {
  const std::uint32_t wrb = kLayerAlphaTable.redBlueWeight[i];
  const std::uint32_t wg = kLayerAlphaTable.greenWeight[i];
  const std::uint32_t r = ((255 - wrb) * ((below >> 16) & 255) + wrb * ((layer >> 16) & 255)) / 255;
  const std::uint32_t gr = ((255 - wg) * ((below >> 8) & 255) + wg * ((layer >> 8) & 255)) / 255;
  const std::uint32_t b = ((255 - wrb) * (below & 255) + wrb * (layer & 255)) / 255;
  return (r << 16) | (gr << 8) | b;
}

std::uint32_t LayerMaskColour(int i) {
  const std::uint32_t rb = kLayerAlphaTable.redBlueWeight[i];
  const std::uint32_t g = kLayerAlphaTable.greenWeight[i];
  return (rb << 16) | (g << 8) | rb;
}

void DrawFrame(std::span<std::uint8_t> pixelSpan, const CanvasGeometry& g, std::span<const std::uint8_t> frame,
               const DrawMode& mode) {
  if (g.width <= 0 || g.height <= 0 || g.rowStride != RowStride(g.width) ||
      static_cast<std::size_t>(g.imageBytes) != static_cast<std::size_t>(g.rowStride) * g.height ||
      pixelSpan.size() < static_cast<std::size_t>(g.imageBytes))
    return;
  std::uint8_t* pixels = pixelSpan.data();
  const std::uint8_t* data = frame.data();
  const std::size_t size = frame.size();
  const Kernels& kernels = CurrentKernels();

  // .eft: eight layers of runs, each pixel blended over what lies below.
  const EftLayers layers = mode.kind == SpriteKind::eft ? CutEftLayers(data, size) : EftLayers{};
  if (mode.kind == SpriteKind::eft && mode.translucentOn && !mode.maskOn && BlendEftBands(data, size, layers, g, mode, pixels, kernels))
    return;

  FillBackground(pixels, g, mode, 0, g.height);
  if (size == 0) return;

  if (mode.kind != SpriteKind::eft) {
    if (mode.maskOn) {
      // White is three 0xFF bytes per pixel.
      WalkRuns(data, 0, size, g, pixels,
               [](std::uint8_t* dst, const std::uint8_t*, int n) { std::memset(dst, 0xFF, 3 * static_cast<std::size_t>(n)); });
    } else if (mode.kind == SpriteKind::gra && mode.colouringIndex > 0 && mode.colouringIndex <= kSchemeCount) {
      const GreyRemap remap = MakeGreyRemap(mode.colouringIndex);
      const GreyRunFn grey = remap.exact ? kernels.grey : GreyRunScalar;
      WalkRuns(data, 0, size, g, pixels,
               [grey, &remap](std::uint8_t* dst, const std::uint8_t* src, int n) { grey(dst, src, n, remap); });
    } else {
      WalkRuns(data, 0, size, g, pixels, kernels.plain);
    }
    return;
  }

  // .eft, opaque or masked, or a layer whose rows go back up: layer by layer.
  for (int layer = 0; layer < layers.count; ++layer) {
    const std::size_t begin = layers.begin[layer], end = layers.end[layer];
    if (mode.maskOn) {
      const std::uint32_t c = LayerMaskColour(layer);
      WalkRuns(data, begin, end, g, pixels, [c](std::uint8_t* dst, const std::uint8_t*, int n) {
        for (int k = 0; k < n; ++k) Store3(dst + 3 * k, c);
      });
    } else if (mode.translucentOn) {
      const LayerBlend blend = MakeLayerBlend(layer);
      const BlendRunFn run = kernels.blend;
      WalkRuns(data, begin, end, g, pixels,
               [run, &blend](std::uint8_t* dst, const std::uint8_t* src, int n) { run(dst, src, n, blend); });
    } else {
      WalkRuns(data, begin, end, g, pixels, kernels.plain);
    }
  }
}

void MakeDefaultBmpName(tchar* dst, std::size_t capacity, const tchar* containerPath, int extensionPosition,
                        int currentFrame) {
  if (capacity == 0) return;
  CopyText(dst, capacity, tstring_view(containerPath, TextLength(containerPath, kPathCapacity)));
  std::size_t at = TextLength(dst, capacity);
  if (extensionPosition > 0 && static_cast<std::size_t>(extensionPosition) <= at) at = static_cast<std::size_t>(extensionPosition) - 1;
  if (at >= capacity) return;
  FormatText(dst + at, capacity - at, TX("_%2.2d.bmp"), {currentFrame + 1});
}

void WriteViewerStatus(const ViewerState& s, Ui& ui) {
  tchar buf[256];
  FormatText(buf, std::size(buf), TX("画像枚数 %2d/%2d"), {s.view.currentFrame + 1, s.file.frameCount});
  ui.SetStatusText(0, buf);
  FormatText(buf, std::size(buf), TX("キャンバスサイズ %dx%d"), {s.file.width, s.file.height});
  ui.SetStatusText(1, buf);
  FormatSchemeStatus(buf, std::size(buf), s.view.colouringIndex);
  ui.SetStatusText(3, buf);
  ui.SetStatusText(4, s.view.blinkOn ? TX("blink") : (s.view.maskOn ? TX("mask") : TX("")));
  ui.SetStatusText(5, s.view.translucentOn ? TX("eft半透明") : TX(""));
}

void WriteEditorStatus(const EditorState& s, Ui& ui) {
  tchar buf[256];
  FormatText(buf, std::size(buf), TX("画像枚数 %2d/%2d"), {s.view.currentFrame + 1, s.file.frameCount});
  ui.SetStatusText(0, buf);
  FormatText(buf, std::size(buf), TX("キャンバスサイズ %dx%d"), {s.left.width, s.left.height});
  ui.SetStatusText(1, buf);
  FormatSchemeStatus(buf, std::size(buf), s.view.colouringIndex);
  ui.SetStatusText(3, buf);
}

void RenderFrame(ViewerState& s, Ui& ui, int blinkPhase) {
  if (!s.pane.HasCanvas()) return;
  DrawMode mode;
  mode.kind = s.file.kind;
  mode.blinkPhase = blinkPhase;
  mode.maskOn = s.view.maskOn != 0;
  mode.translucentOn = s.view.translucentOn != 0;
  mode.colouringIndex = s.view.colouringIndex;
  mode.zeroPadding = true;
  DrawFrame(std::span(s.pane.canvas).subspan(kBmpHeaderBytes), s.geometry, FrameBytes(s.file, s.view.currentFrame),
            mode);
  WriteViewerStatus(s, ui);
  MakeDefaultBmpName(s.defaultBmpName, std::size(s.defaultBmpName), s.file.containerPath, s.file.extensionPosition,
                     s.view.currentFrame);
}

std::span<const std::uint8_t> EditorFrameBytes(const EditorState& s, int frame) {
  if (frame < 0 || frame >= s.file.frameCount) return {};
  const FrameRecord& a = s.file.frameRecords[frame];
  const FrameRecord& b = s.file.frameRecords[frame + 1];
  if (a.start == nullptr || b.start == nullptr || b.offset < a.offset || b.offset > s.file.length) return {};
  return {a.start, static_cast<std::size_t>(b.offset - a.offset)};
}

void RenderRuns(EditorState& s, std::span<const std::uint8_t> runs, int paneIndex, int blinkPhase, int imageBytes,
                int width, int height) {
  if (paneIndex < 0 || paneIndex > 1) return;
  ImagePane& pane = s.panes[paneIndex];
  if (!pane.HasCanvas()) return;
  const CanvasGeometry g = MakeCanvasGeometry(width, height);
  if (g.imageBytes != imageBytes || kBmpHeaderBytes + static_cast<std::size_t>(imageBytes) > pane.canvas.size()) return;
  DrawMode mode;
  mode.kind = s.file.kind == SpriteKind::gra ? SpriteKind::gra : SpriteKind::spr;
  mode.blinkPhase = blinkPhase;
  mode.colouringIndex = s.view.colouringIndex;
  mode.zeroPadding = false;
  DrawFrame(std::span(pane.canvas).subspan(kBmpHeaderBytes), g, runs, mode);
}

void RenderLeftPane(EditorState& s, Ui& ui, int blinkPhase) {
  if (!s.panes[0].HasCanvas()) return;
  RenderRuns(s, EditorFrameBytes(s, s.view.currentFrame), 0, blinkPhase, s.left.imageBytes, s.left.width,
             s.left.height);
  WriteEditorStatus(s, ui);
}

void RenderRightPane(EditorState& s, int blinkPhase) {
  const ImagePane& pane = s.panes[1];
  if (!pane.HasCanvas()) return;
  const std::size_t end = std::min(s.encoded.end, s.encoded.runs.size());
  RenderRuns(s, std::span<const std::uint8_t>(s.encoded.runs.data(), end), 1, blinkPhase, pane.InfoImageBytes(),
             pane.InfoWidth(), pane.InfoHeight());
}

}  // namespace vask
