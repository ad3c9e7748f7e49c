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
VASK_AVX512 inline void Widen512(__m512i p, __m512i& br, __m512i& g, const std::uint8_t* five,
                                 const std::uint8_t* six) {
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

VASK_AVX512 inline __m512i Quotient32(__m512i m) {
  return _mm512_mulhi_epu16(_mm512_add_epi16(m, _mm512_set1_epi16(kQuotientBias)), _mm512_set1_epi16(kQuotientFactor));
}

// 64 canvas bytes blended with 64 layer bytes that come as l − 128: BlendByte
// as BlendChunk128 computes it, four chunks a register.
VASK_AVX512 inline __m512i Blend64(__m512i below, __m512i layer, __m512i wlo, __m512i whi) {
  const __m512i b = _mm512_xor_si512(below, _mm512_set1_epi8(-128));
  const __m512i lo = Quotient32(_mm512_maddubs_epi16(wlo, _mm512_unpacklo_epi8(b, layer)));
  const __m512i hi = Quotient32(_mm512_maddubs_epi16(whi, _mm512_unpackhi_epi8(b, layer)));
  return _mm512_packus_epi16(lo, hi);
}

// How far ahead of the loads the layer's pixels are asked for. An eft frame
// larger than the processor's second level cache streams its eight layers
// in turns, a band of rows each, which the hardware's own prefetching
// follows badly; a row or so ahead reaches into the next record.
constexpr int kAhead = 1024;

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

VASK_AVX512 void OverRunAvx512(std::uint8_t* dst, const std::uint8_t* src, int n, const OverBackground& t) {
  if (n < 32) return OverRunScalar(dst, src, n, t);
  // The pixels depend on the layer alone, so the last step may overlap.
  for (int k = 0;; k += 32) {
    const int at = std::min(k, n - 32);
    _mm_prefetch(reinterpret_cast<const char*>(src + 2 * at + kAhead), _MM_HINT_T0);
    __m512i lo, hi;
    Lay512(LoadPixels512(src + 2 * at), lo, hi, t.five, t.six);
    Store96(dst + 3 * at, lo, hi);
    if (at == n - 32) break;
  }
}

namespace {
VASK_AVX512 void Divide32Avx512(std::uint16_t* a) {
  _mm512_store_si512(a, Quotient32(_mm512_sub_epi16(_mm512_load_si512(a), _mm512_set1_epi16(kSignedOffset))));
}

void DivideAvx512(const std::uint16_t* in, std::uint16_t* out, std::size_t n) {
  DivideInBlocks<32>(in, out, n, Divide32Avx512);
}
}  // namespace

const Kernels kAvx512Kernels = {PlainRunAvx512, GreyRunAvx512, BlendRunAvx512, DivideAvx512, OverRunAvx512};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace vask
#endif
