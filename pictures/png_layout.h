#pragma once
// What a PNG written here holds, decided once for both encoders (libspng
// on Linux, the Windows Imaging Component on Windows): the colour type, the
// bit depth, the palette and the packed indices. Only the encoder calls
// differ between the systems, so a picture gets the same kind of file, the
// same palette and the same pixels on both.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vask::pictures {

struct PngLayout {
  // The IHDR chunk's numbers: 2 RGB, 3 palette, 6 RGB with alpha.
  int colourType = 2;
  int bitDepth = 8;  // 1, 2, 4 or 8 with a palette, else 8
  // With a palette: its entries as 0xRRGGBBAA, those that are not opaque
  // first (each group in the order the picture shows them), so the tRNS
  // chunk holds `translucentEntries` alphas and stops there.
  std::vector<std::uint32_t> palette;
  std::size_t translucentEntries = 0;
  // With a palette: `rowBytes` bytes per row of bitDepth-bit indices, top
  // row first, the leftmost pixel in a byte's high bits, rows padded with
  // zero bits to whole bytes.
  std::vector<std::uint8_t> indices;
  std::size_t rowBytes = 0;

  bool Indexed() const { return colourType == 3; }
};

// `rows` as EncodePng takes them. A picture of at most 256 colours (alpha
// counted) gets a palette at the fewest bits per pixel that hold it (1, 2,
// 4 or 8); others are RGB or, with `alpha`, RGB with alpha.
PngLayout ChoosePngLayout(std::span<const std::uint8_t> rows, int width, int height, bool alpha);

// Whether `rows` holds a picture of width × height at all.
bool CheckPngRows(std::span<const std::uint8_t> rows, int width, int height, bool alpha);

// The colours of a picture seen part by part, up to the 257th: what decides
// whether it gets a palette, and the palette it gets.
class PngCensus {
 public:
  explicit PngCensus(bool alpha) : alpha_(alpha) {}
  // Counts the colours of `rows` (pixels of 3 or 4 bytes as EncodePng takes
  // them); once there are more than 256 it stops looking.
  void Add(std::span<const std::uint8_t> rows);
  // The colour's number in the order first seen (0xRRGGBBAA, alpha 0xFF
  // without an alpha channel), counting it when new; -1 once past 256.
  int Count(std::uint32_t colour);
  // The number of a colour counted already, or -1.
  int Find(std::uint32_t colour) const;
  bool Alpha() const { return alpha_; }
  bool Indexed() const { return !over_; }

  // The palette of the colours counted: translucent and transparent entries
  // first (so tRNS stops early), each group in the order first seen; the
  // colour type, bit depth and row bytes for `width`. No indices.
  PngLayout Palette(int width) const;
  // Each colour's number (as Count gives it) to its palette entry.
  std::array<std::uint8_t, 256> PaletteOrder() const;

 private:
  bool alpha_;
  bool over_ = false;
  std::vector<std::uint32_t> seen_;
  // Open addressing over 1024 slots, a quarter full at most.
  std::vector<std::uint32_t> keys_ = std::vector<std::uint32_t>(1024);
  std::vector<std::int16_t> slots_ = std::vector<std::int16_t>(1024, -1);
};

// The colour at `p` as PngCensus counts it.
inline std::uint32_t PngPixel(const std::uint8_t* p, std::size_t channels) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | (channels == 4 ? p[3] : 0xFFu);
}

// A big-endian 32-bit number, as PNG stores them; `at` + 4 must be inside.
std::uint32_t ReadBe32(std::span<const std::uint8_t> bytes, std::size_t at);

}  // namespace vask::pictures
