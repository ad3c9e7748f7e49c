// Animations: frame timing and the GIF palette.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pictures/animation.h"
#include "pictures/gif_palette.h"

namespace vask {
namespace {

TEST(AnimationTiming, GifDelaysAndWebpTimestampsRoundToTheNearest) {
  struct Case {
    int fps, delay;
    std::vector<int> starts;  // ms of frames 0..n
  };
  for (const Case& c : {Case{10, 10, {0, 100, 200}}, Case{30, 3, {0, 33, 67, 100, 133, 167, 200}},
                        Case{7, 14, {0, 143, 286, 429}}, Case{8, 13, {0, 125, 250}}, Case{1, 100, {0, 1000}},
                        Case{50, 2, {0, 20, 40}}, Case{3, 33, {0, 333, 667, 1000}}}) {
    SCOPED_TRACE(c.fps);
    EXPECT_EQ(pictures::GifDelay(c.fps), c.delay);
    for (std::size_t i = 0; i < c.starts.size(); ++i) {
      EXPECT_EQ(pictures::WebpTimestamp(static_cast<int>(i), c.fps), c.starts[i]);
      // A sheet's or a document's durations are the steps between them.
      if (i > 0) {
        EXPECT_EQ(pictures::FrameDuration(static_cast<int>(i) - 1, c.fps), c.starts[i] - c.starts[i - 1]);
      }
    }
  }
  EXPECT_EQ(pictures::WebpTimestamp(124, 30), 4133) << "no drift over the longest range";
}

TEST(AnimationPalette, ExactUpTo256ColoursAndNearestEntriesBeyond) {
  using Histogram = pictures::GifHistogram;
  // 256 opaque colours fit exactly; with a transparent pixel only 255 do.
  Histogram fits;
  for (std::uint32_t i = 0; i < 256; ++i) fits.emplace_back(i * 0x010101u, 1);
  pictures::GifPalette p = pictures::MakeGifPalette(fits);
  EXPECT_EQ(p.transparent, -1);
  ASSERT_EQ(p.colours.size(), 256u);
  for (const auto& [c, n] : fits) EXPECT_EQ(p.colours[static_cast<std::size_t>(pictures::NearestGifIndex(p, c))], c);

  Histogram crowded = fits;
  crowded.emplace_back(pictures::kGifTransparent, 5);
  p = pictures::MakeGifPalette(crowded);
  EXPECT_EQ(p.transparent, 0);
  EXPECT_EQ(p.colours.size(), 256u);
  EXPECT_EQ(pictures::NearestGifIndex(p, pictures::kGifTransparent), 0);
  for (const auto& [c, n] : fits) {
    const int i = pictures::NearestGifIndex(p, c);
    EXPECT_NE(i, 0) << "an opaque colour never takes the transparent entry";
    const int grey = static_cast<int>(c & 255), got = static_cast<int>(p.colours[static_cast<std::size_t>(i)] & 255);
    EXPECT_LE(std::abs(grey - got), 1) << std::hex << c;
  }

  // Two flat colours with many pixels and a faint gradient of single
  // pixels: the cut spends its boxes where the colours are, and the flat
  // colours come out exactly (no noise on a sprite's flat areas).
  Histogram sprite{{0xC03020, 5000}, {0x2040F0, 5000}};
  for (std::uint32_t i = 0; i < 600; ++i) sprite.emplace_back(0x100000u * (i % 16) + 0x1000u * (i / 16) + 0x80u, 1);
  p = pictures::MakeGifPalette(sprite);
  EXPECT_EQ(p.colours.size(), 256u);
  EXPECT_EQ(p.colours[static_cast<std::size_t>(pictures::NearestGifIndex(p, 0xC03020))], 0xC03020u);
  EXPECT_EQ(p.colours[static_cast<std::size_t>(pictures::NearestGifIndex(p, 0x2040F0))], 0x2040F0u);
}

}  // namespace
}  // namespace vask
