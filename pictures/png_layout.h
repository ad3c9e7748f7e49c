#pragma once
// What a PNG written here holds, decided once for both encoders (libspng
// on Linux, the Windows Imaging Component on Windows): the colour type, the
// bit depth, the palette and the packed indices. Only the encoder calls
// differ between the systems, so a picture gets the same kind of file, the
// same palette and the same pixels on both.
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

// A big-endian 32-bit number, as PNG stores them; `at` + 4 must be inside.
std::uint32_t ReadBe32(std::span<const std::uint8_t> bytes, std::size_t at);

}  // namespace vask::pictures
