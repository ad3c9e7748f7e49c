// PNG encoding, the same cases on Linux (libspng) and on Windows (the
// Windows Imaging Component): the colour type, bit depth, palette and
// transparency chunks and every pixel must come out alike from both.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/png.h"
#include "pictures/png_layout.h"

namespace vask {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The data of the file's first chunk of `type`, or nothing.
bool ChunkData(const Bytes& png, const std::string& type, Bytes& data) {
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length = pictures::ReadBe32(png, at);
    if (at + 12 + length > png.size()) return false;
    if (std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                    png.begin() + static_cast<std::ptrdiff_t>(at + 8)) == type) {
      data.assign(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                  png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
      return true;
    }
    at += 12 + length;
  }
  return false;
}

// The encoder picks a palette at the fewest bits that hold the picture's
// colours (alpha counted), and the truecolour types past 256; the palette
// and its alphas are the chosen ones, in their order, and whatever it
// picks, the pixels come back as they went in.
TEST(PngEncoding, PicksThePaletteDepthAndKeepsEveryPixel) {
  struct Case {
    int colours;
    bool alpha;
    int colourType;  // 3 palette, 2 RGB, 6 RGBA
    int depth;
  };
  for (const Case c :
       {Case{1, false, 3, 1}, Case{2, true, 3, 1}, Case{3, false, 3, 2}, Case{4, true, 3, 2}, Case{16, true, 3, 4},
        Case{17, false, 3, 8}, Case{256, true, 3, 8}, Case{257, false, 2, 8}, Case{300, true, 6, 8}}) {
    SCOPED_TRACE(::testing::Message() << c.colours << " colours, alpha " << c.alpha);
    // 19 x 23: rows that end inside a byte at every depth. Colour k is
    // spread over the picture; with alpha, every third colour is
    // transparent and every fifth half so.
    const int w = 19, h = 23;
    const std::size_t channels = c.alpha ? 4 : 3;
    Bytes rows(static_cast<std::size_t>(w * h) * channels);
    for (int i = 0; i < w * h; ++i) {
      const int k = (i * 7) % c.colours;
      std::uint8_t* px = rows.data() + static_cast<std::size_t>(i) * channels;
      px[0] = static_cast<std::uint8_t>(k);
      px[1] = static_cast<std::uint8_t>(k >> 8);
      px[2] = static_cast<std::uint8_t>(255 - k);
      if (c.alpha) px[3] = k % 3 == 0 ? 0 : k % 5 == 0 ? 128 : 255;
    }
    Bytes png;
    const pictures::PngReport encoded = pictures::EncodePng(rows, w, h, c.alpha, png);
    ASSERT_TRUE(encoded.Ok()) << pictures::PngFaultText(encoded);
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], c.depth);
    EXPECT_EQ(png[25], c.colourType);

    // PLTE holds the chosen colours in their order, tRNS the alphas of the
    // entries that are not opaque and no more; neither without a palette.
    const pictures::PngLayout layout = pictures::ChoosePngLayout(rows, w, h, c.alpha);
    Bytes plte, trns, wantPlte, wantTrns;
    for (std::size_t e = 0; e < layout.palette.size(); ++e) {
      const std::uint32_t colour = layout.palette[e];
      wantPlte.insert(wantPlte.end(), {static_cast<std::uint8_t>(colour >> 24), static_cast<std::uint8_t>(colour >> 16),
                                       static_cast<std::uint8_t>(colour >> 8)});
      if (e < layout.translucentEntries) wantTrns.push_back(static_cast<std::uint8_t>(colour));
    }
    EXPECT_EQ(ChunkData(png, "PLTE", plte), c.colourType == 3);
    EXPECT_EQ(plte, wantPlte);
    EXPECT_EQ(ChunkData(png, "tRNS", trns), !wantTrns.empty());
    EXPECT_EQ(trns, wantTrns);

    pictures::PngPicture back;
    const pictures::PngReport decoded = pictures::DecodePng(png, w, h, back);
    ASSERT_TRUE(decoded.Ok()) << pictures::PngFaultText(decoded);
    ASSERT_EQ(back.rgba.size(), static_cast<std::size_t>(w * h) * 4);
    EXPECT_EQ(back.hasAlpha, c.alpha && c.colours > 1);
    for (int i = 0; i < w * h; ++i) {
      const std::uint8_t* in = rows.data() + static_cast<std::size_t>(i) * channels;
      const std::uint8_t* out = back.rgba.data() + static_cast<std::size_t>(i) * 4;
      ASSERT_EQ(Bytes(in, in + 3), Bytes(out, out + 3)) << "pixel " << i;
      ASSERT_EQ(c.alpha ? in[3] : 255, out[3]) << "pixel " << i;
    }
  }
}

}  // namespace
}  // namespace vask
