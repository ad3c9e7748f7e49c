// The SSSE3 loops: 8 pixels a step.
#include "format/render_x86.h"

#ifdef VASK_RENDER_X86
namespace vask {

// Eight pixels make 24 bytes: 16 from lo and the lower 8 of hi. A full store of hi would overwrite
// 8 bytes behind the step.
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
  // With n = 13 the loop draws pixels 0-7 and this step draws 5-12. It needs n of at least 8, or
  // the offset would be negative.
  if (k < n) Plain8Ssse3(dst + 3 * (n - 8), src + 2 * (n - 8));
}

// Greys replaced by the scheme's RGB565 value, 8 pixels.
VASK_TARGET("ssse3") inline __m128i Recolour128(__m128i p, const GreyRemap& m) {
  const __m128i r5 = _mm_srli_epi16(p, 11);
  // A grey has red r, green 2r or 2r + 1, and blue r. The mask drops the lowest green bit, and
  // multiplying r by 0x0841 places r, 2r and r in the fields. For r = 3 that gives 0x18C3, which
  // both 0x18C3 and 0x18E3 match.
  const __m128i grey =
      _mm_cmpeq_epi16(_mm_and_si128(p, _mm_set1_epi16(Lane(0xFFDF))), _mm_mullo_epi16(r5, _mm_set1_epi16(0x0841)));
  // Copies r into both bytes of the lane, as the shuffles below look up single bytes.
  const __m128i idx = _mm_mullo_epi16(r5, _mm_set1_epi16(0x0101));
  // Index bytes 0-15 pick from the first table half, 16-31 from the second;
  // a set top bit makes the shuffle give 0.
  const __m128i first = _mm_add_epi8(idx, _mm_set1_epi8(0x70));
  // For r = 15 the first index is 0x7F, which picks byte 15, and the second is 0xFF, which gives
  // 0. For r = 16 they are 0x80 and 0x00, so the second half answers. One of the two lookups is
  // always 0, and OR joins them.
  const __m128i second = _mm_sub_epi8(idx, _mm_set1_epi8(0x10));
  const __m128i low =
      _mm_or_si128(_mm_shuffle_epi8(Load128(m.low), first), _mm_shuffle_epi8(Load128(m.low + 16), second));
  const __m128i high =
      _mm_or_si128(_mm_shuffle_epi8(Load128(m.high), first), _mm_shuffle_epi8(Load128(m.high + 16), second));
  // Each lookup left its byte in both halves of the lane; the low half is kept from one and the
  // high half from the other to form the RGB565 value.
  const __m128i q =
      _mm_or_si128(_mm_and_si128(low, _mm_set1_epi16(0x00FF)), _mm_andnot_si128(_mm_set1_epi16(0x00FF), high));
  // Lanes that failed the grey test keep their own pixel, whatever the lookup gave for their red
  // field.
  return _mm_or_si128(_mm_and_si128(grey, q), _mm_andnot_si128(grey, p));
}

VASK_TARGET("ssse3") inline void Grey8Ssse3(std::uint8_t* dst, const std::uint8_t* src, const GreyRemap& m) {
  __m128i lo, hi;
  Lay128(Recolour128(Load128(src), m), lo, hi);
  Store128(dst, lo);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), hi);
}

// The last step may overlap as in PlainRunSsse3, since the output depends only on src and m. The
// tables in m stand for the scheme only when m.exact is set.
VASK_TARGET("ssse3") void GreyRunSsse3(std::uint8_t* dst, const std::uint8_t* src, int n, const GreyRemap& m) {
  if (n < 8) return GreyRunScalar(dst, src, n, m);
  int k = 0;
  for (; k + 8 <= n; k += 8) Grey8Ssse3(dst + 3 * k, src + 2 * k, m);
  if (k < n) Grey8Ssse3(dst + 3 * (n - 8), src + 2 * (n - 8), m);
}

// Unlike the opaque runs, this one reads the canvas, so an overlapping last step would blend some
// pixels twice. The tail goes to the scalar loop instead, as does a whole run shorter than 8.
VASK_TARGET("ssse3") void BlendRunSsse3(std::uint8_t* dst, const std::uint8_t* src, int n, const LayerBlend& b) {
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint8_t* d = dst + 3 * k;
    __m128i lo, hi;
    Lay128(Load128(src + 2 * k), lo, hi);
    // A step covers 24 bytes, a multiple of three, so it starts on blue each time and chunk 0's
    // weights fit at any k.
    Store128(d, BlendChunk128(Load128(d), lo, b, 0));
    // Bytes 16-23 have the pattern of a chunk at 16; only their low half is used.
    const __m128i below = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + 16));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), BlendChunk128(below, hi, b, 1));
  }
  if (k < n) BlendRunScalar(dst + 3 * k, src + 2 * k, n - k, b);
}
// ---- The split band, 8 pixels a step (BlendBlueRed128 and its kin).

