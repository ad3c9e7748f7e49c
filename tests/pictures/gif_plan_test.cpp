// The GIF plan and writer read back with giflib: what a viewer shows after
// each frame is the frame drawn whole, whatever rectangles, disposals and
// tables the plan chose to write it with.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/animation.h"
#include "pictures/gif_plan.h"
#include "pictures/gif_write.h"
#include "tests/support/gif_decode.h"

namespace vask {
namespace {

using Picture = std::vector<std::uint8_t>;  // RGBA

constexpr std::uint32_t kNone = 0;  // a transparent pixel in the cases below

struct Frames {
  int width, height;
  std::vector<std::vector<std::uint32_t>> pixels;  // 0xAARRGGBB, kNone for none
};

Picture Rgba(const std::vector<std::uint32_t>& pixels) {
  Picture p;
  for (const std::uint32_t c : pixels)
    p.insert(p.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                       static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 24)});
  return p;
}

testing::DecodedAnimation Animate(const Frames& frames, bool alpha) {
  pictures::AnimationSource source;
  source.width = frames.width;
  source.height = frames.height;
  source.frames = static_cast<int>(frames.pixels.size());
  source.draw = [&](int index, std::vector<std::uint8_t>& rgba) {
    rgba = Rgba(frames.pixels[static_cast<std::size_t>(index)]);
  };
  std::vector<std::uint8_t> gif;
  std::string error;
  EXPECT_TRUE(pictures::EncodeGif(source, alpha, 10, gif, error)) << error;
  return testing::DecodeGif(gif);
}

// A canvas of `fill` with the given pixels set.
std::vector<std::uint32_t> Canvas(int w, int h, std::uint32_t fill,
                                  std::initializer_list<std::pair<std::pair<int, int>, std::uint32_t>> set) {
  std::vector<std::uint32_t> c(static_cast<std::size_t>(w * h), fill);
  for (const auto& [at, colour] : set) c.at(static_cast<std::size_t>(at.second) * w + at.first) = colour;
  return c;
}

// A block of 3 × 3 pixels of three colours at (x, y).
std::vector<std::uint32_t> Sprite(int w, int h, std::uint32_t fill, int x, int y) {
  std::vector<std::uint32_t> c(static_cast<std::size_t>(w * h), fill);
  for (int dy = 0; dy < 3; ++dy)
    for (int dx = 0; dx < 3; ++dx)
      c.at(static_cast<std::size_t>(y + dy) * w + x + dx) =
          0xFF000000u | (0x400000u * static_cast<std::uint32_t>(dx + 1)) | (0x40u * static_cast<std::uint32_t>(dy + 1));
  return c;
}

