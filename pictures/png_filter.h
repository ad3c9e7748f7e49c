#pragma once
// PNG's row filters (none, sub, up, average, Paeth), chosen row by row: the
// scanlines the pixel data's zlib stream holds. Plain C++ for every build
// (the Linux encoder, the browser's writer); the codec compresses them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vask::pictures {

enum class PngFilter : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

// `height` rows of `rowBytes` bytes, pixels of `pixelBytes` bytes (3 RGB, 4
// RGBA), as scanlines: each row's filter byte and the row filtered by the
// filter whose bytes, read as signed numbers, add up to the least in size.
// That is the usual guess at what deflate packs best, and for sprite
// frames it beats any one filter for every row. A row all zero, or the
// same as the row above, comes out all zero after its filter byte (none or
// up), so the compressor can tell the rows with nothing new at a glance.
// `out` gets height × (rowBytes + 1) bytes.
void FilterPngRows(std::span<const std::uint8_t> rows, std::size_t rowBytes, std::size_t pixelBytes, std::size_t height,
                   std::vector<std::uint8_t>& out);

// The same rows unfiltered (filter byte 0): palette indices, which filters
// do not help.
void UnfilteredPngRows(std::span<const std::uint8_t> rows, std::size_t rowBytes, std::size_t height,
                       std::vector<std::uint8_t>& out);

}  // namespace vask::pictures
