/*
 * Decides how a picture is stored by counting its distinct colours: up to 256 give a palette and
 * packed indices, more give plain RGB or RGBA. PngCensus does the counting, for a whole picture in
 * ChoosePngLayout or part by part through Add. A colour has two numbers, its place in the order
 * first seen and its palette entry, and PaletteOrder maps the first to the second once counting is
 * over. ChoosePngLayout does not check its input, so CheckPngRows has to pass first. The
 * big-endian reads of a PNG's header sit here too.
 */
#include "pictures/png_layout.h"

#include <algorithm>
#include <array>

#include "pictures/png.h"

namespace vask::pictures {

namespace {

// Has to equal the size of keys_ and slots_ in the header, and 2 to the power of the bits
// CensusHash keeps: 32 - 22 = 10 bits, so 0 to 1023.
constexpr std::size_t kCensusSlots = 1024;
std::size_t CensusHash(std::uint32_t c) { return (c * 0x9E3779B1u) >> 22; }

// Rounds up to a depth PNG allows for palettes: 5 colours take 4 bits, 17 take 8.
int PaletteBitDepth(std::size_t colours) {
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  if (colours <= 16) return 4;
  return 8;
}

// The picture's colours as palette indices (one byte per pixel), when it
// has at most 256 of them.
bool IndexColours(std::span<const std::uint8_t> rows, std::size_t pixels, std::size_t channels, PngLayout& out,
                  std::vector<std::uint8_t>& index, int width) {
  PngCensus census(channels == 4);
  // Holds first-seen numbers, as the palette entries are unknown until the last pixel: a late
  // translucent colour moves every opaque entry back by one.
  std::vector<std::uint8_t> first(pixels);
  // A sprite frame repeats its last colour most of the time, so that is
  // tried first.
  std::uint32_t last = 0;
  // -1 makes the first pixel go through Count even if its colour is 0, the starting value of
  // `last`.
  int lastIndex = -1;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t c = PngPixel(rows.data() + i * channels, channels);
    if (c != last || lastIndex < 0) {
      lastIndex = census.Count(c);
      // The 257th colour ends the attempt before `out` or `index` is touched.
      if (lastIndex < 0) return false;
      last = c;
    }
    first[i] = static_cast<std::uint8_t>(lastIndex);
  }
  out = census.Palette(width);
  const std::array<std::uint8_t, 256> order = census.PaletteOrder();
  index.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) index[i] = order[first[i]];
  return true;
}

// Rows of `depth`-bit indices, leftmost pixel in the high bits of a byte.
std::vector<std::uint8_t> PackIndices(std::vector<std::uint8_t> index, int width, int height, int depth) {
  if (depth == 8) return index;
  const std::size_t w = static_cast<std::size_t>(width);
  // Rounds up to whole bytes, as Palette does for rowBytes: 5 pixels of 2 bits are 10 bits, so 2
  // bytes. The two formulas must stay alike.
  const std::size_t rowBytes = (w * static_cast<std::size_t>(depth) + 7) / 8;
  std::vector<std::uint8_t> packed(rowBytes * static_cast<std::size_t>(height), 0);
  const int perByte = 8 / depth;
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    const std::uint8_t* in = index.data() + y * w;
    std::uint8_t* row = packed.data() + y * rowBytes;
    for (std::size_t x = 0; x < w; ++x) {
      // At 2 bits, pixels 0 to 3 shift by 6, 4, 2 and 0, and pixel 4 starts the next byte at 6.
      // The OR relies on `packed` starting as zeros.
      const int shift = 8 - depth * (1 + static_cast<int>(x % static_cast<std::size_t>(perByte)));
      row[x / static_cast<std::size_t>(perByte)] |= static_cast<std::uint8_t>(in[x] << shift);
    }
  }
  return packed;
}

}  // namespace

bool CheckPngRows(std::span<const std::uint8_t> rows, int width, int height, bool alpha) {
  // Sizes below 1 are caught before the casts, which would turn a negative into a huge count.
  // Spare bytes after the picture are accepted.
  const std::size_t pixels =
      width < 1 || height < 1 ? 0 : static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  return pixels > 0 && rows.size() >= pixels * (alpha ? 4 : 3);
}

