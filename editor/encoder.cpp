#include "editor/encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "editor/encoder_kernels.h"
#include "format/bytes.h"

#if defined(__x86_64__)
#define VASK_ENCODE_X86 1
#include <immintrin.h>
#define VASK_ENCODE_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512cd,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))
#define VASK_ENCODE_AVX2 __attribute__((target("avx2,bmi,popcnt")))
#endif

namespace vask {

namespace {

// Largest value a record's x, y or count field can hold.
constexpr int kFieldLimit = 0xFFFF;

constexpr std::uint32_t k24Bits = 0xFFFFFF;

// Each row is handled in chunks of this many pixels: first converted into
// packed colours and a bit mask of drawn pixels, then emitted as records.
// Rows up to this width are one chunk; a run that goes on into the next
// chunk has its count written once it ends.
constexpr int kChunk = 1024;
// Two spare zero words after the last used one: the emit loops read 8-byte
// windows of the masks from any pixel of the chunk on.
constexpr int kMaskWords = kChunk / 64 + 2;

struct Chunk {
  alignas(64) std::array<std::uint16_t, kChunk> packed;
  alignas(64) std::array<std::uint64_t, kMaskWords> drawn;   // bit i: pixel i is not transparent
  alignas(64) std::array<std::uint64_t, kMaskWords> starts;  // bit i: a record begins at pixel i
};

inline void PutWord(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutQuad(std::uint8_t* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 8);
  } else {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

inline void PutWords(std::uint8_t* p, const std::uint16_t* w, std::size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, w, 2 * n);
  } else {
    for (std::size_t i = 0; i < n; ++i) PutWord(p + 2 * i, w[i]);
  }
}

inline bool BitAt(const std::uint64_t* bits, int i) { return ((bits[i / 64] >> (i % 64)) & 1) != 0; }

// First clear bit at or after `from`; the spare zero words stop the search.
inline int NextClear(const std::uint64_t* bits, int from) {
  int w = from / 64;
  std::uint64_t v = ~bits[w] >> (from % 64);
  if (v != 0) return from + std::countr_zero(v);
  for (++w;; ++w)
    if (~bits[w] != 0) return 64 * w + std::countr_zero(~bits[w]);
}

// Per palette index: the packed colour in the low 16 bits, bit 16 set when
// the colour is not the transparent one.
using PaletteTable = std::array<std::uint32_t, 256>;

PaletteTable MakePaletteTable(const BmpPalette& palette, bool keyed, std::uint32_t key) {
  PaletteTable t{};
  for (std::size_t i = 0; i < t.size(); ++i) {
    const std::uint32_t c = palette[i] & k24Bits;
    t[i] = PackRgb565(c) | (keyed && c == key ? 0u : 0x10000u);
  }
  return t;
}

// Fills the chunk's packed colours and drawn bits for pixels [0, n) from
// pixel(i): the packed colour in the low 16 bits, bit 16 set when drawn.
// inner(i) gives the same for a pixel that is not the chunk's last.
template <typename Pixel, typename Inner>
inline void ConvertWith(int n, Chunk& c, Pixel pixel, Inner inner) {
  for (int w = 0; 64 * w < n; ++w) {
    const int begin = 64 * w, end = std::min(n, begin + 64);
    std::uint64_t bits = 0;
    int i = begin;
    for (; i + 8 <= end && i + 8 < n; i += 8) {  // eight at a time: constant shifts, no chain through `bits`
      std::uint32_t byte = 0;
      for (int k = 0; k < 8; ++k) {
        const std::uint32_t e = inner(i + k);
        c.packed[static_cast<std::size_t>(i + k)] = static_cast<std::uint16_t>(e);
        byte |= (e >> 16) << k;
      }
      bits |= static_cast<std::uint64_t>(byte) << (i - begin);
    }
    for (; i < end; ++i) {
      const std::uint32_t e = pixel(i);
      c.packed[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(e);
      bits |= static_cast<std::uint64_t>(e >> 16) << (i - begin);
    }
    c.drawn[static_cast<std::size_t>(w)] = bits;
  }
}

// `n` pixels from column x0 of a 4- or 8-bit row. x0 is a multiple of the
// chunk, so it is even and a 4-bit chunk starts on a whole byte.
template <int Bits>
void ConvertIndexed(const std::uint8_t* row, int x0, int n, const PaletteTable& t, Chunk& c) {
  const std::uint8_t* src = row + (Bits == 8 ? x0 : x0 / 2);
  const auto pixel = [src, &t](int i) {
    if constexpr (Bits == 8) return t[src[i]];
    return t[static_cast<unsigned>(i % 2 == 0 ? src[i / 2] >> 4 : src[i / 2] & 0x0F)];
  };
  ConvertWith(n, c, pixel, pixel);
}

void Convert24Portable(const std::uint8_t* src, int n, bool keyed, std::uint32_t key, Chunk& c) {
  const std::uint32_t match = keyed ? key : ~0u;  // no 24-bit colour equals ~0
  const auto entry = [match](std::uint32_t colour) { return PackRgb565(colour) | (colour != match ? 0x10000u : 0u); };
  const auto pixel = [src, entry](int i) {
    const std::uint8_t* p = src + 3 * i;
    return entry((static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0]);
  };
  if constexpr (std::endian::native == std::endian::little) {
    // One 4-byte load per pixel; the byte after the last pixel may lie past the pixel data.
    ConvertWith(n, c, pixel, [src, entry](int i) {
      std::uint32_t v;
      std::memcpy(&v, src + 3 * i, 4);
      return entry(v & k24Bits);
    });
  } else {
    ConvertWith(n, c, pixel, pixel);
  }
}

// A pixel starts a record when it is drawn and the one before it is not
// (or, at the chunk's first pixel, when no run comes in from the previous chunk).
inline void MarkStartsWith(Chunk& c, int words, bool continuing, std::size_t& drawnCount, std::size_t& startCount) {
  std::uint64_t carry = continuing ? 1 : 0;
  for (std::size_t w = 0; w < static_cast<std::size_t>(words); ++w) {
    const std::uint64_t d = c.drawn[w];
    const std::uint64_t s = d & ~((d << 1) | carry);
    carry = d >> 63;
    c.starts[w] = s;
    drawnCount += static_cast<std::size_t>(std::popcount(d));
    startCount += static_cast<std::size_t>(std::popcount(s));
  }
  c.starts[static_cast<std::size_t>(words)] = c.starts[static_cast<std::size_t>(words) + 1] = 0;
}

void MarkStartsPortable(Chunk& c, int words, bool continuing, std::size_t& drawnCount, std::size_t& startCount) {
  MarkStartsWith(c, words, continuing, drawnCount, startCount);
}

// The records of one chunk whose whole output fits: every drawn pixel, with
// x, y and count before each one that starts a run. A run still drawn at the
// chunk's last pixel gets the count up to there; the caller corrects it when
// the row goes on. Writes exactly [out, outEnd).
template <bool Roomy>
inline std::uint8_t* EmitWord(const Chunk& c, int w, std::uint64_t head, std::uint8_t* p) {
  const std::uint64_t drawn = c.drawn[static_cast<std::size_t>(w)], starts = c.starts[static_cast<std::size_t>(w)];
  const std::uint16_t* px = c.packed.data() + 64 * w;
  for (std::uint64_t left = drawn; left != 0; left &= left - 1) {
    const int j = std::countr_zero(left);
    const std::uint64_t pixel = px[j];
    if constexpr (Roomy) {
      // Always 8 bytes: the head, or the pixel and junk the next pixel
      // overwrites; only the pointer step depends on the pixel.
      const std::uint64_t start = (starts >> j) & 1;
      const std::uint64_t rest = ~drawn >> j;
      auto count = static_cast<std::uint64_t>(std::countr_zero(rest));
      if (start != 0 && rest == 0) [[unlikely]]
        count = static_cast<std::uint64_t>(NextClear(c.drawn.data(), 64 * w + j) - (64 * w + j));
      const std::uint64_t record = (head + static_cast<std::uint64_t>(j)) | (count << 32) | (pixel << 48);
      PutQuad(p, start != 0 ? record : pixel);
      p += 2 + 6 * start;
    } else if (((starts >> j) & 1) != 0) {
      const int i = 64 * w + j;
      const auto count = static_cast<std::uint64_t>(NextClear(c.drawn.data(), i) - i);
      PutQuad(p, (head + static_cast<std::uint64_t>(j)) | (count << 32) | (pixel << 48));
      p += 8;
    } else {
      PutWord(p, static_cast<std::uint16_t>(pixel));
      p += 2;
    }
  }
  return p;
}

std::size_t EmitPortable(const Chunk& c, int n, int x0, int y, std::uint8_t* out, const std::uint8_t* outEnd) {
  std::uint8_t* p = out;
  const int words = (n + 63) / 64;
  const std::uint64_t yField = static_cast<std::uint64_t>(y) << 16;
  for (int w = 0; w < words; ++w) {
    const std::uint64_t drawn = c.drawn[static_cast<std::size_t>(w)];
    if (drawn == 0) continue;
    if (drawn == ~0ull && c.starts[static_cast<std::size_t>(w)] == 0) {  // inside a long run
      PutWords(p, c.packed.data() + 64 * w, 64);
      p += 128;
      continue;
    }
    const std::uint64_t head = yField | static_cast<std::uint64_t>(x0 + 64 * w);
    // 64 pixels write at most 512 bytes; near the end, exact stores only.
    p = outEnd - p >= 512 + 8 ? EmitWord<true>(c, w, head, p) : EmitWord<false>(c, w, head, p);
  }
  return static_cast<std::size_t>(p - out);
}

#ifdef VASK_ENCODE_X86
// ---------------------------------------------------------------------------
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
    const auto at = static_cast<std::size_t>(2 * j);
    s.redGreen[at] = static_cast<std::uint8_t>(3 * j + 1);
    s.redGreen[at + 1] = static_cast<std::uint8_t>(3 * j + 2);
    s.blue[at] = static_cast<std::uint8_t>(3 * j);
  }
  return s;
}
alignas(64) constexpr Spread24 kSpread24 = MakeSpread24();

