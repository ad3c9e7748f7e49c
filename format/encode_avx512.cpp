// The AVX-512 convert, mark and emit loops (with BMI2), for processors that
// have F, BW, VL, CD, VBMI and VBMI2.
#include "format/encode_kernels.h"

#include <bit>

#ifdef VASK_ENCODE_X86
#include <immintrin.h>
#endif

namespace vask::encode {

#ifdef VASK_ENCODE_X86

namespace {

// GCC 12's own AVX-512 headers pass an "undefined" register to some
// intrinsics and then warn about it where they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// AVX-512. Convert: 32 pixels of 3 bytes at a time, two byte permutes over
// the 96 bytes give each pixel a word of red and green and a word of blue,
// which are compared with the key and packed. Emit: 16 pixels a step, each
// a qword lane holding a whole record head (x, y, count, pixel); a word
// mask keeps all four words where a run starts, the pixel alone where one
// goes on and nothing for a transparent pixel, and a compress per 8 lanes
// lays them out as they go to memory.

struct Spread24 {
  std::array<std::uint8_t, 64> redGreen, blue;
};
constexpr Spread24 MakeSpread24() {
  Spread24 s{};
  for (int j = 0; j < 32; ++j) {
    const auto at = 2 * static_cast<std::size_t>(j);
    s.redGreen[at] = static_cast<std::uint8_t>(3 * j + 1);
    s.redGreen[at + 1] = static_cast<std::uint8_t>(3 * j + 2);
    s.blue[at] = static_cast<std::uint8_t>(3 * j);
  }
  return s;
}
alignas(64) constexpr Spread24 kSpread24 = MakeSpread24();

VASK_ENCODE_AVX512 void Convert24Avx512(const std::uint8_t* src, int n, bool keyed, std::uint32_t key, Chunk& c) {
  const __m512i toRedGreen = _mm512_load_si512(kSpread24.redGreen.data());
  const __m512i toBlue = _mm512_load_si512(kSpread24.blue.data());
  const __m512i keyRedGreen = _mm512_set1_epi16(static_cast<short>(key >> 8));
  const __m512i keyBlue = _mm512_set1_epi16(static_cast<short>(key & 0xFF));
  const __m512i redBits = _mm512_set1_epi16(static_cast<short>(0xF800)), greenBits = _mm512_set1_epi16(0x07E0);
  auto* bits = reinterpret_cast<std::uint8_t*>(c.drawn.data());
  for (int i = 0; i < n; i += 32) {
    const std::uint8_t* s = src + 3 * i;
    const auto m = static_cast<unsigned>(std::min(32, n - i));
    __m512i a, b;
    if (m == 32) {
      a = _mm512_loadu_si512(s);
      b = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 64)));
    } else {  // only this chunk's bytes: the row may end the pixel data
      const unsigned bytes = 3 * m;
      a = _mm512_maskz_loadu_epi8(_bzhi_u64(~0ull, std::min(bytes, 64u)), s);
      b = bytes > 64 ? _mm512_maskz_loadu_epi8(_bzhi_u64(~0ull, bytes - 64), s + 64) : _mm512_setzero_si512();
    }
    const __m512i redGreen = _mm512_permutex2var_epi8(a, toRedGreen, b);
    const __m512i blue = _mm512_maskz_permutex2var_epi8(0x5555555555555555ull, a, toBlue, b);
    // Red's top five bits stay where they are, green's top six move down
    // to bits 10-5, blue's top five to bits 4-0.
    const __m512i greenBlue =
        _mm512_ternarylogic_epi32(greenBits, _mm512_slli_epi16(redGreen, 3), _mm512_srli_epi16(blue, 3), 0xCA);
    _mm512_storeu_si512(c.packed.data() + i, _mm512_ternarylogic_epi32(redBits, redGreen, greenBlue, 0xCA));
    std::uint32_t drawn = _bzhi_u32(~0u, m);
    if (keyed) drawn &= ~(_mm512_cmpeq_epi16_mask(redGreen, keyRedGreen) & _mm512_cmpeq_epi16_mask(blue, keyBlue));
    std::memcpy(bits + i / 8, &drawn, 4);
  }
}

