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
#include <cstring>

#include "format/render_kernels.h"

#define VASK_TARGET(isa) __attribute__((target(isa)))
#define VASK_AVX512BW VASK_TARGET("avx512f,avx512bw,avx512vl")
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

// The canvas byte (of its lane's 8 pixels) that byte i of a P or a Q
// control takes, or -1 for none.
constexpr int PSource(int i) { return i < 16 ? i : (i < 24 ? -1 : i - 24); }
constexpr int QSource(int i) { return i < 16 ? (i < 8 ? 16 + i : -1) : i - 8; }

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
  for (int i = 0; i < 32; ++i) {
    Route(s.pBg, s.pR, i, PSource(i));
    Route(s.qBg, s.qR, i, QSource(i));
  }
  return s;
}
constexpr ShuffleControls kShuffle = MakeShuffleControls();

// The same from a split row (SplitBand in render.cpp): from its blue-red
// pairs, and from its green bytes, of which each lane holds those of both
// lanes' pixels.
struct SplitShuffleControls {
  alignas(32) std::uint8_t pBr[32], pG[32], qBr[32], qG[32];
};

constexpr void RouteSplit(std::uint8_t* br, std::uint8_t* g, int t, int o) {
  if (o < 0) {
    br[t] = 0x80, g[t] = 0x80;
    return;
  }
  const int j = o / 3, c = o % 3;
  br[t] = static_cast<std::uint8_t>(c == 1 ? 0x80 : 2 * j + c / 2);
  g[t] = static_cast<std::uint8_t>(c == 1 ? 8 * (t / 16) + j : 0x80);
}

constexpr SplitShuffleControls MakeSplitShuffleControls() {
  SplitShuffleControls s{};
  for (int i = 0; i < 32; ++i) {
    RouteSplit(s.pBr, s.pG, i, PSource(i));
    RouteSplit(s.qBr, s.qG, i, QSource(i));
  }
  return s;
}
constexpr SplitShuffleControls kSplitShuffle = MakeSplitShuffleControls();

// ---- SSSE3: 8 pixels a step ----

// Each channel of 8 pixels widened to 0-255, in the low byte of its lane.
VASK_TARGET("ssse3") inline __m128i Blue128(__m128i p) {
  return _mm_mulhi_epu16(_mm_slli_epi16(p, 11), _mm_set1_epi16(264));
}
VASK_TARGET("ssse3") inline __m128i Green128(__m128i p) {
  return _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(0x07E0)), _mm_set1_epi16(8320));
}
VASK_TARGET("ssse3") inline __m128i Red128(__m128i p) {
  return _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(Lane(0xF800))), _mm_set1_epi16(264));
}

// The 24 canvas bytes of 8 pixels, shuffled out of `a` and `b` by the first
// lane of the P and Q controls of each: bytes 0-15 in `lo`, 16-23 in the
// low half of `hi`.
VASK_TARGET("ssse3")
inline void LayOut128(__m128i a, __m128i b, const std::uint8_t* pA, const std::uint8_t* pB, const std::uint8_t* qA,
                      const std::uint8_t* qB, __m128i& lo, __m128i& hi) {
  lo = _mm_or_si128(_mm_shuffle_epi8(a, _mm_load_si128(reinterpret_cast<const __m128i*>(pA))),
                    _mm_shuffle_epi8(b, _mm_load_si128(reinterpret_cast<const __m128i*>(pB))));
  hi = _mm_or_si128(_mm_shuffle_epi8(a, _mm_load_si128(reinterpret_cast<const __m128i*>(qA))),
                    _mm_shuffle_epi8(b, _mm_load_si128(reinterpret_cast<const __m128i*>(qB))));
}