// GCC 12's own AVX-512 headers pass an "undefined" register to some
// intrinsics and then warn about it where they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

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
        const __m512i gaps = _mm512_set1_epi64(static_cast<long long>(~window));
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

// ---------------------------------------------------------------------------
// AVX2 (with BMI1 and POPCNT; no BMI2: its bit deposit is slow on some
// processors that have AVX2). Convert: 16 pixels a step, four 16-byte
// loads each put four pixels into one 128-bit half, a byte shuffle per
// half widens them to 32-bit lanes, which are packed and compared with the
// key. Emit: 8 pixels a step; their records are laid out as words (x, y,
// count, pixel) two to a 128-bit register, and a byte shuffle per pair of
// pixels, picked by what each pixel writes, keeps the words that go out.

// Per half: four 3-byte pixels from bytes 0-11 (`kFromFront`) or 4-15
// (`kFromBack`) into the low three bytes of each 32-bit lane.
alignas(32) constexpr std::array<std::uint8_t, 32> kWidenFrontBack = {
    0, 1, 2, 0x80, 3, 4, 5, 0x80, 6, 7, 8, 0x80, 9, 10, 11, 0x80,
    4, 5, 6, 0x80, 7, 8, 9, 0x80, 10, 11, 12, 0x80, 13, 14, 15, 0x80};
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
    const __m256i a = _mm256_shuffle_epi8(LoadHalves(s, s + 8), frontBack);        // pixels 0-7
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
      c.packed[static_cast<std::size_t>(i + k)] = PackRgb565(colour);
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
        t.bytes[static_cast<std::size_t>(m)][static_cast<std::size_t>(at++)] = static_cast<std::uint8_t>(8 * pixel + 2 * w);
        t.bytes[static_cast<std::size_t>(m)][static_cast<std::size_t>(at++)] = static_cast<std::uint8_t>(8 * pixel + 2 * w + 1);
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

