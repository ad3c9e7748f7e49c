// The AVX2 convert, mark and emit loops (with BMI1 and POPCNT), for
// processors without AVX-512.
#include "format/encode_kernels.h"

#ifdef VASK_ENCODE_X86
#include <immintrin.h>
#endif

namespace vask::encode {

#ifdef VASK_ENCODE_X86

namespace {

// GCC 12's own vector headers pass an "undefined" register to some
// intrinsics and then warn about it where they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// AVX2 (with BMI1 and POPCNT; no BMI2: its bit deposit is slow on some
// processors that have AVX2). Convert: 16 pixels a step, four 16-byte
// loads each put four pixels into one 128-bit half, a byte shuffle per
// half widens them to 32-bit lanes, which are packed and compared with the
// key. Emit: 8 pixels a step; their records are laid out as words (x, y,
// count, pixel) two to a 128-bit register, and a byte shuffle per pair of
// pixels, picked by what each pixel writes, keeps the words that go out.

// Per half: four 3-byte pixels from bytes 0-11 (`kFromFront`) or 4-15
// (`kFromBack`) into the low three bytes of each 32-bit lane.
alignas(32) constexpr std::array<std::uint8_t, 32> kWidenFrontBack = {0,  1,  2,  0x80, 3,  4,  5,  0x80, 6, 7, 8, 0x80,
                                                                      9,  10, 11, 0x80, 4,  5,  6,  0x80, 7, 8, 9, 0x80,
                                                                      10, 11, 12, 0x80, 13, 14, 15, 0x80};
alignas(32) constexpr std::array<std::uint8_t, 32> kWidenBackBack = {
    4, 5, 6, 0x80, 7, 8, 9, 0x80, 10, 11, 12, 0x80, 13, 14, 15, 0x80,
    4, 5, 6, 0x80, 7, 8, 9, 0x80, 10, 11, 12, 0x80, 13, 14, 15, 0x80};

VASK_ENCODE_AVX2 inline __m256i LoadHalves(const std::uint8_t* lo, const std::uint8_t* hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

// Eight 0x00RRGGBB lanes to RGB565 in the low 16 bits of each lane.
VASK_ENCODE_AVX2 inline __m256i Pack565(__m256i v) {
  const __m256i red = _mm256_and_si256(_mm256_srli_epi32(v, 8), _mm256_set1_epi32(0xF800));
  const __m256i green = _mm256_and_si256(_mm256_srli_epi32(v, 5), _mm256_set1_epi32(0x07E0));
  const __m256i blue = _mm256_and_si256(_mm256_srli_epi32(v, 3), _mm256_set1_epi32(0x001F));
  return _mm256_or_si256(_mm256_or_si256(red, green), blue);
}

VASK_ENCODE_AVX2 void Convert24Avx2(const std::uint8_t* src, int n, bool keyed, std::uint32_t key, Chunk& c) {
  const __m256i frontBack = _mm256_load_si256(reinterpret_cast<const __m256i*>(kWidenFrontBack.data()));
  const __m256i backBack = _mm256_load_si256(reinterpret_cast<const __m256i*>(kWidenBackBack.data()));
  // No 24-bit lane equals ~0, so without a key every pixel is drawn.
  const __m256i match = _mm256_set1_epi32(keyed ? static_cast<int>(key) : -1);
  auto* bits = reinterpret_cast<std::uint8_t*>(c.drawn.data());
  int i = 0;
  // The loads end exactly at the last byte of the step's sixteenth pixel.
  for (; i + 16 <= n; i += 16) {
    const std::uint8_t* s = src + 3 * i;
    const __m256i a = _mm256_shuffle_epi8(LoadHalves(s, s + 8), frontBack);       // pixels 0-7
    const __m256i b = _mm256_shuffle_epi8(LoadHalves(s + 20, s + 32), backBack);  // pixels 8-15
    // packus interleaves the halves; the qword permute puts them back in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(Pack565(a), Pack565(b)), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.packed.data() + i), packed);
    const auto keyA = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, match))));
    const auto keyB = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(b, match))));
    const auto drawn = static_cast<std::uint16_t>(~(keyA | keyB << 8));
    std::memcpy(bits + i / 8, &drawn, 2);
  }
  if (i < n) {  // fewer than 16 pixels: one at a time, whole bytes of the mask
    std::uint32_t drawn = 0;
    for (int k = 0; i + k < n; ++k) {
      const std::uint8_t* p = src + 3 * (i + k);
      const std::uint32_t colour =
          (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
      c.packed[static_cast<std::size_t>(i) + static_cast<std::size_t>(k)] = PackRgb565(colour);
      drawn |= static_cast<std::uint32_t>(!keyed || colour != key) << k;
    }
    std::memcpy(bits + i / 8, &drawn, 2);
  }
}

// Per pair of pixels, indexed by drawn bits (0-1) and start bits (2-3):
// the bytes of the two records [x y count pixel] [x y count pixel] that go
// out (the whole record where a run starts, the pixel alone where one goes
// on), and how many.
struct PairShuffle {
  std::array<std::array<std::uint8_t, 16>, 16> bytes;
  std::array<std::uint8_t, 16> length;
};
constexpr PairShuffle MakePairShuffle() {
  PairShuffle t{};
  for (int m = 0; m < 16; ++m) {
    int at = 0;
    for (int pixel = 0; pixel < 2; ++pixel) {
      const bool drawn = ((m >> pixel) & 1) != 0, start = ((m >> (2 + pixel)) & 1) != 0;
      const int first = start ? 0 : drawn ? 3 : 4;  // words of the record kept: first..3
      for (int w = first; w < 4; ++w) {
        t.bytes[static_cast<std::size_t>(m)][static_cast<std::size_t>(at++)] =
            static_cast<std::uint8_t>(8 * pixel + 2 * w);
        t.bytes[static_cast<std::size_t>(m)][static_cast<std::size_t>(at++)] =
            static_cast<std::uint8_t>(8 * pixel + 2 * w + 1);
      }
    }
    t.length[static_cast<std::size_t>(m)] = static_cast<std::uint8_t>(at);
    for (; at < 16; ++at) t.bytes[static_cast<std::size_t>(m)][static_cast<std::size_t>(at)] = 0x80;
  }
  return t;
}
alignas(16) constexpr PairShuffle kPairShuffle = MakePairShuffle();

