// A PNG written band by band: whatever the bands (one, many, thinner than
// the deflate window, every width of a packed row), the file decodes to the
// picture and holds what ChoosePngLayout picks for the whole of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pictures/png.h"
#include "pictures/png_bands.h"
#include "pictures/png_layout.h"

namespace vask {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture of `colours` colours (alpha among them when `alpha`) in a
// pattern that changes from row to row, so "up" matters.
Bytes Picture(int w, int h, int colours, bool alpha) {
  const std::size_t channels = alpha ? 4 : 3;
  Bytes rows(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = static_cast<std::uint32_t>((x * 7 + y * 3 + (x * y) % 5) % colours);
      std::uint8_t* p = rows.data() + (static_cast<std::size_t>(y) * w + x) * channels;
      p[0] = static_cast<std::uint8_t>(c * 37);
      p[1] = static_cast<std::uint8_t>(c >> 2);
      p[2] = static_cast<std::uint8_t>(255 - c);
      if (alpha) p[3] = static_cast<std::uint8_t>(c % 3 == 0 ? 0 : c % 3 == 1 ? 128 : 255);
    }
  return rows;
}

// The file of `rows` encoded in bands of `band` rows, each band with the
// context the coder asks for.
Bytes Banded(const Bytes& rows, int w, int h, bool alpha, int band, pictures::PngLayout* layout = nullptr) {
  const std::size_t rowBytes = static_cast<std::size_t>(w) * (alpha ? 4 : 3);
  pictures::PngCensus census(alpha);
  // The census sees the picture in pieces too.
  for (int y = 0; y < h; y += 3) census.Add(std::span(rows).subspan(y * rowBytes, std::min(3, h - y) * rowBytes));
  pictures::PngBandCoder coder(w, h, census);
  if (layout != nullptr) *layout = coder.Layout();
  std::vector<pictures::PngBandPiece> pieces;
  for (int y = 0; y < h; y += band) {
    const int count = std::min(band, h - y);
    const int context = std::min(y, coder.ContextRows());
    pictures::PngBandPiece piece;
    EXPECT_TRUE(coder.CompressBand(std::span(rows).subspan((y - context) * rowBytes, context * rowBytes),
                                   std::span(rows).subspan(y * rowBytes, count * rowBytes), y, count, piece));
    pieces.push_back(std::move(piece));
  }
  return coder.Assemble(pieces);
}

TEST(PngBands, DecodeToThePictureWhateverTheBands) {
  struct Case {
    int w, h, colours;
    bool alpha;
  };
  // Palettes of 1, 2, 4 and 8 bits at widths that end a packed byte early,
  // and truecolour pictures wide enough that the window spans many rows.
  const Case cases[] = {{1, 9, 2, false},      {3, 17, 2, true},     {5, 40, 4, false}, {7, 33, 16, true},
                        {9, 21, 200, false},   {15, 64, 256, true},  {16, 5, 3, false}, {17, 70, 257, false},
                        {300, 90, 1000, true}, {800, 60, 700, false}};
  for (const Case& c : cases) {
    const Bytes rows = Picture(c.w, c.h, c.colours, c.alpha);
    const pictures::PngLayout whole = pictures::ChoosePngLayout(rows, c.w, c.h, c.alpha);
    for (int band : {1, 2, 7, c.h}) {
      pictures::PngLayout layout;
      const Bytes file = Banded(rows, c.w, c.h, c.alpha, band, &layout);
      EXPECT_EQ(layout.colourType, whole.colourType) << c.w << "x" << c.h;
      EXPECT_EQ(layout.bitDepth, whole.bitDepth) << c.w << "x" << c.h;
      EXPECT_EQ(layout.palette, whole.palette) << c.w << "x" << c.h;
      pictures::PngPicture back;
      const pictures::PngReport r = pictures::DecodePng(file, c.w, c.h, back);
      ASSERT_TRUE(r.Ok()) << pictures::PngFaultText(r) << " " << c.w << "x" << c.h << " band " << band;
      ASSERT_EQ(back.width, c.w);
      ASSERT_EQ(back.height, c.h);
      EXPECT_EQ(back.hasAlpha, c.alpha);
      Bytes expected;
      for (std::size_t i = 0; i < static_cast<std::size_t>(c.w) * static_cast<std::size_t>(c.h); ++i) {
        const std::uint8_t* p = rows.data() + i * (c.alpha ? 4 : 3);
        expected.insert(expected.end(), {p[0], p[1], p[2], c.alpha ? p[3] : std::uint8_t{255}});
      }
      EXPECT_EQ(back.rgba, expected) << c.w << "x" << c.h << " band " << band;
    }
  }
}

// A context shorter than the coder asks for (a sheet hands over the rows it
// still holds) makes a valid file all the same.
TEST(PngBands, AShortContextStillJoinsIntoTheStream) {
  const int w = 2, h = 40;
  const Bytes rows = Picture(w, h, 300, true);
  pictures::PngCensus census(true);
  census.Add(rows);
  pictures::PngBandCoder coder(w, h, census);
  ASSERT_GT(coder.ContextRows(), 10);
  std::vector<pictures::PngBandPiece> pieces;
  for (int y = 0; y < h; y += 5) {
    const int context = std::min(y, 3);
    pictures::PngBandPiece piece;
    ASSERT_TRUE(coder.CompressBand(std::span(rows).subspan((y - context) * w * 4, context * w * 4),
                                   std::span(rows).subspan(y * w * 4, 5 * w * 4), y, 5, piece));
    pieces.push_back(std::move(piece));
  }
  pictures::PngPicture back;
  ASSERT_TRUE(pictures::DecodePng(coder.Assemble(pieces), w, h, back).Ok());
  EXPECT_EQ(back.rgba, rows);
}

// The bands' pieces join into the stream one piece would have made, so the
// file is no larger for being made in bands (bar the flush markers).
TEST(PngBands, BandsCostNoMoreThanTheirFlushMarkers) {
  const int w = 400, h = 120;
  const Bytes rows = Picture(w, h, 5000, false);
  const Bytes one = Banded(rows, w, h, false, h);
  const Bytes many = Banded(rows, w, h, false, 10);
  EXPECT_LE(many.size(), one.size() + 12 * 6);
}

TEST(PngBands, RefusesBandsThatDoNotFitThePicture) {
  pictures::PngCensus census(false);
  const Bytes rows = Picture(4, 4, 3, false);
  census.Add(rows);
  pictures::PngBandCoder coder(4, 4, census);
  pictures::PngBandPiece piece;
  EXPECT_FALSE(coder.CompressBand({}, rows, 0, 5, piece));                       // past the last row
  EXPECT_FALSE(coder.CompressBand({}, std::span(rows).first(12), 0, 2, piece));  // too few bytes
  EXPECT_TRUE(coder.CompressBand(std::span(rows).first(12), std::span(rows).subspan(12, 12), 1, 1, piece));
}

}  // namespace
}  // namespace vask