// The 24 canvas bytes of 8 pixels.
VASK_TARGET("ssse3") inline void Lay128(__m128i p, __m128i& lo, __m128i& hi) {
  const auto* s = &kShuffle;
  LayOut128(_mm_or_si128(Blue128(p), _mm_slli_epi16(Green128(p), 8)), Red128(p), s->pBg, s->pR, s->qBg, s->qR, lo, hi);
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

// Each channel of 16 pixels widened to 0-255, in the low byte of its lane.
VASK_TARGET("avx2") inline __m256i Blue256(__m256i p) {
  return _mm256_mulhi_epu16(_mm256_slli_epi16(p, 11), _mm256_set1_epi16(264));
}
VASK_TARGET("avx2") inline __m256i Green256(__m256i p) {
  return _mm256_mulhi_epu16(_mm256_and_si256(p, _mm256_set1_epi16(0x07E0)), _mm256_set1_epi16(8320));
}
VASK_TARGET("avx2") inline __m256i Red256(__m256i p) {
  return _mm256_mulhi_epu16(_mm256_and_si256(p, _mm256_set1_epi16(Lane(0xF800))), _mm256_set1_epi16(264));
}

// The 48 canvas bytes of 16 pixels, shuffled out of `a` and `b` by the P
// and Q controls of each: bytes 0-31 in `lo`, 32-47 in `hi`.
VASK_TARGET("avx2")
inline void LayOut256(__m256i a, __m256i b, const std::uint8_t* pA, const std::uint8_t* pB, const std::uint8_t* qA,
                      const std::uint8_t* qB, __m256i& lo, __m128i& hi) {
  const __m256i pv = _mm256_or_si256(_mm256_shuffle_epi8(a, Load256(pA)), _mm256_shuffle_epi8(b, Load256(pB)));
  const __m256i qv = _mm256_or_si256(_mm256_shuffle_epi8(a, Load256(qA)), _mm256_shuffle_epi8(b, Load256(qB)));
  lo = _mm256_or_si256(pv, _mm256_permute2x128_si256(qv, qv, 0x08));
  hi = _mm256_extracti128_si256(qv, 1);
}

// The 48 canvas bytes of 16 pixels.
VASK_TARGET("avx2") inline void Lay256(__m256i p, __m256i& lo, __m128i& hi) {
  const auto* s = &kShuffle;
  LayOut256(_mm256_or_si256(Blue256(p), _mm256_slli_epi16(Green256(p), 8)), Red256(p), s->pBg, s->pR, s->qBg, s->qR, lo,
            hi);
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

// How far ahead of the loads the layer's pixels are asked for. An eft frame
// larger than the processor's second level cache streams its eight layers
// in turns, a band of rows each, which the hardware's own prefetching
// follows badly; a row or so ahead reaches into the next record.
constexpr int kAhead = 1024;

// ---- The split band (SplitBand in render.cpp), 8 and 16 pixels a step.
// Each channel goes into 16-bit lanes that pair the layer's byte (low)
// with the byte below (high), so one multiply-add with the weights
// (w, 255 − w) blends it as BlendChunk128 does; only the green bytes need
// a byte shuffle (to pack them), where canvas order needs several a step.

// The weight pair of such a lane: w for the layer's byte, 255 − w for the one below.
constexpr short PairWeights(std::uint32_t w) { return Lane(w | ((255 - w) << 8)); }

VASK_TARGET("ssse3") inline __m128i LoadLow64(const std::uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
VASK_TARGET("ssse3") inline void StoreLow64(std::uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// The quotients of such pairs, in the low byte of each lane.
VASK_TARGET("ssse3") inline __m128i BlendPairs128(__m128i pairs, __m128i weights) {
  return Quotient8(_mm_maddubs_epi16(weights, _mm_xor_si128(pairs, _mm_set1_epi8(-128))));
}

// 8 blue-red pairs of a split row under the layer's pixels `p`.
VASK_TARGET("ssse3") inline __m128i BlendBlueRed128(__m128i below, __m128i p, __m128i weights) {
  const __m128i blue = BlendPairs128(_mm_or_si128(Blue128(p), _mm_slli_epi16(below, 8)), weights);
  const __m128i red =
      BlendPairs128(_mm_or_si128(Red128(p), _mm_and_si128(below, _mm_set1_epi16(Lane(0xFF00)))), weights);
  return _mm_or_si128(blue, _mm_slli_epi16(red, 8));
}

// 8 green bytes, given as the high bytes of 16-bit lanes, under `p`.
VASK_TARGET("ssse3") inline __m128i BlendGreen128(__m128i belowHigh, __m128i p, __m128i weights) {
  return BlendPairs128(_mm_or_si128(Green128(p), belowHigh), weights);
}

// A widened channel `l` over the background: ((w · l + bias) · 257) >> 16
// with the weight and bias of OverBackground.
VASK_TARGET("ssse3") inline __m128i Over128(__m128i l, __m128i weight, __m128i bias) {
  return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(l, weight), bias), _mm_set1_epi16(kQuotientFactor));
}

// The last `left` pixels of a split run, fewer than a step of kStep, copied
// into arrays of a whole step and back, so that a step reads and writes
// nothing beyond the run.
template <int kStep>
struct SplitTail {
  alignas(32) std::uint8_t br[2 * kStep] = {}, g[kStep] = {}, src[2 * kStep] = {};
  SplitTail(std::uint8_t* rowBr, std::uint8_t* rowG, const std::uint8_t* pixels, int left)
      : rowBr_(rowBr), rowG_(rowG), left_(static_cast<std::size_t>(left)) {
    std::memcpy(br, rowBr, 2 * left_);
    std::memcpy(g, rowG, left_);
    std::memcpy(src, pixels, 2 * left_);
  }
  void CopyBack() const {
    std::memcpy(rowBr_, br, 2 * left_);
    std::memcpy(rowG_, g, left_);
  }

 private:
  std::uint8_t* rowBr_;
  std::uint8_t* rowG_;
  std::size_t left_;
};

// ---- The same 16 pixels a step.

VASK_TARGET("avx2") inline __m256i BlendPairs256(__m256i pairs, __m256i weights) {
  return Quotient16(_mm256_maddubs_epi16(weights, _mm256_xor_si256(pairs, _mm256_set1_epi8(-128))));
}

// Blue and red together: the layer's bytes laid out as the pairs below are,
// then byte unpacks pair each with the one below (pixels 0-3 with 8-11 and
// 4-7 with 12-15, which packing undoes).
VASK_TARGET("avx2") inline __m256i BlendBlueRed256(__m256i below, __m256i p, __m256i weights) {
  const __m256i flip = _mm256_set1_epi8(-128);
  const __m256i layer = _mm256_xor_si256(_mm256_or_si256(Blue256(p), _mm256_slli_epi16(Red256(p), 8)), flip);
  const __m256i under = _mm256_xor_si256(below, flip);
  const __m256i lo = Quotient16(_mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(layer, under)));
  const __m256i hi = Quotient16(_mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(layer, under)));
  return _mm256_packus_epi16(lo, hi);
}