VASK_ENCODE_AVX2 inline std::uint8_t* PutPair(std::uint8_t* p, __m128i records, unsigned drawn, unsigned starts) {
  const unsigned m = (drawn & 3) | (starts & 3) << 2;
  const __m128i pick = _mm_load_si128(reinterpret_cast<const __m128i*>(kPairShuffle.bytes[m].data()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi8(records, pick));
  return p + kPairShuffle.length[m];
}

// The records of one mask word, 8 pixels a step, while at least 16 bytes
// past them may be written.
VASK_ENCODE_AVX2 inline std::uint8_t* EmitWordAvx2(const Chunk& c, int w, int x0, __m128i yWords, std::uint8_t* p) {
  const auto* drawnBytes = reinterpret_cast<const std::uint8_t*>(c.drawn.data());
  const auto* startBytes = reinterpret_cast<const std::uint8_t*>(c.starts.data());
  const __m128i lanes16 = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i lanes32 = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int g = 64 * w; g < 64 * w + 64; g += 8) {
    const unsigned drawn8 = drawnBytes[g / 8], starts8 = startBytes[g / 8];
    if (drawn8 == 0) continue;
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.packed.data() + g));
    if (drawn8 == 0xFF && starts8 == 0) {  // inside a run: the pixels as they are
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), px);
      p += 16;
      continue;
    }
    __m128i counts = _mm_setzero_si128();
    if (starts8 != 0) {
      // Count of a run starting at lane j: trailing zeros of the
      // inverted drawn bits from j on, read off the float exponent of
      // the lowest set bit (the spare zero words end the chunk).
      std::uint32_t window;
      std::memcpy(&window, drawnBytes + g / 8, 4);
      if ((~window >> 8) != 0) {
        const __m256i v = _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(~window)), lanes32);
        const __m256i lowest = _mm256_and_si256(v, _mm256_sub_epi32(_mm256_setzero_si256(), v));
        const __m256i exponent = _mm256_and_si256(
            _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(lowest)), 23), _mm256_set1_epi32(0xFF));
        const __m256i count = _mm256_sub_epi32(exponent, _mm256_set1_epi32(127));
        counts = _mm_packus_epi32(_mm256_castsi256_si128(count), _mm256_extracti128_si256(count, 1));
      } else {  // drawn for the next 24 pixels at least: look past the window
        alignas(16) std::array<std::uint16_t, 8> far{};
        for (unsigned left = starts8; left != 0; left &= left - 1) {
          const int j = std::countr_zero(left);
          far[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(NextClear(c.drawn.data(), g + j) - (g + j));
        }
        counts = _mm_load_si128(reinterpret_cast<const __m128i*>(far.data()));
      }
    }
    const __m128i xs = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(x0 + g)), lanes16);
    const __m128i xyLo = _mm_unpacklo_epi16(xs, yWords), xyHi = _mm_unpackhi_epi16(xs, yWords);
    const __m128i cpLo = _mm_unpacklo_epi16(counts, px), cpHi = _mm_unpackhi_epi16(counts, px);
    p = PutPair(p, _mm_unpacklo_epi32(xyLo, cpLo), drawn8, starts8);
    p = PutPair(p, _mm_unpackhi_epi32(xyLo, cpLo), drawn8 >> 2, starts8 >> 2);
    p = PutPair(p, _mm_unpacklo_epi32(xyHi, cpHi), drawn8 >> 4, starts8 >> 4);
    p = PutPair(p, _mm_unpackhi_epi32(xyHi, cpHi), drawn8 >> 6, starts8 >> 6);
  }
  return p;
}

VASK_ENCODE_AVX2 std::size_t EmitAvx2(const Chunk& c, int n, int x0, int y, std::uint8_t* out,
                                      const std::uint8_t* outEnd) {
  const __m128i yWords = _mm_set1_epi16(static_cast<short>(y));
  // Each 16-byte store reaches at most 16 bytes past the word's output.
  return EmitWalk<16>(c, n, x0, y, out, outEnd,
                      [&c, x0, yWords](int w, std::uint64_t, std::uint8_t* p)
                          VASK_ENCODE_AVX2 { return EmitWordAvx2(c, w, x0, yWords, p); });
}

VASK_ENCODE_AVX2 void MarkStartsAvx2(Chunk& c, int words, bool continuing, std::size_t& drawnCount,
                                     std::size_t& startCount) {
  MarkStartsWith(c, words, continuing, drawnCount, startCount);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

constexpr Kernels kAvx2 = {MarkStartsAvx2, Convert24Avx2, EmitAvx2};

}  // namespace

const Kernels* Avx2Kernels() { return &kAvx2; }

#else

const Kernels* Avx2Kernels() { return nullptr; }

#endif  // VASK_ENCODE_X86

}  // namespace vask::encode