PngLayout ChoosePngLayout(std::span<const std::uint8_t> rows, int width, int height, bool alpha) {
  const std::size_t channels = alpha ? 4 : 3;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  PngLayout layout;
  std::vector<std::uint8_t> index;
  if (IndexColours(rows, pixels, channels, layout, index, width)) {
    layout.indices = PackIndices(std::move(index), width, height, layout.bitDepth);
  } else {
    // rowBytes stays 0 and indices empty here; the encoders work out the row length from width and
    // channels themselves.
    layout.colourType = alpha ? 6 : 2;
    layout.bitDepth = 8;
    layout.palette.clear();
    layout.translucentEntries = 0;
  }
  return layout;
}

// An empty slot ends the search, which holds because no slot is ever emptied again.
int PngCensus::Find(std::uint32_t colour) const {
  std::size_t h = CensusHash(colour);
  for (std::size_t probes = 0; probes < kCensusSlots && slots_[h] >= 0; ++probes, h = (h + 1) % kCensusSlots)
    if (keys_[h] == colour) return slots_[h];
  return -1;
}

int PngCensus::Count(std::uint32_t colour) {
  if (over_) return -1;
  std::size_t h = CensusHash(colour);
  while (slots_[h] >= 0 && keys_[h] != colour) h = (h + 1) % kCensusSlots;
  if (slots_[h] >= 0) return slots_[h];
  // Known colours have returned above, so only a 257th distinct one gets here. From then on Count
  // gives -1 for every colour, even those numbered before.
  if (seen_.size() == 256) {
    over_ = true;
    seen_.clear();
    return -1;
  }
  keys_[h] = colour;
  slots_[h] = static_cast<std::int16_t>(seen_.size());
  seen_.push_back(colour);
  return slots_[h];
}

// Parts must break between pixels: leftover bytes at the end are skipped, not joined to the next
// call's.
void PngCensus::Add(std::span<const std::uint8_t> rows) {
  const std::size_t channels = alpha_ ? 4 : 3;
  std::uint32_t last = 0;
  bool haveLast = false;
  for (std::size_t i = 0; !over_ && i + channels <= rows.size(); i += channels) {
    const std::uint32_t c = PngPixel(rows.data() + i, channels);
    if (haveLast && c == last) continue;
    Count(c);
    last = c;
    haveLast = true;
  }
}

// Numbers the non-opaque colours in the first pass and the opaque ones in the second. Opaque,
// translucent, opaque gives 1, 0, 2.
std::array<std::uint8_t, 256> PngCensus::PaletteOrder() const {
  std::array<std::uint8_t, 256> order{};
  std::uint8_t next = 0;
  for (int opaque = 0; opaque < 2; ++opaque)
    for (std::size_t e = 0; e < seen_.size(); ++e)
      if (((seen_[e] & 0xFFu) == 0xFFu) == (opaque == 1)) order[e] = next++;
  return order;
}

PngLayout PngCensus::Palette(int width) const {
  PngLayout layout;
  const std::array<std::uint8_t, 256> order = PaletteOrder();
  layout.palette.assign(seen_.size(), 0);
  for (std::size_t e = 0; e < seen_.size(); ++e) layout.palette[order[e]] = seen_[e];
  layout.translucentEntries = static_cast<std::size_t>(
      std::count_if(seen_.begin(), seen_.end(), [](std::uint32_t c) { return (c & 0xFFu) != 0xFFu; }));
  layout.colourType = 3;
  layout.bitDepth = PaletteBitDepth(std::max<std::size_t>(1, seen_.size()));
  layout.rowBytes = (static_cast<std::size_t>(width) * static_cast<std::size_t>(layout.bitDepth) + 7) / 8;
  return layout;
}

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not fit
// an int.
std::uint32_t ReadBe32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | static_cast<std::uint32_t>(bytes[at + 3]);
}

// Sets width and height only on success, and passes on zero or huge sizes for the caller to judge.
bool PngSize(std::span<const std::uint8_t> file, std::uint32_t& width, std::uint32_t& height) {
  // The signature, then the IHDR chunk (length 13) with the size in it,
  // read straight from the bytes: a decoder refuses a huge size before it
  // says what the size is.
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr std::uint8_t kIhdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // 24 bytes cover the signature (8), the chunk's length and type (8) and the two sizes (8).
  // Testing that first keeps the comparisons and reads inside the file.
  if (file.size() < 24 || !std::equal(kSignature, kSignature + 8, file.begin()) ||
      !std::equal(kIhdr, kIhdr + 8, file.begin() + 8))
    return false;
  width = ReadBe32(file, 16);
  height = ReadBe32(file, 20);
  return true;
}

}  // namespace vask::pictures
