// The AVX2 loops: 16 pixels a step, the two 8-pixel halves in the two lanes.
#include "format/render_x86.h"

#ifdef VASK_RENDER_X86
namespace vask {

// Draws runs of 16-bit pixels 16 at a time, either straight into three-byte canvas pixels or
// through a split row of blue-red pairs and separate green bytes. On the split path the first
// layer is written over the background, later layers blend into it, and the lay step finally
// weaves the row into canvas bytes. Steps whose output depends on their source alone finish a run
// by overlapping the previous step. Blends read what they overwrite, so their leftover pixels are
// handled exactly once. The table at the end hands these functions to the renderer.
VASK_TARGET("avx2") inline void Plain16Avx2(std::uint8_t* dst, const std::uint8_t* src) {
  __m256i lo;
  __m128i hi;
  Lay256(Load256(src), lo, hi);
  Store256(dst, lo);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), hi);
}

// With n = 20 the loop covers pixels 0-15 and the last step starts at pixel 4, writing 4-15 again
// with the same bytes. Below 16 pixels that start would lie before the run, hence the narrower
// loop.
VASK_TARGET("avx2") void PlainRunAvx2(std::uint8_t* dst, const std::uint8_t* src, int n) {
  if (n < 16) return PlainRunSsse3(dst, src, n);
  int k = 0;
  for (; k + 16 <= n; k += 16) Plain16Avx2(dst + 3 * k, src + 2 * k);
  if (k < n) Plain16Avx2(dst + 3 * (n - 16), src + 2 * (n - 16));
}

VASK_TARGET("avx2") inline __m256i Recolour256(__m256i p, __m256i low0, __m256i low1, __m256i high0, __m256i high1) {
  // A pixel is grey when blue and the upper five green bits both equal red; the mask drops the
  // lowest green bit. For red 3 the product is 0x18C3, so 0x18C3 and 0x18E3 both match.
  const __m256i r5 = _mm256_srli_epi16(p, 11);
  const __m256i grey = _mm256_cmpeq_epi16(_mm256_and_si256(p, _mm256_set1_epi16(Lane(0xFFDF))),
                                          _mm256_mullo_epi16(r5, _mm256_set1_epi16(0x0841)));
  const __m256i idx = _mm256_mullo_epi16(r5, _mm256_set1_epi16(0x0101));
  // A byte shuffle yields zero where the index has its top bit set, so each index reaches one
  // table half and the OR joins them. Red 20 gives 0x84 here (zero) and 0x04 in `second`, which is
  // entry 20; red 5 gives 0x75 (entry 5) and 0xF5 (zero).
  const __m256i first = _mm256_add_epi8(idx, _mm256_set1_epi8(0x70));
  const __m256i second = _mm256_sub_epi8(idx, _mm256_set1_epi8(0x10));
  const __m256i low = _mm256_or_si256(_mm256_shuffle_epi8(low0, first), _mm256_shuffle_epi8(low1, second));
  const __m256i high = _mm256_or_si256(_mm256_shuffle_epi8(high0, first), _mm256_shuffle_epi8(high1, second));
  // Takes the odd bytes from `high` and the even ones from `low`, making whole 16-bit colours; the
  // next blend keeps the pixels that are not grey.
  const __m256i q = _mm256_blendv_epi8(low, high, _mm256_set1_epi16(Lane(0xFF00)));
  return _mm256_blendv_epi8(p, q, grey);
}

VASK_TARGET("avx2")
inline void Grey16Avx2(std::uint8_t* dst, const std::uint8_t* src, __m256i low0, __m256i low1, __m256i high0,
                       __m256i high1) {
  __m256i lo;
  __m128i hi;
  Lay256(Recolour256(Load256(src), low0, low1, high0, high1), lo, hi);
  Store256(dst, lo);
  Store128(dst + 32, hi);
}

