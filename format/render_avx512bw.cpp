// The AVX-512 loops for processors without VBMI (F, BW and VL): the split
// band 32 pixels a step, as the AVX2 loops hold it 16 at a time (each
// channel in 16-bit lanes that pair the layer's byte with the byte below);
// the rest are the AVX2 loops, which without byte permutes do as well.
#include "format/render_x86.h"

#ifdef VASK_RENDER_X86
namespace vask {

// GCC 12's own AVX-512 headers pass an "undefined" register to some
// conversions and then warn about it where they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Each channel of 32 pixels widened to 0-255, in the low byte of its lane.
VASK_AVX512BW inline __m512i Blue512(__m512i p) {
  return _mm512_mulhi_epu16(_mm512_slli_epi16(p, 11), _mm512_set1_epi16(264));
}
VASK_AVX512BW inline __m512i Green512(__m512i p) {
  return _mm512_mulhi_epu16(_mm512_and_si512(p, _mm512_set1_epi16(0x07E0)), _mm512_set1_epi16(8320));
}
VASK_AVX512BW inline __m512i Red512(__m512i p) {
  return _mm512_mulhi_epu16(_mm512_and_si512(p, _mm512_set1_epi16(Lane(0xF800))), _mm512_set1_epi16(264));
}

// Ternary logic: (a | b) ^ c, and a | (b & c).
constexpr int kOrXor = 0x56, kOrAnd = 0xF8;

// The quotients of pairs (the layer's byte low, the byte below high) not
// yet taken as signed, in the low byte of each lane.
VASK_AVX512BW inline __m512i BlendPairs512(__m512i pairs, __m512i weights) {
  return Quotient32(_mm512_maddubs_epi16(weights, pairs));
}

// 32 blue-red pairs of a split row under the layer's pixels `p`, and 32
// green bytes (widened to lanes) under them.
VASK_AVX512BW inline __m512i BlendBlueRed512(__m512i below, __m512i p, __m512i weights) {
  const __m512i flip = _mm512_set1_epi8(-128);
  const __m512i blue =
      BlendPairs512(_mm512_ternarylogic_epi32(Blue512(p), _mm512_slli_epi16(below, 8), flip, kOrXor), weights);
  const __m512i red = BlendPairs512(
      _mm512_xor_si512(_mm512_ternarylogic_epi32(Red512(p), below, _mm512_set1_epi16(Lane(0xFF00)), kOrAnd), flip),
      weights);
  return _mm512_or_si512(blue, _mm512_slli_epi16(red, 8));
}

VASK_AVX512BW inline __m256i BlendGreen512(__m256i below, __m512i p, __m512i weights) {
  const __m512i pairs = _mm512_ternarylogic_epi32(Green512(p), _mm512_slli_epi16(_mm512_cvtepu8_epi16(below), 8),
                                                  _mm512_set1_epi8(-128), kOrXor);
  return _mm512_cvtepi16_epi8(BlendPairs512(pairs, weights));
}

// 32 pixels a step; the last few with masks (lanes beyond the run are
// neither read nor written). A layer whose red and blue weight is 0 (the
// first) leaves those bytes as they are.
template <bool kBlueRed>
VASK_AVX512BW void SplitBlendAvx512Bw(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, int n,
                                      const LayerBlend& b) {
  const __m512i wrb = _mm512_set1_epi16(PairWeights(b.wrb)), wg = _mm512_set1_epi16(PairWeights(b.wg));
  int k = 0;
  for (; k + 32 <= n; k += 32) {
    const __m512i p = _mm512_loadu_si512(src + 2 * k);
    if constexpr (kBlueRed) _mm512_storeu_si512(br + 2 * k, BlendBlueRed512(_mm512_loadu_si512(br + 2 * k), p, wrb));
    Store256(g + k, BlendGreen512(Load256(g + k), p, wg));
  }
  if (k < n) {
    const __mmask32 m = (__mmask32{1} << (n - k)) - 1;
    const __m512i p = _mm512_maskz_loadu_epi16(m, src + 2 * k);
    if constexpr (kBlueRed)
      _mm512_mask_storeu_epi16(br + 2 * k, m, BlendBlueRed512(_mm512_maskz_loadu_epi16(m, br + 2 * k), p, wrb));
    _mm256_mask_storeu_epi8(g + k, m, BlendGreen512(_mm256_maskz_loadu_epi8(m, g + k), p, wg));
  }
}

VASK_AVX512BW void SplitBlendRunAvx512Bw(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, int n,
                                         const LayerBlend& b) {
  if (b.wrb == 0) return SplitBlendAvx512Bw<false>(br, g, src, n, b);
  SplitBlendAvx512Bw<true>(br, g, src, n, b);
}

namespace {
VASK_AVX512BW void Divide32Avx512(std::uint16_t* a) {
  _mm512_store_si512(a, Quotient32(_mm512_sub_epi16(_mm512_load_si512(a), _mm512_set1_epi16(kSignedOffset))));
}
}  // namespace

// The quotient both AVX-512 variants blend with.
void DivideAvx512(const std::uint16_t* in, std::uint16_t* out, std::size_t n) {
  DivideInBlocks<32>(in, out, n, Divide32Avx512);
}

const RenderKernels kAvx512BwKernels = {PlainRunAvx2,          GreyRunAvx2,      BlendRunAvx2, DivideAvx512,
                                        SplitBlendRunAvx512Bw, SplitOverRunAvx2, SplitLayAvx2};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace vask
#endif
