#pragma once
// PNG in and out: on Linux our own writer (png_encode.cpp) and libspng's
// reader (png_spng.cpp), on Windows the Windows Imaging Component
// (png_win32.cpp); both write what png_layout.h chooses and both report
// their faults as one PngFault, worded once (png_fault.cpp). Pictures are
// handled top-down, 8 bits per channel: RGB for plain exports, RGBA when
// transparency is real.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vask::pictures {

// A picture of at most 256 colours (alpha included) is written with a
// palette at the fewest bits per pixel that hold it (1, 2, 4 or 8), rows
// unfiltered (filters do not help indices). Other pictures are written as
// RGB or RGBA with each row's filter chosen for it (png_filter.h). On Linux
// the pixel data is packed by png_deflate.h; on Windows by the system's
// codec, asked for its adaptive filters.
//
// zlib's levels for the pictures written band by band (png_bands.h).
inline constexpr int kPngIndexedCompressionLevel = 9;
inline constexpr int kPngCompressionLevel = 6;

// Caps on what a hostile file can make the decoder hold besides the picture:
// one ancillary chunk, and all of them, once decompressed.
inline constexpr std::size_t kPngChunkSizeLimit = 8u << 20;
inline constexpr std::size_t kPngChunkCacheLimit = 16u << 20;

// What went wrong with a PNG, read or written, whichever codec found it.
enum class PngFault {
  none,
  notPng,               // no PNG signature and IHDR chunk
  badChunkChecksum,     // a chunk's CRC does not match its data
  cutShort,             // the file ends before its IEND chunk
  brokenPixelData,      // the compressed pixel data cannot be inflated
  pixelDataCut,         // its zlib stream stops before its end and checksum (Adler-32)
  badPixelChecksum,     // its zlib stream's checksum (Adler-32) does not match it
  tooLarge,             // larger than the caller takes, or than memory can hold
  tooMuchExtraData,     // ancillary chunks past kPngChunkSizeLimit / kPngChunkCacheLimit
  chunkTooLong,         // a chunk claims more than 2^31 - 1 bytes
  paletteIndexOutside,  // a pixel's index lies past the palette (PngReport says where)
  outOfMemory,
  noPicture,     // the rows given to encode do not hold the picture
  codecMissing,  // the system's codec cannot be reached
  damaged,       // another fault the codec names (PngReport::codecText)
  notEncoded,    // the codec refused to write the picture (PngReport::codecText)
};

// A fault with what its words need.
struct PngReport {
  PngReport() = default;
  // A fault its kind says all about converts as it is.
  PngReport(PngFault f) : fault(f) {}  // NOLINT(google-explicit-constructor)

  PngFault fault = PngFault::none;
  std::string codecText;  // damaged, notEncoded: the codec's own words
  // paletteIndexOutside: the pixel, its index and the palette's size.
  std::uint32_t x = 0, y = 0, index = 0, entries = 0;

  bool Ok() const { return fault == PngFault::none; }
};

// The fault in words, one line: "the PNG is damaged: a chunk's checksum
// (CRC) does not match its data", "the PNG is cut short: ...".
std::string PngFaultText(const PngReport& report);

// `rows` holds height rows of width × (alpha ? 4 : 3) bytes, top row first.
PngReport EncodePng(std::span<const std::uint8_t> rows, int width, int height, bool alpha,
                    std::vector<std::uint8_t>& out);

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
// data's zlib stream to its end and its checksum (Adler-32), also where the
// stream holds more than the picture needs, palette indices inside the
// palette, and the chunks up to IEND. Pictures larger than maxWidth ×
// maxHeight are refused before any pixel is decoded.
PngReport DecodePng(std::span<const std::uint8_t> file, int maxWidth, int maxHeight, PngPicture& picture);

// The size in the IHDR chunk alone, whatever it is (false when the file
// does not start with the PNG signature and its IHDR chunk).
bool PngSize(std::span<const std::uint8_t> file, std::uint32_t& width, std::uint32_t& height);

}  // namespace vask::pictures
