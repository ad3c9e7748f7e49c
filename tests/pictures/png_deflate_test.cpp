// The scanlines' zlib stream is spliced from pieces compressed apart, each
// starting on whatever bit the one before it ended: zlib must inflate the
// whole stream to exactly the scanlines, with the right Adler-32, wherever
// the quiet stretches fall (first, last, between busy ones, too short to
// be split off) and whatever the line length.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pictures/png_deflate.h"

namespace vask {
namespace {

using Bytes = std::vector<std::uint8_t>;

// `layout` says what each run of lines holds: 'q' a quiet line (a filter
// byte, then zeros), 'b' a busy one (bytes of a few values, as filtered
// sprite rows are), each letter followed by how many lines.
Bytes Scanlines(const std::string& layout, std::size_t lineBytes, std::mt19937& random) {
  Bytes out;
  for (std::size_t at = 0; at < layout.size();) {
    const char kind = layout[at++];
    std::size_t count = 0;
    while (at < layout.size() && layout[at] >= '0' && layout[at] <= '9') count = count * 10 + (layout[at++] - '0');
    for (std::size_t y = 0; y < count; ++y) {
      out.push_back(static_cast<std::uint8_t>(random() % 5));
      for (std::size_t i = 1; i < lineBytes; ++i)
        out.push_back(kind == 'q' ? 0 : static_cast<std::uint8_t>(random() % 3 == 0 ? random() % 7 : 0));
    }
  }
  return out;
}

TEST(PngDeflate, SplicedPiecesInflateToTheScanlines) {
  struct Case {
    const char* layout;
    std::size_t lineBytes;
  };
  // Quiet stretches long enough to stand alone are 32 KiB and more: 14
  // lines of 2401 bytes, 9 of 3601.
  for (const Case c : {Case{"q600", 2401}, Case{"b40", 2401}, Case{"q200b90q310", 2401}, Case{"b90q510", 2401},
                       Case{"q300b1", 2401}, Case{"b3q20b5q14b7q13b2", 2401}, Case{"q9b1q9b1q9b1q9", 3601},
                       Case{"b1q20b1q20b1q20b1q20b1q20b1q20b1q20b1", 2401}, Case{"q1", 2401}, Case{"b1", 1},
                       Case{"q70000", 1}, Case{"q40000b3q40000", 1}}) {
    SCOPED_TRACE(::testing::Message() << c.layout << ", lines of " << c.lineBytes);
    for (unsigned seed = 1; seed <= 2; ++seed) {
      std::mt19937 random(seed);
      const Bytes lines = Scanlines(c.layout, c.lineBytes, random);
      Bytes stream;
      ASSERT_TRUE(pictures::DeflateScanlines(lines, c.lineBytes, stream));
      Bytes back(lines.size() + 1);
      uLongf size = static_cast<uLongf>(back.size());
      ASSERT_EQ(uncompress(back.data(), &size, stream.data(), static_cast<uLong>(stream.size())), Z_OK)
          << "seed " << seed;
      back.resize(size);
      ASSERT_EQ(back, lines) << "seed " << seed;
    }
  }
}

TEST(PngDeflate, EmptyCanvasTakesNextToNothing) {
  // 800 x 600 of one colour, filtered: what most of a sprite frame is.
  Bytes lines(600 * 2401, 0);
  for (std::size_t y = 1; y < 600; ++y) lines[y * 2401] = 2;
  Bytes stream;
  ASSERT_TRUE(pictures::DeflateScanlines(lines, 2401, stream));
  EXPECT_LT(stream.size(), 3000u);
}

}  // namespace
}  // namespace vask
