#pragma once
// Inside the encoder (format/encode*.cpp only): the chunk the convert and
// emit loops share, the helpers every variant uses, the one record walk of
// the portable and AVX2 emit loops, and the table each variant fills.
//
// EncodeRuns (format/encode.cpp) handles each row in chunks of up to
// kChunk pixels: the variant's convert loop fills the chunk's packed colours
// and drawn bits, its mark loop the run starts, and, when the chunk's whole
// output fits, its emit loop writes the records.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/rgb565.h"

#if defined(__x86_64__)
#define VASK_ENCODE_X86 1
// Each vector loop is compiled for its instruction set function by function,
// so one binary runs on any x86-64 and takes the loops the processor has.
#define VASK_ENCODE_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512cd,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))
#define VASK_ENCODE_AVX2 __attribute__((target("avx2,bmi,popcnt")))
// The portable mark loop again, with POPCNT for its bit counts.
#define VASK_ENCODE_POPCNT __attribute__((target("popcnt")))
#endif

namespace vask::encode {

constexpr std::uint32_t k24Bits = 0xFFFFFF;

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

// One variant's loops.
struct Kernels {
  // The run starts of a chunk of `words` mask words, adding its drawn pixels
  // and starts to the counts. `continuing`: the row's previous chunk ended
  // inside a run.
  void (*markStarts)(Chunk& c, int words, bool continuing, std::size_t& drawnCount, std::size_t& startCount);
  // Packed colours and drawn bits of `n` 24-bit pixels from `src`, reading
  // no byte past them (the row may end the pixel data).
  // Drawn bits past pixel n stay zero (the caller clears the mask words
  // from the chunk's last one on before).
  void (*convert24)(const std::uint8_t* src, int n, bool keyed, std::uint32_t key, Chunk& c);
  // The records of a chunk of `n` pixels from column x0 whose whole output
  // fits: writes exactly [out, outEnd) and returns its size. A run still
  // drawn at the chunk's last pixel gets the count up to there; the caller
  // corrects it when the row goes on.
  std::size_t (*emit)(const Chunk& c, int n, int x0, int y, std::uint8_t* out, const std::uint8_t* outEnd);
};

// Each is null where the variant is not built (every one but the portable
// loops needs x86-64).
const Kernels* PortableKernels();
const Kernels* Avx2Kernels();
const Kernels* Avx512Kernels();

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
        c.packed[static_cast<std::size_t>(i) + static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(e);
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

// The records of the 64 pixels of mask word w: every drawn pixel, with x, y
// and count before each one that starts a run; `head` holds y << 16 and the
// x of the word's first pixel. Roomy: at least 8 bytes past the word's output
// may be written (and are overwritten or left as junk past the chunk's end).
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

// The record walk of the emit loops, one mask word (64 pixels) at a time: a
// word with nothing drawn writes nothing, one inside a long run its pixels
// as they are, and any other goes to `body(w, head, p)`, which returns
// where its output ends, while at least 512 + Slack bytes of room are left
// (64 pixels write at most 512 bytes; `body` may store up to Slack bytes
// past them). Nearer the end, EmitWord<false> writes exactly.
//
// Inlined into each variant's emit function, so `body` is compiled for that
// variant's instruction set.
template <std::ptrdiff_t Slack, typename Body>
[[gnu::always_inline]] inline std::size_t EmitWalk(const Chunk& c, int n, int x0, int y, std::uint8_t* out,
                                                   const std::uint8_t* outEnd, Body body) {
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
    p = outEnd - p >= 512 + Slack ? body(w, head, p) : EmitWord<false>(c, w, head, p);
  }
  return static_cast<std::size_t>(p - out);
}

}  // namespace vask::encode
