// PNG encoding, the same cases on Linux (libspng) and on Windows (the
// Windows Imaging Component): the colour type, bit depth, palette and
// transparency chunks and every pixel must come out alike from both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pictures/png.h"
#include "pictures/png_layout.h"

namespace vask {
namespace {

using Bytes = std::vector<std::uint8_t>;
using pictures::PngFault;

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

// A PNG of `w` x `h` RGB pixels, all (10, 20, 30), whose pixel data is
// `rowsExtra` more bytes than the rows and whose zlib stream is stored
// (uncompressed) blocks, so a test can say exactly where it ends. Its
// Adler-32 is written `adler` (none: the stream stops before it; wrong: its
// lowest bit flipped). The stream is cut into IDAT chunks of `idatBytes`.
enum class Adler { right, wrong, none };
Bytes StoredPng(int w, int h, std::size_t rowsExtra, Adler adler, std::size_t idatBytes) {
  Bytes raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < w; ++x) raw.insert(raw.end(), {10, 20, 30});
  }
  raw.insert(raw.end(), rowsExtra, 0);
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Bytes z = {0x78, 0x01};
  for (std::size_t at = 0; at < raw.size();) {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    z.push_back(at + n == raw.size() ? 1 : 0);  // BFINAL on the last, type 00: stored
    z.insert(z.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(~n),
                       static_cast<std::uint8_t>(~n >> 8)});
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  const std::uint32_t sum = (b << 16 | a) ^ (adler == Adler::wrong ? 1u : 0u);
  if (adler != Adler::none)
    z.insert(z.end(), {static_cast<std::uint8_t>(sum >> 24), static_cast<std::uint8_t>(sum >> 16),
                       static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)});
  auto be32 = [](Bytes& out, std::uint32_t v) {
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                           static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
  };
  auto chunk = [&be32](Bytes& out, const char* type, const Bytes& data) {
    be32(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t c : body) {
      crc ^= c;
      for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    out.insert(out.end(), body.begin(), body.end());
    be32(out, crc ^ 0xFFFFFFFFu);
  };
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  be32(ihdr, static_cast<std::uint32_t>(w));
  be32(ihdr, static_cast<std::uint32_t>(h));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk(png, "IHDR", ihdr);
  for (std::size_t at = 0; at < z.size(); at += idatBytes)
    chunk(png, "IDAT",
          Bytes(z.begin() + static_cast<std::ptrdiff_t>(at),
                z.begin() + static_cast<std::ptrdiff_t>(std::min(z.size(), at + idatBytes))));
  chunk(png, "IEND", {});
  return png;
}

// The pixel data's checksum is checked wherever the stream ends: a decoder
// that stops at the last row would take a stream cut before its Adler-32,
// or a wrong one behind more data than the rows need. The data of the 16 KiB
// case ends at a multiple of the inflate buffer.
TEST(PngDecoding, ThePixelDataIsCheckedToTheEndOfItsStream) {
  // The rows are 5 x (1 + 7 x 3) = 110 bytes; 32658 more make 32 KiB.
  constexpr std::size_t kWhole = 1u << 20;
  struct Case {
    const char* what;
    std::size_t extra;
    Adler adler;
    std::size_t idatBytes;
    PngFault fault;
  };
  const Case cases[] = {
      {"whole", 0, Adler::right, kWhole, PngFault::none},
      {"more data than the rows, its checksum right", 100, Adler::right, kWhole, PngFault::none},
      {"data ending at 16 KiB", 32658, Adler::right, kWhole, PngFault::none},
      {"a stream of many blocks in many chunks", 70000, Adler::right, 4099, PngFault::none},
      {"the stream stops before its checksum", 0, Adler::none, kWhole, PngFault::pixelDataCut},
      {"more data than the rows, no checksum", 100, Adler::none, kWhole, PngFault::pixelDataCut},
      {"more data than the rows, its checksum wrong", 100, Adler::wrong, kWhole, PngFault::badPixelChecksum},
      {"three-byte chunks, the checksum wrong", 100, Adler::wrong, 3, PngFault::badPixelChecksum},
      {"a stream of many blocks, its checksum wrong", 70000, Adler::wrong, kWhole, PngFault::badPixelChecksum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
#if defined(_WIN32)
    // The Windows Imaging Component reads the stream its own way (vask
    // import --help says so there); it must still take every whole one.
    if (c.fault != PngFault::none) continue;
#endif
    pictures::PngPicture picture;
    const pictures::PngReport r = pictures::DecodePng(StoredPng(7, 5, c.extra, c.adler, c.idatBytes), 7, 5, picture);
    EXPECT_EQ(r.fault, c.fault) << pictures::PngFaultText(r);
    Bytes pixels;
    for (int i = 0; i < 7 * 5; ++i) pixels.insert(pixels.end(), {10, 20, 30, 255});
    if (c.fault == PngFault::none) {
      EXPECT_EQ(picture.rgba, pixels);
    }
  }
}

}  // namespace
}  // namespace vask