VASK_ENCODE_AVX512 std::size_t EmitAvx512(const Chunk& c, int n, int x0, int y, std::uint8_t* out,
                                          const std::uint8_t* outEnd) {
  const auto* drawnBytes = reinterpret_cast<const std::uint8_t*>(c.drawn.data());
  const auto* startBytes = reinterpret_cast<const std::uint8_t*>(c.starts.data());
  const __m512i laneLo = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i laneHi = _mm512_set_epi64(15, 14, 13, 12, 11, 10, 9, 8);
  const __m512i one = _mm512_set1_epi64(1), sixtyFour = _mm512_set1_epi64(64), sixteen = _mm512_set1_epi64(16);
  __m512i atLo = _mm512_add_epi64(_mm512_set1_epi64((static_cast<long long>(y) << 16) | x0), laneLo);
  __m512i atHi = _mm512_add_epi64(atLo, _mm512_set1_epi64(8));
  std::uint8_t* p = out;
  // A full 64-byte store leaves junk past the words kept; the next store
  // covers it, so it is allowed only while 64 bytes of this chunk's output remain.
  auto put = [&p, outEnd](__m512i words, std::uint32_t keep) VASK_ENCODE_AVX512 {
    const auto k = static_cast<unsigned>(std::popcount(keep));
    if (outEnd - p >= 64) {
      _mm512_storeu_si512(p, words);
    } else {
      _mm512_mask_storeu_epi16(p, _bzhi_u32(~0u, k), words);
    }
    p += 2 * k;
  };
  for (int g = 0; g < n; g += 16, atLo = _mm512_add_epi64(atLo, sixteen), atHi = _mm512_add_epi64(atHi, sixteen)) {
    std::uint16_t drawn16, starts16;
    std::memcpy(&drawn16, drawnBytes + g / 8, 2);
    std::memcpy(&starts16, startBytes + g / 8, 2);
    if (drawn16 == 0) continue;
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.packed.data() + g));
    if (drawn16 == 0xFFFF && starts16 == 0) {  // inside a long run: the pixels as they are
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), px);
      p += 32;
      continue;
    }
    __m512i lo = _mm512_slli_epi64(_mm512_cvtepu16_epi64(_mm256_castsi256_si128(px)), 48);
    __m512i hi = _mm512_slli_epi64(_mm512_cvtepu16_epi64(_mm256_extracti128_si256(px, 1)), 48);
    if (starts16 != 0) {
      // Count of a run starting at lane j: trailing zeros of the inverted
      // drawn bits from j on (the spare zero words end the chunk).
      std::uint64_t window;
      std::memcpy(&window, drawnBytes + g / 8, 8);
      __m512i countLo, countHi;
      if ((~window >> 16) != 0) {
        const __m512i gaps = _mm512_set1_epi64(std::bit_cast<long long>(~window));
        const __m512i vLo = _mm512_srlv_epi64(gaps, laneLo), vHi = _mm512_srlv_epi64(gaps, laneHi);
        // ones under the lowest set bit, counted from the top
        countLo = _mm512_sub_epi64(sixtyFour, _mm512_lzcnt_epi64(_mm512_andnot_si512(vLo, _mm512_sub_epi64(vLo, one))));
        countHi = _mm512_sub_epi64(sixtyFour, _mm512_lzcnt_epi64(_mm512_andnot_si512(vHi, _mm512_sub_epi64(vHi, one))));
      } else {  // drawn for the next 48 pixels at least: look past the window
        alignas(64) std::array<std::int64_t, 16> far{};
        for (int j = 0; j < 16; ++j) far[static_cast<std::size_t>(j)] = NextClear(c.drawn.data(), g + j) - (g + j);
        countLo = _mm512_load_si512(far.data());
        countHi = _mm512_load_si512(far.data() + 8);
      }
      lo = _mm512_ternarylogic_epi64(atLo, _mm512_slli_epi64(countLo, 32), lo, 0xFE);
      hi = _mm512_ternarylogic_epi64(atHi, _mm512_slli_epi64(countHi, 32), hi, 0xFE);
    }
    const std::uint64_t keep =
        _pdep_u64(starts16, 0x1111111111111111ull) * 0xFu | _pdep_u64(drawn16, 0x8888888888888888ull);
    const auto keepLo = static_cast<std::uint32_t>(keep), keepHi = static_cast<std::uint32_t>(keep >> 32);
    put(_mm512_maskz_compress_epi16(keepLo, lo), keepLo);
    put(_mm512_maskz_compress_epi16(keepHi, hi), keepHi);
  }
  return static_cast<std::size_t>(p - out);
}

// The run starts of a chunk and its counts of drawn pixels and starts.
// `continuing`: the row's previous chunk ended inside a run.
VASK_ENCODE_AVX512 void MarkStartsAvx512(Chunk& c, int words, bool continuing, std::size_t& drawnCount,
                                         std::size_t& startCount) {
  MarkStartsWith(c, words, continuing, drawnCount, startCount);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

constexpr Kernels kAvx512 = {MarkStartsAvx512, Convert24Avx512, EmitAvx512};

}  // namespace

const Kernels* Avx512Kernels() { return &kAvx512; }

#else

const Kernels* Avx512Kernels() { return nullptr; }

#endif  // VASK_ENCODE_X86

}  // namespace vask::encode