VASK_ENCODE_AVX2 std::size_t EmitAvx2(const Chunk& c, int n, int x0, int y, std::uint8_t* out,
                                      const std::uint8_t* outEnd) {
  const auto* drawnBytes = reinterpret_cast<const std::uint8_t*>(c.drawn.data());
  const auto* startBytes = reinterpret_cast<const std::uint8_t*>(c.starts.data());
  const __m128i lanes16 = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i lanes32 = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i yWords = _mm_set1_epi16(static_cast<short>(y));
  std::uint8_t* p = out;
  const int words = (n + 63) / 64;
  const std::uint64_t yField = static_cast<std::uint64_t>(y) << 16;
  for (int w = 0; w < words; ++w) {
    const std::uint64_t drawn = c.drawn[static_cast<std::size_t>(w)];
    if (drawn == 0) continue;
    if (drawn == ~0ull && c.starts[static_cast<std::size_t>(w)] == 0) {  // inside a long run
      PutWords(p, c.packed.data() + 64 * w, 64);
      p += 128;
      continue;
    }
    // 64 pixels write at most 512 bytes, and each 16-byte store reaches at
    // most 16 bytes past them; near the end, exact stores only.
    if (outEnd - p < 512 + 16) {
      p = EmitWord<false>(c, w, yField | static_cast<std::uint64_t>(x0 + 64 * w), p);
      continue;
    }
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
          const __m256i exponent =
              _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(lowest)), 23), _mm256_set1_epi32(0xFF));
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
  }
  return static_cast<std::size_t>(p - out);
}

