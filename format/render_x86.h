#pragma once
// What the x86 vector loops share: the lay-out of 8 and 16 pixels as canvas
// bytes, the blend's division, and the narrower loops the wider ones fall
// back to. Each function carries its instruction set as a target
// attribute, so the build runs on any x86-64 and render.cpp picks a
// variant at run time.
#if defined(__x86_64__) || defined(__i386__)
#define VASK_RENDER_X86 1
#include <immintrin.h>

#include <algorithm>

#include "format/render_kernels.h"

#define VASK_TARGET(isa) __attribute__((target(isa)))
#define VASK_AVX512 VASK_TARGET("avx512f,avx512bw,avx512vl,avx512vbmi")

namespace vask {

// x86 vector loops. Pixels are widened in 16-bit lanes by multiplying the
// masked field into the high half: (v << 3) | (v >> 2) is v · 33 / 4 and
// (v << 2) | (v >> 4) is v · 65 / 16, both exact for 5- and 6-bit v. Blue
// and green then share a lane (blue low byte, green high byte), red has one
// of its own, and byte shuffles lay 8 pixels out as 24 canvas bytes.

constexpr short Lane(unsigned v) {
  return static_cast<short>(v > 32767 ? static_cast<int>(v) - 65536 : static_cast<int>(v));
}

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

// BlendByte (format/blend.h) for 16 bytes at once, and the building block
// of the wider blends: the multiply-add gives (255 − w) · below + w · layer
// less 255 · 128, Quotient8 its exact quotient by 255. RenderVariants tests
// hold every variant's blend to BlendLayerPixel for every layer and every
// byte pair in every lane.
// Blends one 16-byte chunk of pattern c: `below` canvas bytes, `layer`
// colour bytes. The quotients (0 … 255) pack without saturating.
VASK_TARGET("ssse3") inline __m128i BlendChunk128(__m128i below, __m128i layer, const LayerBlend& b, int c) {
  const __m128i flip = _mm_set1_epi8(-128);
  const __m128i lo = _mm_xor_si128(_mm_unpacklo_epi8(below, layer), flip);
  const __m128i hi = _mm_xor_si128(_mm_unpackhi_epi8(below, layer), flip);
  return _mm_packus_epi16(Quotient8(_mm_maddubs_epi16(Load128(b.lo + 16 * c), lo)),
                          Quotient8(_mm_maddubs_epi16(Load128(b.hi + 16 * c), hi)));
}

// ---- AVX2 pieces the AVX-512 loops use too ----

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

VASK_TARGET("avx2") inline __m256i Quotient16(__m256i m) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(m, _mm256_set1_epi16(kQuotientBias)), _mm256_set1_epi16(kQuotientFactor));
}

// 32 canvas bytes blended with 32 layer bytes as BlendChunk128 does; wlo and
// whi hold the weight pairs of their two 16-byte chunks. With kFlipped the
// layer bytes come as l − 128 already.
template <bool kFlipped>
VASK_TARGET("avx2")
inline __m256i Blend32(__m256i below, __m256i layer, __m256i wlo, __m256i whi) {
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

// The loops the wider variants fall back to.
VASK_TARGET("ssse3") void PlainRunSsse3(std::uint8_t* dst, const std::uint8_t* src, int n);
VASK_TARGET("ssse3") void GreyRunSsse3(std::uint8_t* dst, const std::uint8_t* src, int n, const GreyRemap& m);
VASK_TARGET("ssse3") void BlendRunSsse3(std::uint8_t* dst, const std::uint8_t* src, int n, const LayerBlend& b);
VASK_TARGET("avx2") void PlainRunAvx2(std::uint8_t* dst, const std::uint8_t* src, int n);
VASK_TARGET("avx2") void GreyRunAvx2(std::uint8_t* dst, const std::uint8_t* src, int n, const GreyRemap& m);
VASK_TARGET("avx2") void BlendRunAvx2(std::uint8_t* dst, const std::uint8_t* src, int n, const LayerBlend& b);

}  // namespace vask
#endif