VASK_TARGET("avx2") void GreyRunAvx2(std::uint8_t* dst, const std::uint8_t* src, int n, const GreyRemap& m) {
  if (n < 16) return GreyRunSsse3(dst, src, n, m);
  // Each 16-byte table half goes into both lanes, because the shuffle looks up within its own
  // lane.
  const __m256i low0 = Load256(m.low, m.low), low1 = Load256(m.low + 16, m.low + 16);
  const __m256i high0 = Load256(m.high, m.high), high1 = Load256(m.high + 16, m.high + 16);
  int k = 0;
  for (; k + 16 <= n; k += 16) Grey16Avx2(dst + 3 * k, src + 2 * k, low0, low1, high0, high1);
  if (k < n) Grey16Avx2(dst + 3 * (n - 16), src + 2 * (n - 16), low0, low1, high0, high1);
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
    // `false` because Lay256 gives plain layer bytes here, not bytes already lowered by 128.
    Store256(d, Blend32<false>(Load256(d), layer, wlo, whi));
    Store128(d + 32, BlendChunk128(Load128(d + 32), layerTail, b, 2));
  }
  // Goes on from pixel k instead of stepping back: an overlap would blend the layer into some
  // pixels twice. Runs under 16 pixels come here whole.
  if (k < n) BlendRunSsse3(dst + 3 * k, src + 2 * k, n - k, b);
}
// ---- The split band, 16 pixels a step (BlendBlueRed256 and its kin).
// A layer whose red and blue weight is 0 (the first) leaves those bytes
// as they are: kBlueRed false blends the green bytes alone.

VASK_TARGET("avx2")
inline __m256i SplitGreen16Avx2(const std::uint8_t* g, __m256i p, __m256i wg) {
  return BlendGreen256(Load128(g), p, wg);
}

template <bool kBlueRed>
VASK_TARGET("avx2")
inline void SplitBlend16Avx2(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, __m256i wrb, __m256i wg) {
  const __m256i p = Load256(src);
  const __m256i green = SplitGreen16Avx2(g, p, wg);
  if constexpr (kBlueRed) Store256(br, BlendBlueRed256(Load256(br), p, wrb));
  // Packing the two halves as 128-bit registers keeps pixels 0-15 in order; a 256-bit pack would
  // work lane by lane and need a reordering.
  Store128(g, _mm_packus_epi16(_mm256_castsi256_si128(green), _mm256_extracti128_si256(green, 1)));
}

// 32 pixels a step, so that their green bytes pack into one register, then
// 16; the last few through a copy of 16 (nothing beyond the run is read or
// written, and no pixel may take the blend twice).
template <bool kBlueRed>
VASK_TARGET("avx2")
void SplitBlendAvx2(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, int n, const LayerBlend& b) {
  const __m256i wrb = _mm256_set1_epi16(PairWeights(b.wrb)), wg = _mm256_set1_epi16(PairWeights(b.wg));
  int k = 0;
  for (; k + 32 <= n; k += 32) {
    const __m256i p0 = Load256(src + 2 * k), p1 = Load256(src + 2 * k + 32);
    // The green bytes below as the high bytes of lanes by unpacking, which
    // takes pixels 0-7 and 16-23 together (and 8-15 with 24-31), so the
    // layer's pixels are paired so too; packing undoes it.
    const __m256i below = Load256(g + k), zero = _mm256_setzero_si256();
    // 0x20 joins the low lanes of p0 and p1 (pixels 0-7 and 16-23), 0x31 below the high lanes
    // (8-15 and 24-31), matching the unpacked green bytes.
    const __m256i g0 =
        BlendGreen256High(_mm256_unpacklo_epi8(zero, below), _mm256_permute2x128_si256(p0, p1, 0x20), wg);
    const __m256i g1 =
        BlendGreen256High(_mm256_unpackhi_epi8(zero, below), _mm256_permute2x128_si256(p0, p1, 0x31), wg);
    if constexpr (kBlueRed) {
      Store256(br + 2 * k, BlendBlueRed256(Load256(br + 2 * k), p0, wrb));
      Store256(br + 2 * k + 32, BlendBlueRed256(Load256(br + 2 * k + 32), p1, wrb));
    }
    Store256(g + k, _mm256_packus_epi16(g0, g1));
  }
  // Fewer than 32 pixels are left, so one such step is enough: a run of 55 goes as 32, 16 and then
  // 7 through the copy.
  if (k + 16 <= n) {
    SplitBlend16Avx2<kBlueRed>(br + 2 * k, g + k, src + 2 * k, wrb, wg);
    k += 16;
  }
  if (k < n) {
    SplitTail<16> tail(br + 2 * k, g + k, src + 2 * k, n - k);
    SplitBlend16Avx2<kBlueRed>(tail.br, tail.g, tail.src, wrb, wg);
    tail.CopyBack();
  }
}

VASK_TARGET("avx2")
void SplitBlendRunAvx2(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, int n, const LayerBlend& b) {
  // The weight is tested once per run, so the loops carry no branch for it.
  if (b.wrb == 0) return SplitBlendAvx2<false>(br, g, src, n, b);
  SplitBlendAvx2<true>(br, g, src, n, b);
}