TEST(GifPlan, EveryFrameShowsAsDrawnWholeWhileOnlyChangesAreWritten) {
  const int w = 16, h = 12;
  constexpr std::uint32_t grey = 0xFF808080u, red = 0xFFFF0000u, blue = 0xFF0000FFu;
  struct Case {
    const char* name;
    bool alpha;
    Frames frames;
    std::vector<int> areas;  // each frame's rectangle, in pixels
  };
  const Case cases[] = {
      // Over nothing: each frame after the first clears the one before and
      // draws only its own sprite.
      {"a sprite moving over nothing",
       true,
       {w, h, {Sprite(w, h, kNone, 1, 1), Sprite(w, h, kNone, 6, 4), Sprite(w, h, kNone, 12, 8)}},
       {w * h, 9, 9}},
      // Over an opaque background: what changed, the rest kept.
      {"one pixel changing on a background",
       false,
       {w, h, {Canvas(w, h, grey, {}), Canvas(w, h, grey, {{{7, 5}, red}}), Canvas(w, h, grey, {{{7, 5}, blue}})}},
       {w * h, 1, 1}},
      // The second frame keeps the first (a dot added); the third takes away
      // a dot of the first's that lies outside the second's rectangle, so
      // neither disposal of the second gets there by drawing.
      {"a kept pixel turning transparent",
       true,
       {w,
        h,
        {Canvas(w, h, kNone, {{{0, 0}, red}, {{15, 11}, blue}}),
         Canvas(w, h, kNone, {{{0, 0}, red}, {{15, 11}, blue}, {{5, 5}, grey}}),
         Canvas(w, h, kNone, {{{15, 11}, blue}, {{5, 5}, grey}})}},
       {w * h, w * h, 7 * 11}},
      // Nothing new: one pixel keeps the frame and its delay.
      {"the same frame twice", true, {w, h, {Sprite(w, h, kNone, 2, 2), Sprite(w, h, kNone, 2, 2)}}, {w * h, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::DecodedAnimation gif = Animate(c.frames, c.alpha);
    ASSERT_EQ(gif.frames.size(), c.frames.pixels.size());
    EXPECT_EQ(gif.loopCount, 0);
    for (std::size_t f = 0; f < gif.frames.size(); ++f) {
      EXPECT_EQ(gif.frames[f], Rgba(c.frames.pixels[f])) << "frame " << f;
      EXPECT_EQ(gif.frameWidth[f] * gif.frameHeight[f], c.areas[f]) << "frame " << f;
      EXPECT_EQ(gif.delays[f], 10);
    }
  }
}

// Frames beyond 256 colours take tables of their own; one whose colours
// are all in the first frame's table (the screen's) brings none.
TEST(GifPlan, AFrameInTheFirstFramesColoursBringsNoTable) {
  const int w = 20, h = 15;
  std::vector<std::uint32_t> many(static_cast<std::size_t>(w * h));
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x030507u);
  std::vector<std::uint32_t> few(static_cast<std::size_t>(w * h), 0xFF000000u);
  few[0] = 0xFFFFFFFFu;
  std::vector<std::uint32_t> same = many;  // its own table is the first's
  const testing::DecodedAnimation gif = Animate({w, h, {many, few, same}}, false);
  ASSERT_EQ(gif.frames.size(), 3u);
  EXPECT_TRUE(gif.globalTable);
  EXPECT_FALSE(gif.localTable[0]);
  EXPECT_TRUE(gif.localTable[1]) << "black and white are not both in the first frame's cut";
  EXPECT_FALSE(gif.localTable[2]);
  EXPECT_EQ(gif.frames[2], gif.frames[0]);
  EXPECT_EQ(gif.frames[1], Rgba(few));
}

// The LZW coder, both ways once its string table is full: started again,
// or going on with the table as it is; giflib reads both back.
TEST(GifWriter, TheStringTableFullStartsAgainOrGoesOn) {
  const int w = 300, h = 200;
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(w * h), 3);
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < indices.size() / 3; ++i) {
    noise = noise * 1103515245u + 12345u;
    indices[i] = static_cast<std::uint8_t>((noise >> 16) & 15);
  }
  pictures::GifPalette palette;
  for (std::uint32_t i = 0; i < 16; ++i) palette.colours.push_back(i * 0x101010u);
  for (const pictures::GifLzwFull whenFull : {pictures::GifLzwFull::clear, pictures::GifLzwFull::keep}) {
    SCOPED_TRACE(whenFull == pictures::GifLzwFull::keep ? "keep" : "clear");
    bool filled = false;
    pictures::GifLzw(indices, 4, whenFull, &filled);
    EXPECT_TRUE(filled);
    std::vector<std::uint8_t> file;
    pictures::GifStreamWriter writer(file);
    ASSERT_TRUE(writer.Begin(w, h, &palette));
    pictures::GifFrame frame;
    frame.palette = &palette;
    frame.width = w;
    frame.height = h;
    frame.whenFull = whenFull;
    frame.indices = indices;
    ASSERT_TRUE(writer.Frame(frame));
    writer.End();
    const testing::DecodedAnimation gif = testing::DecodeGif(file);
    ASSERT_EQ(gif.frames.size(), 1u);
    for (std::size_t i = 0; i < indices.size(); ++i)
      ASSERT_EQ(gif.frames[0][4 * i], static_cast<std::uint8_t>(indices[i] * 0x10)) << "pixel " << i;
  }
}

}  // namespace
}  // namespace vask
