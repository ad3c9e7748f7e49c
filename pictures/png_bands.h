#pragma once
// A PNG too large to hold or to compress in one piece, such as a sprite
// sheet: its rows come band by band, each band is compressed on its own
// (on whatever thread the caller likes) with the rows before it as the
// deflate dictionary, and the pieces are joined into the one zlib stream
// of the IDAT chunks. The file holds what png_layout.h chooses for the
// whole picture: a palette when all of it has at most 256 colours (learnt
// by a census of every row first), RGB or RGBA otherwise, the same filters
// and levels as EncodePng. Only one band needs to exist at a time.
//
// zlib does the compressing, so this is built where zlib is (Linux).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pictures/png_layout.h"

namespace vask::pictures {

// One band's part of the zlib stream: raw deflate ending on a byte
// boundary (the last band's with the final block), and the Adler-32 and
// length of the scanlines it holds.
struct PngBandPiece {
  std::vector<std::uint8_t> deflated;
  std::uint32_t adler = 1;
  std::size_t length = 0;
};

class PngBandCoder {
 public:
  // A picture of width × height whose colours `census` saw (all of them).
  PngBandCoder(int width, int height, const PngCensus& census);

  const PngLayout& Layout() const { return layout_; }
  // The rows before a band that CompressBand wants as `context` (fewer at
  // the top of the picture): enough for the deflate window and one more
  // for the "up" filter of the first of them.
  int ContextRows() const { return contextRows_; }

  // Compresses rows firstRow … firstRow + count - 1 of the picture (`rows`,
  // count × width pixels); `context` ends with the rows just above them, of
  // which up to ContextRows() are used (fewer only cost compression). Safe
  // to call from several threads at once. False when the sizes do not fit
  // or zlib fails.
  bool CompressBand(std::span<const std::uint8_t> context, std::span<const std::uint8_t> rows, int firstRow, int count,
                    PngBandPiece& piece) const;

  // The whole file from every band's piece, top band first.
  std::vector<std::uint8_t> Assemble(std::span<const PngBandPiece> pieces) const;

 private:
  // Scanlines (filter byte and row) of `count` rows; `above` the row before
  // them or empty.
  void Scanlines(std::span<const std::uint8_t> above, std::span<const std::uint8_t> rows, int count,
                 std::vector<std::uint8_t>& out) const;
  std::uint8_t IndexOf(std::uint32_t colour) const;

  int width_;
  int height_;
  std::size_t channels_;
  PngCensus census_;
  std::array<std::uint8_t, 256> order_{};  // the census's numbers to palette entries
  PngLayout layout_;
  int level_;
  int contextRows_;
};

}  // namespace vask::pictures