template <bool kBlueRed>
VASK_TARGET("avx2")
inline void SplitOver16Avx2(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, const OverBackground& t) {
  const __m256i p = Load256(src);
  const __m256i green =
      Over256(Green256(p), _mm256_set1_epi16(static_cast<short>(t.wg)), _mm256_set1_epi16(Lane(t.biasG)));
  if constexpr (kBlueRed) {
    const __m256i wrb = _mm256_set1_epi16(static_cast<short>(t.wrb)), biasRb = _mm256_set1_epi16(Lane(t.biasRb));
    const __m256i blue = Over256(Blue256(p), wrb, biasRb), red = Over256(Red256(p), wrb, biasRb);
    // Red moves to the high byte of each lane beside blue, the order in which the blends and the
    // lay step read `br`.
    Store256(br, _mm256_or_si256(blue, _mm256_slli_epi16(red, 8)));
  } else {
    // Unlike a blend, this step can't leave blue and red alone: it starts the row, so whatever
    // `br` held before must be replaced by the background.
    Store256(br, _mm256_set1_epi8(static_cast<char>(t.background)));
  }
  Store128(g, _mm_packus_epi16(_mm256_castsi256_si128(green), _mm256_extracti128_si256(green, 1)));
}

// The pixels alone decide, so the last step may overlap the one before.
template <bool kBlueRed>
VASK_TARGET("avx2")
void SplitOverAvx2(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, int n, const OverBackground& t) {
  int k = 0;
  for (; k + 16 <= n; k += 16) SplitOver16Avx2<kBlueRed>(br + 2 * k, g + k, src + 2 * k, t);
  if (k < n) SplitOver16Avx2<kBlueRed>(br + 2 * (n - 16), g + n - 16, src + 2 * (n - 16), t);
}

VASK_TARGET("avx2")
void SplitOverRunAvx2(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, int n, const OverBackground& t) {
  // Must precede the weight test, since both variants step back to n - 16.
  if (n < 16) return SplitOverRunSsse3(br, g, src, n, t);
  if (t.wrb == 0) return SplitOverAvx2<false>(br, g, src, n, t);
  SplitOverAvx2<true>(br, g, src, n, t);
}

VASK_TARGET("avx2") inline void SplitLay16Avx2(std::uint8_t* dst, const std::uint8_t* br, const std::uint8_t* g) {
  const auto* s = &kSplitShuffle;
  __m256i lo;
  __m128i hi;
  // Each lane of `br` holds eight pixels, but all 16 green bytes are put in both lanes, so
  // shuffles that stay within a lane can reach the green they need.
  LayOut256(Load256(br), _mm256_broadcastsi128_si256(Load128(g)), s->pBr, s->pG, s->qBr, s->qG, lo, hi);
  Store256(dst, lo);
  Store128(dst + 32, hi);
}

VASK_TARGET("avx2") void SplitLayAvx2(std::uint8_t* dst, const std::uint8_t* br, const std::uint8_t* g, int n) {
  if (n < 16) return SplitLaySsse3(dst, br, g, n);
  int k = 0;
  for (; k + 16 <= n; k += 16) SplitLay16Avx2(dst + 3 * k, br + 2 * k, g + k);
  // Overlapping is harmless, as the canvas bytes come from `br` and `g` alone and the canvas is
  // not read.
  if (k < n) SplitLay16Avx2(dst + 3 * (n - 16), br + 2 * (n - 16), g + n - 16);
}

namespace {
// Replaces 16 values in place. `a` must be 32-byte aligned, or the aligned load and store fault.
VASK_TARGET("avx2") void Divide16Avx2(std::uint16_t* a) {
  const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
  _mm256_store_si256(reinterpret_cast<__m256i*>(a), Quotient16(_mm256_sub_epi16(x, _mm256_set1_epi16(kSignedOffset))));
}

void DivideAvx2(const std::uint16_t* in, std::uint16_t* out, std::size_t n) {
  DivideInBlocks<16>(in, out, n, Divide16Avx2);
}
}  // namespace

// Entries are positional and must keep the order of RenderKernels' members. Choose this table only
// on a processor with AVX2; short runs and blend tails also use the SSSE3 loops.
const RenderKernels kAvx2Kernels = {PlainRunAvx2,      GreyRunAvx2,      BlendRunAvx2, DivideAvx2,
                                    SplitBlendRunAvx2, SplitOverRunAvx2, SplitLayAvx2};

}  // namespace vask
#endif
