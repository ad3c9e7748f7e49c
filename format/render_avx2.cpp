// The AVX2 loops: 16 pixels a step, the two 8-pixel halves in the two lanes.
#include "format/render_x86.h"

#ifdef VASK_RENDER_X86
namespace vask {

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
  const __m256i grey = _mm256_cmpeq_epi16(_mm256_and_si256(p, _mm256_set1_epi16(Lane(0xFFDF))),
                                          _mm256_mullo_epi16(r5, _mm256_set1_epi16(0x0841)));
  const __m256i idx = _mm256_mullo_epi16(r5, _mm256_set1_epi16(0x0101));
  const __m256i first = _mm256_add_epi8(idx, _mm256_set1_epi8(0x70));
  const __m256i second = _mm256_sub_epi8(idx, _mm256_set1_epi8(0x10));
  const __m256i low = _mm256_or_si256(_mm256_shuffle_epi8(low0, first), _mm256_shuffle_epi8(low1, second));
  const __m256i high = _mm256_or_si256(_mm256_shuffle_epi8(high0, first), _mm256_shuffle_epi8(high1, second));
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
    Store256(d, Blend32<false>(Load256(d), layer, wlo, whi));
    Store128(d + 32, BlendChunk128(Load128(d + 32), layerTail, b, 2));
  }
  if (k < n) BlendRunSsse3(dst + 3 * k, src + 2 * k, n - k, b);
}
namespace {
VASK_TARGET("avx2") void Divide16Avx2(std::uint16_t* a) {
  const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
  _mm256_store_si256(reinterpret_cast<__m256i*>(a), Quotient16(_mm256_sub_epi16(x, _mm256_set1_epi16(kSignedOffset))));
}

void DivideAvx2(const std::uint16_t* in, std::uint16_t* out, std::size_t n) {
  DivideInBlocks<16>(in, out, n, Divide16Avx2);
}
}  // namespace

const Kernels kAvx2Kernels = {PlainRunAvx2, GreyRunAvx2, BlendRunAvx2, DivideAvx2, nullptr};

}  // namespace vask
#endif