// 16 green bytes below, as the high bytes of 16-bit lanes, under `p`.
VASK_TARGET("avx2") inline __m256i BlendGreen256High(__m256i belowHigh, __m256i p, __m256i weights) {
  return BlendPairs256(_mm256_or_si256(Green256(p), belowHigh), weights);
}

// The same from the 16 green bytes as they are held.
VASK_TARGET("avx2") inline __m256i BlendGreen256(__m128i below, __m256i p, __m256i weights) {
  return BlendGreen256High(_mm256_slli_epi16(_mm256_cvtepu8_epi16(below), 8), p, weights);
}

VASK_TARGET("avx2") inline __m256i Over256(__m256i l, __m256i weight, __m256i bias) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(l, weight), bias), _mm256_set1_epi16(kQuotientFactor));
}

// ---- AVX-512 pieces of both AVX-512 variants (F, BW and VL; the widest
// also VBMI).

VASK_AVX512BW inline __m512i Quotient32(__m512i m) {
  return _mm512_mulhi_epu16(_mm512_add_epi16(m, _mm512_set1_epi16(kQuotientBias)), _mm512_set1_epi16(kQuotientFactor));
}

// Quotient32 over `in` (render_avx512bw.cpp), for the tests.
void DivideAvx512(const std::uint16_t* in, std::uint16_t* out, std::size_t n);

// The loops the wider variants fall back to.
VASK_TARGET("ssse3") void PlainRunSsse3(std::uint8_t* dst, const std::uint8_t* src, int n);
VASK_TARGET("ssse3") void GreyRunSsse3(std::uint8_t* dst, const std::uint8_t* src, int n, const GreyRemap& m);
VASK_TARGET("ssse3") void BlendRunSsse3(std::uint8_t* dst, const std::uint8_t* src, int n, const LayerBlend& b);
VASK_TARGET("avx2") void PlainRunAvx2(std::uint8_t* dst, const std::uint8_t* src, int n);
VASK_TARGET("avx2") void GreyRunAvx2(std::uint8_t* dst, const std::uint8_t* src, int n, const GreyRemap& m);
VASK_TARGET("avx2") void BlendRunAvx2(std::uint8_t* dst, const std::uint8_t* src, int n, const LayerBlend& b);
VASK_TARGET("avx2")
void SplitOverRunAvx2(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, int n, const OverBackground& t);
VASK_TARGET("avx2") void SplitLayAvx2(std::uint8_t* dst, const std::uint8_t* br, const std::uint8_t* g, int n);
VASK_TARGET("ssse3")
void SplitOverRunSsse3(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, int n, const OverBackground& t);
VASK_TARGET("ssse3") void SplitLaySsse3(std::uint8_t* dst, const std::uint8_t* br, const std::uint8_t* g, int n);

}  // namespace vask
#endif
