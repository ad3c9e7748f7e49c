#include "pictures/png_bands.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "pictures/png.h"
#include "pictures/png_chunks.h"

namespace vask::pictures {

namespace {

constexpr std::size_t kWindow = 32768;  // deflate's window, the dictionary's size

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

PngBandCoder::PngBandCoder(int width, int height, const PngCensus& census)
    : width_(width), height_(height), channels_(census.Alpha() ? 4 : 3), census_(census) {
  if (census.Indexed()) {
    layout_ = census.Palette(width);
    order_ = census.PaletteOrder();
    level_ = kPngIndexedCompressionLevel;
  } else {
    layout_.colourType = census.Alpha() ? 6 : 2;
    layout_.rowBytes = static_cast<std::size_t>(width) * channels_;
    level_ = kPngCompressionLevel;
  }
  const std::size_t scanline = layout_.rowBytes + 1;
  contextRows_ = static_cast<int>((kWindow + scanline - 1) / scanline) + 1;
}

std::uint8_t PngBandCoder::IndexOf(std::uint32_t colour) const {
  const int n = census_.Find(colour);
  return n < 0 ? 0 : order_[static_cast<std::size_t>(n)];  // a colour the census never saw: no picture it counted
}

void PngBandCoder::Scanlines(std::span<const std::uint8_t> above, std::span<const std::uint8_t> rows, int count,
                             std::vector<std::uint8_t>& out) const {
  const std::size_t n = layout_.rowBytes;
  const std::size_t pixelRow = static_cast<std::size_t>(width_) * channels_;
  out.assign(static_cast<std::size_t>(count) * (n + 1), 0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(count); ++y) {
    std::uint8_t* line = out.data() + y * (n + 1);
    const std::uint8_t* row = rows.data() + y * pixelRow;
    if (layout_.Indexed()) {
      // Indices go unfiltered: filters do not help them.
      const int depth = layout_.bitDepth;
      const int perByte = 8 / depth;
      for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
        const std::uint8_t index = IndexOf(PngPixel(row + x * channels_, channels_));
        const int shift = 8 - depth * (1 + static_cast<int>(x % static_cast<std::size_t>(perByte)));
        line[1 + x / static_cast<std::size_t>(perByte)] |= static_cast<std::uint8_t>(index << shift);
      }
      continue;
    }
    // "Up" on every row that has one above it.
    const std::uint8_t* up = y > 0 ? row - pixelRow : (above.empty() ? nullptr : above.data());
    if (up == nullptr) {
      std::memcpy(line + 1, row, n);
      continue;
    }
    line[0] = 2;
    for (std::size_t i = 0; i < n; ++i) line[1 + i] = static_cast<std::uint8_t>(row[i] - up[i]);
  }
}

bool PngBandCoder::CompressBand(std::span<const std::uint8_t> context, std::span<const std::uint8_t> rows, int firstRow,
                                int count, PngBandPiece& piece) const {
  const std::size_t pixelRow = static_cast<std::size_t>(width_) * channels_;
  if (firstRow < 0 || count < 1 || firstRow + count > height_ ||
      rows.size() < static_cast<std::size_t>(count) * pixelRow)
    return false;
  // The last rows of `context` are the ones just above the band; fewer than
  // ContextRows make a shorter dictionary, which costs compression only.
  const int contextCount =
      static_cast<int>(std::min<std::size_t>(std::min(firstRow, contextRows_), context.size() / pixelRow));
  context = context.last(static_cast<std::size_t>(contextCount) * pixelRow);
  // The dictionary: the scanlines just before the band, as the stream
  // before this piece ends with them.
  std::vector<std::uint8_t> dictionary;
  // Without a filter every context row is a scanline; with "up" the first
  // one only serves as the row above the next, unless it is the picture's
  // first row, which has nothing above it.
  const int skip = (!layout_.Indexed() && firstRow > contextCount) ? 1 : 0;
  if (contextCount - skip > 0) {
    const std::span<const std::uint8_t> ctx = context;
    Scanlines(skip == 1 ? ctx.first(pixelRow) : std::span<const std::uint8_t>{},
              ctx.subspan(static_cast<std::size_t>(skip) * pixelRow), contextCount - skip, dictionary);
    if (dictionary.size() > kWindow)
      dictionary.erase(dictionary.begin(), dictionary.end() - static_cast<std::ptrdiff_t>(kWindow));
  }
  // The scanlines and what deflate makes of them go through buffers each
  // thread keeps: a band's are about a megabyte, and fresh ones cost the
  // first touch of their pages for every band.
  thread_local std::vector<std::uint8_t> lines, deflated;
  const std::span<const std::uint8_t> above =
      contextCount > 0 ? context.subspan(static_cast<std::size_t>(contextCount - 1) * pixelRow, pixelRow)
                       : std::span<const std::uint8_t>{};
  Scanlines(above, rows, count, lines);

  z_stream z{};
  if (deflateInit2(&z, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  if (!dictionary.empty() &&
      deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size())) != Z_OK) {
    deflateEnd(&z);
    return false;
  }
  const bool last = firstRow + count == height_;
  deflated.resize(deflateBound(&z, static_cast<uLong>(lines.size())) + 16);
  z.next_in = lines.data();
  z.avail_in = static_cast<uInt>(lines.size());
  z.next_out = deflated.data();
  z.avail_out = static_cast<uInt>(deflated.size());
  const int r = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool ok = last ? r == Z_STREAM_END : (r == Z_OK && z.avail_in == 0);
  piece.deflated.assign(deflated.begin(), deflated.end() - z.avail_out);
  deflateEnd(&z);
  piece.adler = static_cast<std::uint32_t>(adler32(1, lines.data(), static_cast<uInt>(lines.size())));
  piece.length = lines.size();
  return ok;
}

std::vector<std::uint8_t> PngBandCoder::Assemble(std::span<const PngBandPiece> pieces) const {
  std::vector<std::uint8_t> stream = {0x78, static_cast<std::uint8_t>(level_ >= 7 ? 0xDA : 0x9C)};
  uLong adler = 1;
  for (const PngBandPiece& p : pieces) {
    stream.insert(stream.end(), p.deflated.begin(), p.deflated.end());
    adler = adler32_combine(adler, p.adler, static_cast<z_off_t>(p.length));
  }
  PutBe32(stream, static_cast<std::uint32_t>(adler));
  return PngFileAround(layout_, width_, height_, stream);
}

}  // namespace vask::pictures
