// EncodeRuns: the rows in chunks through the variant's loops, the exact
// pixel-by-pixel path where the output may run out, and the choice of the
// variant.
#include "format/encode.h"

#include <cassert>

#include "format/bytes.h"
#include "format/cpu.h"
#include "format/encode_kernels.h"

namespace vask {

namespace {

using encode::Chunk;
using encode::k24Bits;
using encode::kChunk;
using encode::Kernels;

// Largest value a record's x, y or count field can hold.
constexpr int kFieldLimit = 0xFFFF;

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

// `n` pixels from column x0 of a 4- or 8-bit row. x0 is a multiple of the
// chunk, so it is even and a 4-bit chunk starts on a whole byte. The same
// loop for every variant.
template <int Bits>
void ConvertIndexed(const std::uint8_t* row, int x0, int n, const PaletteTable& t, Chunk& c) {
  const std::uint8_t* src = row + (Bits == 8 ? x0 : x0 / 2);
  const auto pixel = [src, &t](int i) {
    if constexpr (Bits == 8) return t[src[i]];
    return t[static_cast<unsigned>(i % 2 == 0 ? src[i / 2] >> 4 : src[i / 2] & 0x0F)];
  };
  encode::ConvertWith(n, c, pixel, pixel);
}

const Kernels* KernelsFor(EncodeIsa isa) {
  switch (isa) {
    case EncodeIsa::scalar: return encode::PortableKernels();
    case EncodeIsa::avx512: return encode::Avx512Kernels();
    case EncodeIsa::avx2: return encode::Avx2Kernels();
  }
  return nullptr;
}

bool ProcessorRuns(EncodeIsa isa) {
  switch (isa) {
    case EncodeIsa::scalar: return true;
    case EncodeIsa::avx512: {
      const CpuFeatures& c = Cpu();
      return c.avx512f && c.avx512bw && c.avx512vl && c.avx512cd && c.avx512vbmi && c.avx512vbmi2 && c.bmi2;
    }
    case EncodeIsa::avx2: return Cpu().avx2 && Cpu().bmi && Cpu().popcnt;
    default: return false;
  }
}

// The loops an encode with these options runs.
const Kernels& KernelsOf(const EncodeOptions& options) {
  if (EncodeIsaAvailable(options.isa)) return *KernelsFor(options.isa);
  return *encode::PortableKernels();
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
  using encode::PutWord;
  const std::size_t capacity = runs.size();
  std::uint8_t* base = runs.data();
  for (int i = 0; i < n; ++i) {
    const int x = x0 + i;
    if (!encode::BitAt(c.drawn.data(), i)) {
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
  // Asked on every encode: the processor is looked at once.
  static const std::array<bool, 3> available = [] {
    std::array<bool, 3> a{};
    for (EncodeIsa v : {EncodeIsa::scalar, EncodeIsa::avx512, EncodeIsa::avx2})
      a[static_cast<std::size_t>(v)] = KernelsFor(v) != nullptr && ProcessorRuns(v);
    return a;
  }();
  const auto i = static_cast<std::size_t>(isa);
  return i < available.size() && available[i];
}

EncodeIsa BestEncodeIsa() {
  static const EncodeIsa best = [] {
    for (EncodeIsa isa : {EncodeIsa::avx512, EncodeIsa::avx2})
      if (EncodeIsaAvailable(isa)) return isa;
    return EncodeIsa::scalar;
  }();
  return best;
}

EncodeResult EncodeRuns(std::span<const std::uint8_t> pixels, int width, int height, int bitCount,
                        const BmpPalette& palette, std::int32_t transparent, std::span<std::uint8_t> runs,
                        const EncodeOptions& options) {
  using encode::BitAt;
  using encode::NextClear;
  using encode::PutWord;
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
  const Kernels& kernels = KernelsOf(options);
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

}  // namespace vask