VASK_ENCODE_AVX2 void MarkStartsAvx2(Chunk& c, int words, bool continuing, std::size_t& drawnCount,
                                     std::size_t& startCount) {
  MarkStartsWith(c, words, continuing, drawnCount, startCount);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif  // VASK_ENCODE_X86

struct Kernels {
  void (*markStarts)(Chunk& c, int words, bool continuing, std::size_t& drawnCount, std::size_t& startCount);
  void (*convert24)(const std::uint8_t* src, int n, bool keyed, std::uint32_t key, Chunk& c);
  std::size_t (*emit)(const Chunk& c, int n, int x0, int y, std::uint8_t* out, const std::uint8_t* outEnd);
};

constexpr Kernels kPortableKernels = {MarkStartsPortable, Convert24Portable, EmitPortable};
#ifdef VASK_ENCODE_X86
constexpr Kernels kAvx512Kernels = {MarkStartsAvx512, Convert24Avx512, EmitAvx512};
constexpr Kernels kAvx2Kernels = {MarkStartsAvx2, Convert24Avx2, EmitAvx2};
#endif

const Kernels* KernelsFor(EncodeIsa isa) {
  switch (isa) {
    case EncodeIsa::scalar:
      return &kPortableKernels;
#ifdef VASK_ENCODE_X86
    case EncodeIsa::avx512:
      return &kAvx512Kernels;
    case EncodeIsa::avx2:
      return &kAvx2Kernels;
#endif
    default:
      return nullptr;
  }
}

EncodeIsa& ChosenIsa() {
  static EncodeIsa isa = BestEncodeIsa();
  return isa;
}

// The record open at the end of the previous chunk of the row, if any.
struct OpenRun {
  bool open = false;
  std::size_t countAt = 0;  // where its count field sits in runs
  int startX = 0;
};

// The pixel-by-pixel path for a chunk whose output may not fit: a record
// starts only with 8 bytes left, a pixel goes on a run only with 2 left.
// Returns false when the output ran out; the open record is then closed
// with the pixels it got.
bool EmitExact(const Chunk& c, int n, int x0, int y, std::span<std::uint8_t> runs, std::size_t& out, OpenRun& run,
               std::int64_t& transparent) {
  const std::size_t capacity = runs.size();
  std::uint8_t* base = runs.data();
  for (int i = 0; i < n; ++i) {
    const int x = x0 + i;
    if (!BitAt(c.drawn.data(), i)) {
      if (run.open) {
        PutWord(base + run.countAt, static_cast<std::uint16_t>(x - run.startX));
        run.open = false;
      }
      ++transparent;
      continue;
    }
    const std::uint16_t packed = c.packed[static_cast<std::size_t>(i)];
    if (!run.open) {
      if (capacity - out < 8) return false;
      PutWord(base + out, static_cast<std::uint16_t>(x));
      PutWord(base + out + 2, static_cast<std::uint16_t>(y));
      PutWord(base + out + 6, packed);
      run = {true, out + 4, x};
      out += 8;
    } else {
      if (capacity - out < 2) {
        PutWord(base + run.countAt, static_cast<std::uint16_t>(x - run.startX));
        run.open = false;
        return false;
      }
      PutWord(base + out, packed);
      out += 2;
    }
  }
  return true;
}

}  // namespace

