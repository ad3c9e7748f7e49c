#pragma once
// PNG in and out: libspng on Linux (png.cpp), the Windows Imaging Component
// on Windows (png_win32.cpp), both writing what png_layout.h chooses.
// Pictures are handled top-down, 8 bits per channel: RGB for plain exports,
// RGBA when transparency is real.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vask::cli {

// A picture of at most 256 colours (alpha included) is written with a
// palette at the fewest bits per pixel that hold it (1, 2, 4 or 8), rows
// unfiltered (filters do not help indices), at zlib's best level: indices
// are a third of the RGB bytes or less, so the best level costs little.
// Other pictures are written as RGB or RGBA at zlib's own default level,
// with the "up" filter on every row: sprite frames repeat from row to row
// (flat backgrounds, figures that change little between lines), so "up"
// compresses them as well as trying all five filters per row, at a third
// of the time.
inline constexpr int kPngIndexedCompressionLevel = 9;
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
// tRNS) to RGBA8, and checks the whole file: every chunk's CRC, the pixel
// data's checksum, palette indices inside the palette, and the chunks up to
// IEND. Pictures larger than maxWidth × maxHeight are refused before any
// pixel is decoded. False with the fault in words in `error`.
bool DecodePng(std::span<const std::uint8_t> file, int maxWidth, int maxHeight, PngPicture& picture,
               std::string& error);

// The size in the IHDR chunk alone, whatever it is (false when the file
// does not start with the PNG signature and its IHDR chunk).
bool PngSize(std::span<const std::uint8_t> file, std::uint32_t& width, std::uint32_t& height);

// A libspng error code in words, naming the fault ("a chunk's checksum
// (CRC) does not match its data", "the file ends before its IEND chunk").
std::string PngFaultText(int code);

}  // namespace vask::cli
