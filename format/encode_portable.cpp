// The portable convert, mark and emit loops: the ones every processor runs,
// and the yardstick the vector variants are held to. Where the processor
// has POPCNT the mark loop is built with it.
#include "format/cpu.h"
#include "format/encode_kernels.h"

namespace vask::encode {

namespace {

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

void MarkStartsPortable(Chunk& c, int words, bool continuing, std::size_t& drawnCount, std::size_t& startCount) {
  MarkStartsWith(c, words, continuing, drawnCount, startCount);
}

std::size_t EmitPortable(const Chunk& c, int n, int x0, int y, std::uint8_t* out, const std::uint8_t* outEnd) {
  return EmitWalk<8>(c, n, x0, y, out, outEnd,
                     [&c](int w, std::uint64_t head, std::uint8_t* p) { return EmitWord<true>(c, w, head, p); });
}

constexpr Kernels kPortable = {MarkStartsPortable, Convert24Portable, EmitPortable};

#ifdef VASK_ENCODE_X86
// Built without POPCNT, each count of a mask word is a call to the
// compiler's own routine, a dozen steps. (The emit loop's searches are
// TZCNT where the processor has it either way.)
VASK_ENCODE_POPCNT void MarkStartsPopcnt(Chunk& c, int words, bool continuing, std::size_t& drawnCount,
                                         std::size_t& startCount) {
  MarkStartsWith(c, words, continuing, drawnCount, startCount);
}

constexpr Kernels kPortablePopcnt = {MarkStartsPopcnt, Convert24Portable, EmitPortable};
#endif

}  // namespace

const Kernels* PortableKernels() {
#ifdef VASK_ENCODE_X86
  static const Kernels* const kernels = Cpu().popcnt ? &kPortablePopcnt : &kPortable;
  return kernels;
#else
  return &kPortable;
#endif
}

}  // namespace vask::encode