bool EncodeIsaAvailable(EncodeIsa isa) {
  switch (isa) {
    case EncodeIsa::scalar:
      return true;
#ifdef VASK_ENCODE_X86
    case EncodeIsa::avx512:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512cd") &&
             __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
             __builtin_cpu_supports("bmi2");
    case EncodeIsa::avx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
#endif
    default:
      return false;
  }
}

EncodeIsa BestEncodeIsa() {
  for (EncodeIsa isa : {EncodeIsa::avx512, EncodeIsa::avx2})
    if (EncodeIsaAvailable(isa) && KernelsFor(isa) != nullptr) return isa;
  return EncodeIsa::scalar;
}

EncodeIsa UseEncodeIsa(EncodeIsa isa) {
  const EncodeIsa before = ChosenIsa();
  if (EncodeIsaAvailable(isa) && KernelsFor(isa) != nullptr) ChosenIsa() = isa;
  return before;
}

EncodeIsa CurrentEncodeIsa() { return ChosenIsa(); }

std::int64_t BitmapRowStride(std::int64_t width, int bitCount) {
  if (width < 1) return 0;
  std::int64_t bytes = 0;
  switch (bitCount) {
    case 4: bytes = (width + width % 2) / 2; break;
    case 8: bytes = width; break;
    case 24: bytes = 3 * width; break;
    default: return 0;
  }
  return (bytes + 3) / 4 * 4;
}

