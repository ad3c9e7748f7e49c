// The AVX-512 loops (BW, VL, VBMI): 32 and 64 pixels a step.
#include "format/render_x86.h"

#ifdef VASK_RENDER_X86
namespace vask {

// ---- AVX-512 (BW, VL, VBMI): 32 pixels a step. Byte permutes do the
// widening by table (no multiplies), lay the pixels out as 96 canvas bytes,
// and the grey replacement is one word permute. The blend interleaves
// canvas and layer bytes as the narrower loops do.

// GCC 12's own AVX-512 headers pass an "undefined" register to some
// permutes and casts and then warn about it where they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

struct PermuteControls {
  // Canvas bytes 0-63 and 64-95 from (blue-red, green) as Widen512 leaves them.
  alignas(64) std::uint8_t first[64], second[64];
  alignas(64) std::uint8_t widen5[64], widen6[64];      // by the low 5 and 6 bits of an index byte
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

// 32 pixels, loaded once into a register. Without the empty asm GCC folds
// the load into every shift that reads the pixels, so each step reads them
// three times, with shifts from memory; on the Zen 5 measured here that made
// the spr render about a tenth slower.
VASK_AVX512 inline __m512i LoadPixels512(const std::uint8_t* src) {
  __m512i p = Load512(src);
  __asm__("" : "+v"(p));
  return p;
}

// 32 pixels widened by two table lookups: blue in the low and red in the
// high byte of each 16-bit lane of `br` (one index vector holds the low
// byte as it is, whose sixth bit the 5-bit table ignores, and the red
// field shifted down into the high byte), green in the low byte of `g`
// (bits 5-10 shifted down). The tables say what each field value becomes:
// its widening, the same less 128 for the blend, or its blend over the
// background (OverBackground, made with BlendByte).
VASK_AVX512 inline __m512i WidenBlueRed512(__m512i p, __m512i five) {
  // low byte from p, high byte from p >> 3
  const __m512i index = _mm512_ternarylogic_epi32(p, _mm512_srli_epi16(p, 3), _mm512_set1_epi16(0x00FF), 0xE4);
  return _mm512_permutexvar_epi8(index, five);
}

VASK_AVX512 inline void Widen512(__m512i p, __m512i& br, __m512i& g, const std::uint8_t* five,
                                 const std::uint8_t* six) {
  br = WidenBlueRed512(p, Load512(five));
  g = _mm512_permutexvar_epi8(_mm512_srli_epi16(p, 5), Load512(six));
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
  Lay512(LoadPixels512(src), lo, hi);
  Store96(dst, lo, hi);
}

VASK_AVX512 void PlainRunAvx512(std::uint8_t* dst, const std::uint8_t* src, int n) {
  if (n < 32) return PlainRunAvx2(dst, src, n);
  int k = 0;
  for (; k + 32 <= n; k += 32) Plain32Avx512(dst + 3 * k, src + 2 * k);
  if (k < n) Plain32Avx512(dst + 3 * (n - 32), src + 2 * (n - 32));
}

VASK_AVX512 inline void Grey32Avx512(std::uint8_t* dst, const std::uint8_t* src, __m512i table) {
  const __m512i p = LoadPixels512(src);
  const __m512i r5 = _mm512_srli_epi16(p, 11);
  const __mmask32 grey = _mm512_cmpeq_epi16_mask(_mm512_and_si512(p, _mm512_set1_epi16(Lane(0xFFDF))),
                                                 _mm512_mullo_epi16(r5, _mm512_set1_epi16(0x0841)));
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

// 64 canvas bytes blended with 64 layer bytes that come as l − 128: BlendByte
// as BlendChunk128 computes it, four chunks a register.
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
    _mm_prefetch(reinterpret_cast<const char*>(src + 2 * k + kAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(src + 2 * k + kAhead + 64), _MM_HINT_T0);
    __m512i lo0, hi0, lo1, hi1;
    Lay512(LoadPixels512(src + 2 * k), lo0, hi0, kPermute.flipped5, kPermute.flipped6);
    Lay512(LoadPixels512(src + 2 * k + 64), lo1, hi1, kPermute.flipped5, kPermute.flipped6);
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
    Lay512(LoadPixels512(src + 2 * k), lo, hi, kPermute.flipped5, kPermute.flipped6);
    const __m512i out0 = Blend64(Load512(d), lo, w0lo, w0hi);
    const __m256i out1 = Blend32<true>(Load256(d + 64), _mm512_castsi512_si256(hi), _mm512_castsi512_si256(w1lo),
                                       _mm512_castsi512_si256(w1hi));
    _mm512_storeu_si512(d, out0);
    Store256(d + 64, out1);
    k += 32;
  }
  if (k < n) BlendRunAvx2(dst + 3 * k, src + 2 * k, n - k, b);
}

// ---- The split band. While a band of an .eft frame takes its layers, its
// rows are held split: the blue and red bytes of each pixel side by side
// (`br`, two bytes a pixel, as Widen512 leaves them) and the green bytes on
// their own (`g`, one a pixel). A layer's pixels then take two permutes
// per 32 pixels (the table lookups, and a gathering of 64 green fields per
// 64) where canvas order takes four; the blend takes 64 bytes of either
// part as it takes 64 canvas bytes. The band is laid out as canvas bytes
// once, after its last layer. On the Zen 5 measured here a layer's blend
// takes about a fifth less time so.

struct SplitControls {
  alignas(64) std::uint8_t green[64];  // the low bytes of two registers of 16-bit lanes
  // Canvas bytes 0-63, 64-127 and 128-191 of 64 pixels from (br of pixels
  // 0-31, br of 32-63) or (br, g); `mid` is bytes 64-127 but their green,
  // which `midGreen` takes from g where `midGreenMask` says.
  alignas(64) std::uint8_t first[64], mid[64], midGreen[64], last[64];
  std::uint64_t midGreenMask;
};

constexpr SplitControls MakeSplitControls() {
  SplitControls s{};
  // Where canvas byte o of 64 pixels comes from, for output register `part`:
  // blue and red from br (the second register of br at 64 in part 1), green
  // from g at 64.
  const auto source = [](int o, int part) {
    const int j = o / 3, c = o % 3;
    if (c == 1) return 64 + j;
    const int inBr = 2 * (j % 32) + (c == 2 ? 1 : 0);
    return part == 1 && j >= 32 ? 64 + inBr : inBr;
  };
  for (int t = 0; t < 64; ++t) {
    s.green[t] = static_cast<std::uint8_t>(t < 32 ? 2 * t : 64 + 2 * (t - 32));
    s.first[t] = static_cast<std::uint8_t>(source(t, 0));
    s.mid[t] = static_cast<std::uint8_t>(source(64 + t, 1) & 127);
    s.midGreen[t] = static_cast<std::uint8_t>((64 + t) / 3);
    if ((64 + t) % 3 == 1) s.midGreenMask |= std::uint64_t{1} << t;
    s.last[t] = static_cast<std::uint8_t>(source(128 + t, 2));
  }
  return s;
}
constexpr SplitControls kSplit = MakeSplitControls();

// The green bytes of 64 pixels (32 in p0, 32 in p1) from a six-bit table.
VASK_AVX512 inline __m512i SplitGreen(__m512i p0, __m512i p1, __m512i six) {
  return _mm512_permutexvar_epi8(
      _mm512_permutex2var_epi8(_mm512_srli_epi16(p0, 5), Load512(kSplit.green), _mm512_srli_epi16(p1, 5)), six);
}

// The weight pair of a blend lane: (255 − w) for the byte below, w for the layer's.
VASK_AVX512 inline __m512i SplitWeights(std::uint32_t w) { return _mm512_set1_epi16(Lane((255 - w) | (w << 8))); }

VASK_AVX512 void SplitBlendRunAvx512(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, int n,
                                     const LayerBlend& b) {
  const __m512i wrb = SplitWeights(b.wrb), wg = SplitWeights(b.wg);
  const __m512i five = Load512(kPermute.flipped5), six = Load512(kPermute.flipped6);
  int k = 0;
  for (; k + 64 <= n; k += 64) {
    _mm_prefetch(reinterpret_cast<const char*>(src + 2 * k + kAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(src + 2 * k + kAhead + 64), _MM_HINT_T0);
    const __m512i p0 = LoadPixels512(src + 2 * k), p1 = LoadPixels512(src + 2 * k + 64);
    const __m512i out0 = Blend64(Load512(br + 2 * k), WidenBlueRed512(p0, five), wrb, wrb);
    const __m512i out1 = Blend64(Load512(br + 2 * k + 64), WidenBlueRed512(p1, five), wrb, wrb);
    const __m512i out2 = Blend64(Load512(g + k), SplitGreen(p0, p1, six), wg, wg);
    _mm512_storeu_si512(br + 2 * k, out0);
    _mm512_storeu_si512(br + 2 * k + 64, out1);
    _mm512_storeu_si512(g + k, out2);
  }
  // Then 32 pixels, and the last few with masks (lanes beyond the run are
  // neither read nor written). Whole steps keep plain stores: the next
  // layer's load of the same bytes would wait for a masked one.
  for (; k < n; k += 32) {
    const int left = std::min(32, n - k);
    const __mmask32 m = left == 32 ? ~__mmask32{0} : (__mmask32{1} << left) - 1;
    const bool whole = left == 32;
    const __m512i p = whole ? LoadPixels512(src + 2 * k) : _mm512_maskz_loadu_epi16(m, src + 2 * k);
    const __m512i belowBr = whole ? Load512(br + 2 * k) : _mm512_maskz_loadu_epi16(m, br + 2 * k);
    const __m256i belowG = whole ? Load256(g + k) : _mm256_maskz_loadu_epi8(m, g + k);
    const __m512i outBr = Blend64(belowBr, WidenBlueRed512(p, five), wrb, wrb);
    const __m256i outG = _mm512_castsi512_si256(Blend64(_mm512_zextsi256_si512(belowG), SplitGreen(p, p, six), wg, wg));
    if (whole) {
      _mm512_storeu_si512(br + 2 * k, outBr);
      Store256(g + k, outG);
    } else {
      _mm512_mask_storeu_epi16(br + 2 * k, m, outBr);
      _mm256_mask_storeu_epi8(g + k, m, outG);
    }
  }
}

// A run of the first layer over the background, from the tables of the
// blend over it: the pixels alone decide, so steps may overlap.
VASK_AVX512 void SplitOverRunAvx512(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, int n,
                                    const OverBackground& t) {
  const __m512i five = Load512(t.five), six = Load512(t.six);
  if (n < 32) {
    const __mmask32 m = (__mmask32{1} << n) - 1;
    const __m512i p = _mm512_maskz_loadu_epi16(m, src);
    _mm512_mask_storeu_epi16(br, m, WidenBlueRed512(p, five));
    _mm256_mask_storeu_epi8(g, m, _mm512_castsi512_si256(SplitGreen(p, p, six)));
    return;
  }
  if (n < 64) {
    for (const int at : {0, n - 32}) {
      const __m512i p = LoadPixels512(src + 2 * at);
      _mm512_storeu_si512(br + 2 * at, WidenBlueRed512(p, five));
      Store256(g + at, _mm512_castsi512_si256(SplitGreen(p, p, six)));
    }
    return;
  }
  for (int k = 0;; k += 64) {
    const int at = std::min(k, n - 64);
    _mm_prefetch(reinterpret_cast<const char*>(src + 2 * at + kAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(src + 2 * at + kAhead + 64), _MM_HINT_T0);
    const __m512i p0 = LoadPixels512(src + 2 * at), p1 = LoadPixels512(src + 2 * at + 64);
    _mm512_storeu_si512(br + 2 * at, WidenBlueRed512(p0, five));
    _mm512_storeu_si512(br + 2 * at + 64, WidenBlueRed512(p1, five));
    _mm512_storeu_si512(g + at, SplitGreen(p0, p1, six));
    if (at == n - 64) break;
  }
}

// n pixels of a split row as canvas bytes.
VASK_AVX512 void SplitLayAvx512(std::uint8_t* dst, const std::uint8_t* br, const std::uint8_t* g, int n) {
  if (n < 64) return SplitLayScalar(dst, br, g, n);
  const __m512i first = Load512(kSplit.first), mid = Load512(kSplit.mid), midGreen = Load512(kSplit.midGreen);
  const __m512i last = Load512(kSplit.last);
  for (int k = 0;; k += 64) {
    const int at = std::min(k, n - 64);
    const __m512i br0 = Load512(br + 2 * at), br1 = Load512(br + 2 * at + 64), green = Load512(g + at);
    _mm512_storeu_si512(dst + 3 * at, _mm512_permutex2var_epi8(br0, first, green));
    _mm512_storeu_si512(dst + 3 * at + 64, _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(br0, mid, br1),
                                                                        kSplit.midGreenMask, midGreen, green));
    _mm512_storeu_si512(dst + 3 * at + 128, _mm512_permutex2var_epi8(br1, last, green));
    if (at == n - 64) break;
  }
}

const RenderKernels kAvx512Kernels = {PlainRunAvx512,      GreyRunAvx512,      BlendRunAvx512, DivideAvx512,
                                      SplitBlendRunAvx512, SplitOverRunAvx512, SplitLayAvx512};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace vask
#endif