VASK_TARGET("ssse3")
inline void SplitBlend8Ssse3(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, __m128i wrb, __m128i wg) {
  const __m128i p = Load128(src);
  // Interleaving zero first puts each canvas green in the high byte of its lane, leaving the low
  // byte free for the layer's green.
  const __m128i green = BlendGreen128(_mm_unpacklo_epi8(_mm_setzero_si128(), LoadLow64(g)), p, wg);
  Store128(br, BlendBlueRed128(Load128(br), p, wrb));
  StoreLow64(g, _mm_packus_epi16(green, green));
}

// The tail is blended in SplitTail's own 8-pixel buffers, so the full-width loads and stores stay
// off memory behind the run. Each pixel is still blended exactly once, which an overlapping step
// would break. CopyBack must come after the blend, to bring the results into the row.
VASK_TARGET("ssse3")
void SplitBlendRunSsse3(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, int n, const LayerBlend& b) {
  const __m128i wrb = _mm_set1_epi16(PairWeights(b.wrb)), wg = _mm_set1_epi16(PairWeights(b.wg));
  int k = 0;
  for (; k + 8 <= n; k += 8) SplitBlend8Ssse3(br + 2 * k, g + k, src + 2 * k, wrb, wg);
  if (k < n) {
    SplitTail<8> tail(br + 2 * k, g + k, src + 2 * k, n - k);
    SplitBlend8Ssse3(tail.br, tail.g, tail.src, wrb, wg);
    tail.CopyBack();
  }
}

VASK_TARGET("ssse3")
inline void SplitOver8Ssse3(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, const OverBackground& t) {
  const __m128i p = Load128(src);
  // The weight is at most 255, but the bias can reach 65026 and so takes up the lane as an
  // unsigned value.
  const __m128i wrb = _mm_set1_epi16(static_cast<short>(t.wrb)), biasRb = _mm_set1_epi16(Lane(t.biasRb));
  const __m128i blue = Over128(Blue128(p), wrb, biasRb), red = Over128(Red128(p), wrb, biasRb);
  const __m128i green = Over128(Green128(p), _mm_set1_epi16(static_cast<short>(t.wg)), _mm_set1_epi16(Lane(t.biasG)));
  // Both quotients lie in 0-255, so red moves into the high byte without touching blue, giving the
  // blue-red pair order of the row.
  Store128(br, _mm_or_si128(blue, _mm_slli_epi16(red, 8)));
  StoreLow64(g, _mm_packus_epi16(green, green));
}

// The pixels alone decide, so the last step may overlap the one before.
VASK_TARGET("ssse3")
void SplitOverRunSsse3(std::uint8_t* br, std::uint8_t* g, const std::uint8_t* src, int n, const OverBackground& t) {
  if (n < 8) return SplitOverRunScalar(br, g, src, n, t);
  int k = 0;
  for (; k + 8 <= n; k += 8) SplitOver8Ssse3(br + 2 * k, g + k, src + 2 * k, t);
  if (k < n) SplitOver8Ssse3(br + 2 * (n - 8), g + n - 8, src + 2 * (n - 8), t);
}

VASK_TARGET("ssse3") inline void SplitLay8Ssse3(std::uint8_t* dst, const std::uint8_t* br, const std::uint8_t* g) {
  const auto* s = &kSplitShuffle;
  __m128i lo, hi;
  // Turns 16 blue-red bytes and 8 greens into 24 canvas bytes, lo holding the first 16 and the
  // lower half of hi the rest.
  LayOut128(Load128(br), LoadLow64(g), s->pBr, s->pG, s->qBr, s->qG, lo, hi);
  Store128(dst, lo);
  StoreLow64(dst + 16, hi);
}

VASK_TARGET("ssse3") void SplitLaySsse3(std::uint8_t* dst, const std::uint8_t* br, const std::uint8_t* g, int n) {
  if (n < 8) return SplitLayScalar(dst, br, g, n);
  int k = 0;
  for (; k + 8 <= n; k += 8) SplitLay8Ssse3(dst + 3 * k, br + 2 * k, g + k);
  // Overlapping is harmless here because br and g are only read and the same bytes are laid out
  // again.
  if (k < n) SplitLay8Ssse3(dst + 3 * (n - 8), br + 2 * (n - 8), g + n - 8);
}

namespace {
// Works in place on 8 values, which must be 16-byte aligned for the load and store. The offset is
// subtracted first because Quotient8 takes sums in the shifted signed form that the blend's
// multiply-add produces.
VASK_TARGET("ssse3") void Divide8Ssse3(std::uint16_t* a) {
  const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
  _mm_store_si128(reinterpret_cast<__m128i*>(a), Quotient8(_mm_sub_epi16(x, _mm_set1_epi16(kSignedOffset))));
}

void DivideSsse3(const std::uint16_t* in, std::uint16_t* out, std::size_t n) {
  DivideInBlocks<8>(in, out, n, Divide8Ssse3);
}
}  // namespace

// The entries are matched to RenderKernels by position, so their order must follow its fields.
const RenderKernels kSsse3Kernels = {PlainRunSsse3,      GreyRunSsse3,      BlendRunSsse3, DivideSsse3,
                                     SplitBlendRunSsse3, SplitOverRunSsse3, SplitLaySsse3};

}  // namespace vask
#endif