EncodeResult EncodeRuns(std::span<const std::uint8_t> pixels, int width, int height, int bitCount,
                        const BmpPalette& palette, std::int32_t transparent, std::span<std::uint8_t> runs) {
  EncodeResult r;
  if (width < 1 || height < 1) return r;
  const std::int64_t stride = BitmapRowStride(width, bitCount);
  if (stride == 0 || width > kFieldLimit || height > kFieldLimit + 1) {
    r.complete = false;
    return r;
  }
  // The BMP stores its rows bottom-up: the top row, read first, is the last
  // one stored. When it lies inside the pixel bytes, every row does.
  const auto ustride = static_cast<std::uint64_t>(stride);
  if (!InRange(pixels, static_cast<std::uint64_t>(height - 1) * ustride, ustride)) {
    r.complete = false;
    return r;
  }
  // -1 (or anything outside 24 bits) matches no pixel.
  const bool keyed = transparent >= 0 && static_cast<std::uint32_t>(transparent) <= k24Bits;
  const std::uint32_t key = keyed ? static_cast<std::uint32_t>(transparent) : 0;
  const Kernels& kernels = *KernelsFor(ChosenIsa());
  PaletteTable table{};
  if (bitCount != 24) table = MakePaletteTable(palette, keyed, key);

  Chunk chunk{};
  std::size_t out = 0;
  std::int64_t transparentPixels = 0;
  std::uint8_t* const base = runs.data();
  bool full = false;
  for (int y = 0; y < height && !full; ++y) {
    const std::uint8_t* row = pixels.data() + static_cast<std::uint64_t>(height - 1 - y) * ustride;
    OpenRun run;  // a run never goes on into the next row
    for (int x0 = 0; x0 < width; x0 += kChunk) {
      const int n = std::min(kChunk, width - x0);
      const bool rowEnds = x0 + n == width;
      const int words = (n + 63) / 64;
      // Masks are zero past the chunk's last pixel.
      chunk.drawn[static_cast<std::size_t>(words - 1)] = 0;
      chunk.drawn[static_cast<std::size_t>(words)] = chunk.drawn[static_cast<std::size_t>(words) + 1] = 0;
      switch (bitCount) {
        case 24: kernels.convert24(row + 3 * static_cast<std::size_t>(x0), n, keyed, key, chunk); break;
        case 8: ConvertIndexed<8>(row, x0, n, table, chunk); break;
        default: ConvertIndexed<4>(row, x0, n, table, chunk); break;
      }
      std::size_t drawnCount = 0, startCount = 0;
      kernels.markStarts(chunk, words, run.open, drawnCount, startCount);

      const std::size_t need = 2 * (drawnCount + 3 * startCount);
      if (need > runs.size() - out) {
        if (!EmitExact(chunk, n, x0, y, runs, out, run, transparentPixels)) {
          full = true;
          break;
        }
      } else {
        if (run.open) {
          // The run carried in ends at the first transparent pixel here.
          const int q = NextClear(chunk.drawn.data(), 0);
          if (q < n || rowEnds) {
            PutWord(base + run.countAt, static_cast<std::uint16_t>(x0 + q - run.startX));
            run.open = false;
          }
        }
        [[maybe_unused]] const std::size_t written = kernels.emit(chunk, n, x0, y, base + out, base + out + need);
        assert(written == need);
        out += need;
        transparentPixels += n - static_cast<std::int64_t>(drawnCount);
        if (!rowEnds && BitAt(chunk.drawn.data(), n - 1) && startCount > 0) {
          // The chunk's last run goes on: its count is only provisional.
          int last = 64 * words - 1;
          while (chunk.starts[static_cast<std::size_t>(last / 64)] == 0) last -= 64;
          last = 64 * (last / 64) + 63 - std::countl_zero(chunk.starts[static_cast<std::size_t>(last / 64)]);
          run = {true, out - 2 * static_cast<std::size_t>(n - last) - 2, x0 + last};
        }
      }
      if (rowEnds && run.open) {
        PutWord(base + run.countAt, static_cast<std::uint16_t>(width - run.startX));
        run.open = false;
      }
    }
  }
  if (full) r.complete = false;
  r.end = out;
  r.wordCount = static_cast<std::int32_t>(out / 2);
  r.transparentPixels = static_cast<std::int32_t>(transparentPixels);
  return r;
}

void EncodeBitmap(EditorState& s, Ui& ui, std::span<const std::uint8_t> pixels, std::int32_t transparent, int width,
                  int height, int bitCount) {
  const EncodeResult r = EncodeRuns(pixels, width, height, bitCount, s.palette, transparent, s.encoded.runs);
  if (r.wordCount > 0) {
    s.encoded.wordCount = r.wordCount;
    s.encoded.end = r.end;
    if (r.transparentPixels == 0) {
      ui.MessageBox(s.mainWindow, TX("無描画領域はありません。\nno pixel is transparent"), TX("無描画領域なし"),
                    kMbIconInformation);
    } else {
      const tstring text = Format(TX("%dピクセルが無描画領域となりました。\n%d pixels are transparent"),
                                  {r.transparentPixels, r.transparentPixels});
      ui.MessageBox(s.mainWindow, text.c_str(), TX("無描画領域あり"), kMbIconInformation);
    }
    return;
  }
  // Nothing opaque: the frame is the one record of three zero words.
  const std::size_t empty = std::min<std::size_t>(6, s.encoded.runs.size());
  std::fill_n(s.encoded.runs.begin(), empty, std::uint8_t{0});
  s.encoded.wordCount = static_cast<std::int32_t>(empty / 2);
  s.encoded.end = empty;
  ui.MessageBox(s.mainWindow, TX("全てのピクセルが無描画領域の空っぽ画像を読み込みました。\nall pixels are transparent"),
                TX("空です"), kMbIconInformation);
}

}  // namespace vask
