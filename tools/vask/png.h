#pragma once
// PNG in and out through libspng. Pictures are handled top-down, 8 bits per
// channel: RGB for plain exports, RGBA when transparency is real.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vask::cli {

// zlib's own default level, and the "up" filter on every row: sprite frames
// repeat from row to row (flat backgrounds, figures that change little
// between lines), so "up" compresses them as well as trying all five filters
// per row, at a third of the time.
inline constexpr int kPngCompressionLevel = 6;

// `rows` holds height rows of width × (alpha ? 4 : 3) bytes, top row first.
// False with a one-line reason in `error` when libspng refuses.
bool EncodePng(std::span<const std::uint8_t> rows, int width, int height, bool alpha, std::vector<std::uint8_t>& out,
               std::string& error);

struct PngPicture {
  int width = 0;
  int height = 0;
  // The file carries transparency: an alpha channel (grey or RGB with
  // alpha) or a tRNS chunk. Without it every alpha byte below is 255.
  bool hasAlpha = false;
  std::vector<std::uint8_t> rgba;  // width × height × 4, top row first
};

// Decodes any PNG (grey, RGB, palette, 1-16 bits, with or without alpha or
// tRNS) to RGBA8. Pictures larger than maxWidth × maxHeight are refused
// before any pixel is decoded.
bool DecodePng(std::span<const std::uint8_t> file, int maxWidth, int maxHeight, PngPicture& picture,
               std::string& error);

// The size in the header alone (false when it is no PNG).
bool PngSize(std::span<const std::uint8_t> file, int& width, int& height);

}  // namespace vask::cli
