/*
 * Draws frames with DrawFrame and compares the canvas byte for byte with ModelRender, a second,
 * slow renderer kept here as the reference. Frames start as lists of runs, some fixed and some
 * from seeded generators, are encoded to bytes, and the same bytes then go to both renderers. Draw
 * puts guard bytes around the pixel area, so a test can also tell whether anything was written
 * outside it. The later tests check pixel helpers against worked numbers, then load a viewer state
 * step by step and look at the status texts and the file name that RenderFrame leaves in it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "core/colouring.h"
#include "core/render.h"
#include "tests/support/fixtures.h"
#include "tests/support/render_isa.h"
#include "tests/support/scripted_ui.h"

namespace vask {
namespace {

using testing::EftFrame;
using testing::Frame;
using testing::Run;

// A slow model of the renderer, written pixel by pixel from the rules: the
// background, the padding, each run's pixels clipped to the canvas, layers
// blended channel by channel with exact division.
struct Rgb {
  // Plain ints, because the blend forms sums of products up to 255 * 255 before it divides.
  int r, g, b;
};

// Fills the low bits of each channel with a copy of its top bits, so that 0 stays 0 and the
// largest field becomes 255. A red field of 16 gives 128 | 4 = 132, a green field of 32 gives 128
// | 2 = 130.
Rgb Expand(std::uint16_t p) {
  const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

std::vector<std::uint8_t> ModelRender(SpriteKind kind, int w, int h, const std::vector<std::uint8_t>& frame,
                                      const DrawMode& m) {
  // Rows are rounded up to a multiple of four bytes: width 5 has 15 pixel bytes and a stride of
  // 16.
  const int stride = (w * 3 + 3) / 4 * 4;
  // The fill covers the padding too, and the mask decides before the blink phase does: with the
  // mask on, the background is 0 in both phases.
  std::vector<std::uint8_t> img(static_cast<std::size_t>(stride) * h, m.maskOn ? 0 : (m.blinkPhase ? 0x80 : 0x20));
  if (m.zeroPadding)
    for (int row = 0; row < h; ++row)
      for (int k = w * 3; k < stride; ++k) img[static_cast<std::size_t>(row) * stride + k] = 0;
  // Rows are stored from the bottom up, so y = 0 is the last row in memory.
  auto at = [&](int x, int y) -> std::uint8_t* { return &img[static_cast<std::size_t>(h - 1 - y) * stride + 3 * x]; };
  // The canvas holds blue first and red last, the reverse of the order in Rgb.
  auto put = [&](int x, int y, Rgb c) {
    std::uint8_t* d = at(x, y);
    d[0] = static_cast<std::uint8_t>(c.b);
    d[1] = static_cast<std::uint8_t>(c.g);
    d[2] = static_cast<std::uint8_t>(c.r);
  };
  auto u16 = [&](std::size_t p) { return static_cast<std::uint16_t>(frame[p] | (frame[p + 1] << 8)); };
  // Walks the records in [begin, end): x, y and a pixel count as little-endian 16-bit words, then
  // the pixels. Fewer than six bytes left over end the walk, so a stray tail is ignored. A record
  // whose pixels would pass the end is dropped whole, together with whatever follows it.
  auto runs = [&](std::size_t begin, std::size_t end, auto&& pixel) {
    std::size_t p = begin;
    while (p + 6 <= end) {
      const int x = u16(p), y = u16(p + 2), n = u16(p + 4);
      if (p + 6 + 2 * static_cast<std::size_t>(n) > end) return;
      // Only the right and lower edges need a test, since x and y are read as unsigned words. The
      // sum x + k is an int, so a run starting near 65535 does not wrap round to the left edge.
      for (int k = 0; k < n; ++k)
        if (x + k < w && y < h) pixel(x + k, y, u16(p + 6 + 2 * k));
      p += 6 + 2 * static_cast<std::size_t>(n);
    }
  };
  // For the other kinds the whole frame is a single run list that starts at byte 0.
  if (kind != SpriteKind::eft) {
    runs(0, frame.size(), [&](int x, int y, std::uint16_t v) {
      Rgb c = Expand(v);
      if (m.maskOn) {
        c = {255, 255, 255};
      } else if (kind == SpriteKind::gra && m.greyScheme != nullptr) {
        const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        // A grey has equal red and blue fields and a green field of twice that or one more. Red
        // and blue 10 with green 20 or 21 are both grey, and pick entries 20 and 21 of the scheme,
        // so green alone is the index.
        if (r == b && r == g / 2) {
          const std::uint32_t s = m.greyScheme[g];
          c = {static_cast<int>(s >> 16), static_cast<int>((s >> 8) & 255), static_cast<int>(s & 255)};
        }
      }
      put(x, y, c);
    });
    return img;
  }
  // Weights out of 255 for each layer, rb for red and blue, gw for green. They serve both as blend
  // weights and as the colour a layer has in the mask.
  static const int rb[8] = {0, 24, 49, 74, 99, 132, 156, 198};
  static const int gw[8] = {4, 28, 52, 77, 101, 134, 158, 199};
  std::size_t p = 0;
  // An eft frame is a row of layers, each led by a 32-bit length in 16-bit words. Both the eighth
  // layer and a tail too short for another length end the loop.
  for (int layer = 0; layer < 8 && p + 4 <= frame.size(); ++layer) {
    const std::size_t words = u16(p) | (static_cast<std::size_t>(u16(p + 2)) << 16);
    // A length that claims more than the frame holds is cut at the frame's end; the records before
    // that point are still drawn.
    const std::size_t end = std::min(frame.size(), p + 4 + 2 * words);
    runs(p + 4, end, [&](int x, int y, std::uint16_t v) {
      Rgb c = Expand(v);
      if (m.maskOn) {
        c = {rb[layer], gw[layer], rb[layer]};
      } else if (m.translucentOn) {
        // Reads back what earlier layers, and earlier runs of this same layer, have left there.
        // The result therefore depends on drawing in stored order.
        const std::uint8_t* d = at(x, y);
        c = {((255 - rb[layer]) * d[2] + rb[layer] * c.r) / 255, ((255 - gw[layer]) * d[1] + gw[layer] * c.g) / 255,
             ((255 - rb[layer]) * d[0] + rb[layer] * c.b) / 255};
      }
      put(x, y, c);
    });
    // Advances even past an empty layer, whose length is 0, so the layers behind it keep their own
    // number and weight.
    p += 4 + 2 * words;
  }
  return img;
}

std::vector<std::uint8_t> Draw(SpriteKind, int w, int h, const std::vector<std::uint8_t>& frame, const DrawMode& m,
                               bool* guardsIntact = nullptr, const RenderOptions& options = DefaultRenderOptions()) {
  const CanvasGeometry g = MakeCanvasGeometry(w, h);
  // 32 guard bytes go before the pixel area and 32 behind it. The area itself also starts as 0xA5,
  // so a byte that DrawFrame fails to write shows up as a difference from the model.
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(g.imageBytes) + 64, 0xA5);
  DrawFrame(std::span(buf).subspan(32, static_cast<std::size_t>(g.imageBytes)), g, frame, m, options);
  if (guardsIntact) {
    *guardsIntact = true;
    // One index checks both sides: i counts from the front and, mirrored, from the back.
    for (int i = 0; i < 32; ++i)
      if (buf[i] != 0xA5 || buf[buf.size() - 1 - i] != 0xA5) *guardsIntact = false;
  }
  return std::vector<std::uint8_t>(buf.begin() + 32, buf.end() - 32);
}

std::vector<std::uint8_t> FrameBytesOf(const Frame& f) { return testing::EncodeRuns(f); }

// Cuts the first 12 bytes off a container with one frame, so the result begins with the length of
// layer 0, where ModelRender starts reading. The 1, 1 has no bearing on the canvas size, which
// Draw is given separately.
std::vector<std::uint8_t> EftBytesOf(const EftFrame& f) {
  const auto c = testing::MakeEftContainer(1, 1, {f});
  return std::vector<std::uint8_t>(c.begin() + 12, c.end());
}

// Runs that overlap, touch the edges, leave the canvas, and greys of every slot.
Frame BusyFrame(int w, int h, std::uint32_t seed) {
  // The seed fixes the frame, so a failure comes back on the next run with the same arguments.
  std::mt19937 rng(seed);
  Frame f;
  f.push_back({0, 0, {0, 0}, 0});  // the empty record
  for (int i = 0; i < 12; ++i) {
    Run r;
    // x may reach w + 1 and y may reach h, so some runs lie wholly off the canvas. Lengths go up
    // to w + 3, which lets even a run from x = 0 pass the right edge.
    r.x = static_cast<std::uint16_t>(rng() % (w + 2));
    r.y = static_cast<std::uint16_t>(rng() % (h + 1));
    const int n = 1 + static_cast<int>(rng() % (w + 3));
    for (int k = 0; k < n; ++k) {
      const unsigned g = rng() % 64;
      // About half the pixels are made grey on purpose, as random words seldom are: g = 21 gives
      // red and blue 10 and green 21.
      r.pixels.push_back(rng() % 2 ? static_cast<std::uint16_t>(((g >> 1) << 11) | (g << 5) | (g >> 1))
                                   : static_cast<std::uint16_t>(rng()));
    }
    f.push_back(r);
  }
  // The first record keeps its count of 0 and loses its pixels; left in, those words would be read
  // as the head of the next record.
  f[0].pixels.clear();
  return f;
}

// Widths 1 to 9 meet each possible amount of padding, 0 to 3 bytes a row, more than once.
TEST(DrawFrame, MatchesTheModelInEveryModeAndWidth) {
  for (int w = 1; w <= 9; ++w) {
    const int h = 3;
    const Frame f = BusyFrame(w, h, static_cast<std::uint32_t>(w));
    const auto sprBytes = FrameBytesOf(f);
    // Layers 2, 4 and 5 are empty, so a renderer that did not count them would draw the later
    // layers with the wrong weights.
    const auto eftBytes = EftBytesOf({f,
                                      BusyFrame(w, h, 100u + w),
                                      {},
                                      BusyFrame(w, h, 200u + w),
                                      {},
                                      {},
                                      BusyFrame(w, h, 300u + w),
                                      BusyFrame(w, h, 400u + w)});
    for (SpriteKind kind : {SpriteKind::spr, SpriteKind::gra, SpriteKind::eft})
      for (int phase : {0, 1})
        for (bool mask : {false, true})
          for (bool translucent : {false, true})
            for (int scheme : {0, 1, 2, 3, 40})
              for (bool zeroPadding : {false, true}) {
                DrawMode m{kind, phase, mask, translucent, SchemeColours(scheme), zeroPadding};
                const auto& bytes = kind == SpriteKind::eft ? eftBytes : sprBytes;
                bool guards = false;
                const auto got = Draw(kind, w, h, bytes, m, &guards);
                ASSERT_EQ(got, ModelRender(kind, w, h, bytes, m))
                    << "width " << w << " kind " << int(kind) << " phase " << phase << " mask " << mask
                    << " translucent " << translucent << " scheme " << scheme << " zeroPadding " << zeroPadding;
                ASSERT_TRUE(guards) << "wrote outside the pixel area";
              }
  }
}

TEST(DrawFrame, EmptyRecordShowsOnlyTheBackground) {
  const auto bytes = FrameBytesOf({{0, 0, {}}});
  struct Case {
    int phase;
    bool mask;
    std::uint8_t expected;
  } cases[] = {{0, false, 0x20}, {1, false, 0x80}, {0, true, 0x00}, {1, true, 0x00}};
  for (const Case& c : cases) {
    // A row of four pixels is 12 bytes and needs no padding, so each byte compared here belongs to
    // a pixel.
    const auto img = Draw(SpriteKind::gra, 4, 2, bytes, {SpriteKind::gra, c.phase, c.mask, true, nullptr, true});
    for (std::uint8_t b : img) ASSERT_EQ(b, c.expected);
  }
}

TEST(DrawFrame, ARunWritesExactlyItsPixelsAndNothingBehindThem) {
  // Width 5: one padding byte per row. A run of one pixel at x = 1 and a run
  // ending just before x = 4.
  const auto bytes = FrameBytesOf({{1, 0, {0xFFFF}}, {0, 1, {0x001F, 0x07E0, 0xF800}}});
  const auto img = Draw(SpriteKind::spr, 5, 2, bytes, {SpriteKind::spr, 0, false, true, nullptr, false});
  const int stride = 16;
  // top row (y = 0) is stored last
  const std::uint8_t* top = img.data() + stride;
  EXPECT_EQ(top[0], 0x20);
  // The pixel at x = 1 takes bytes 3 to 5, and byte 6 is the blue of x = 2.
  EXPECT_EQ(top[3], 0xFF);
  EXPECT_EQ(top[5], 0xFF);
  EXPECT_EQ(top[6], 0x20) << "the pixel after a one-pixel run keeps its blue byte";
  const std::uint8_t* bottom = img.data();
  // The lower run covers x = 0 to 2. Its last pixel is pure red, so byte 6, blue, is 0 and byte 8,
  // red, is 255; byte 9 already belongs to x = 3.
  EXPECT_EQ(bottom[6], 0x00);
  EXPECT_EQ(bottom[8], 0xFF);  // red of 0xF800
  EXPECT_EQ(bottom[9], 0x20);
  EXPECT_EQ(bottom[15], 0x20) << "the editor keeps the background in the padding";
}

TEST(DrawFrame, ClipsRunsOutsideTheCanvasAndStopsAtAnOverrunningRecord) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> frame;
  };
  auto overrun = FrameBytesOf({{0, 0, {0xF800}}, {1, 0, {0x07E0, 0x07E0}}});
  // The records take 8 and 10 bytes. With 16 of the 18 left, the second is dropped whole, even the
  // one pixel of it that is still there.
  overrun.resize(overrun.size() - 2);  // the second record claims one word too many
  auto oddTail = FrameBytesOf({{0, 0, {0xF800}}});
  oddTail.push_back(0x77);  // half a word left over
  const Case cases[] = {
      {"run past the right edge", FrameBytesOf({{2, 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}})},
      {"run below the canvas", FrameBytesOf({{0, 7, {0xFFFF}}, {0, 0, {0x1234}}})},
      {"run starting right of the canvas", FrameBytesOf({{900, 0, {0xFFFF}}})},
      {"record overrunning the frame", overrun},
      {"half a word behind the last record", oddTail},
      {"count larger than the frame", FrameBytesOf({{0, 0, {1}, 60000}})},
  };
  for (const Case& c : cases) {
    for (SpriteKind kind : {SpriteKind::gra, SpriteKind::eft}) {
      const auto bytes = kind == SpriteKind::eft ? EftBytesOf({testing::Frame{}}) : c.frame;
      std::vector<std::uint8_t> eft;
      // The length is in whole words, so the nine bytes of the odd tail count as four. The ninth
      // byte then lies behind the layer, too short to begin another.
      if (kind == SpriteKind::eft) {
        // the same run list as layer 0, with its true byte length
        testing::PutU32(eft, 0, static_cast<std::uint32_t>(c.frame.size() / 2));
        eft.insert(eft.end(), c.frame.begin(), c.frame.end());
      }
      const auto& frame = kind == SpriteKind::eft ? eft : bytes;
      const DrawMode m{kind, 0, false, true, SchemeColours(1), true};
      bool guards = false;
      EXPECT_EQ(Draw(kind, 3, 2, frame, m, &guards), ModelRender(kind, 3, 2, frame, m)) << c.name;
      EXPECT_TRUE(guards) << c.name;
    }
  }
}

// A translucent layer drawn from the top row down, as the encoder writes
// one: several runs a row that overlap each other and the previous
// layers, runs clipped at the right edge, records below or right of the
// canvas and empty ones in between.
Frame TopDownLayer(int w, int h, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Frame f;
  // A row gets 0 to 3 runs, so some rows stay bare. Lengths reach w + 40, so many runs are clipped
  // and those in one row often overlap.
  for (int y = 0; y < h; ++y)
    for (int k = static_cast<int>(rng() % 4); k > 0; --k) {
      Run r;
      r.x = static_cast<std::uint16_t>(rng() % static_cast<unsigned>(w));
      r.y = static_cast<std::uint16_t>(y);
      const int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(w + 40));
      for (int i = 0; i < n; ++i) r.pixels.push_back(static_cast<std::uint16_t>(rng()));
      f.push_back(r);
      if (rng() % 9 == 0)
        f.push_back({static_cast<std::uint16_t>(w + rng() % 3), static_cast<std::uint16_t>(y), {0x1234}});
      // These records name rows h to h + 2 and may be followed by another run of row y. Only the
      // runs on the canvas are in order from the top down, not the stored row numbers as a whole.
      if (rng() % 9 == 0) f.push_back({0, static_cast<std::uint16_t>(h + rng() % 3), {0x4321}});
      if (rng() % 9 == 0) f.push_back({0, static_cast<std::uint16_t>(y), {}});
    }
  return f;
}

// Tall canvases are blended a band of rows at a time, all layers per band,
// each band filled with the background just before; a large frame's bands
// are shared out among threads. Each pixel must still see its layers, and
// each layer's runs, in the stored order, in every loop variant and with
// any number of threads; a layer whose rows go back up is drawn layer by
// layer. Some layers leave rows out, so that a part of the bands starts
// where a layer has no runs, or none any more.
class DrawFrameWith : public testing::RenderIsaTest {};
VASK_FOR_EVERY_RENDER_ISA(DrawFrameWith);

TEST_P(DrawFrameWith, TranslucentLayersKeepTheirOrderAcrossBandsOfRows) {
  struct Size {
    int w, h;
  };
  // The widths leave 0, 2, 3, 1 and 0 bytes of padding a row. With the mode chosen from w below,
  // padding is kept as background at 250 and 37 and zeroed at 251.
  for (const Size size : {Size{800, 20}, Size{250, 60}, Size{251, 45}, Size{37, 9}, Size{64, 300}}) {
    const int w = size.w, h = size.h;
    EftFrame layers;
    for (std::uint32_t l = 0; l < 8; ++l) layers.push_back(TopDownLayer(w, h, 31 * l + static_cast<std::uint32_t>(w)));
    // remove_if keeps the remaining runs in their order, which the blend depends on.
    const auto keepRows = [](Frame& f, auto keep) {
      f.erase(std::remove_if(f.begin(), f.end(), [&](const testing::Run& r) { return !keep(r.y); }), f.end());
    };
    // With h = 20, layer 0 lacks rows 2, 7, 12 and 17 to 19, layer 3 has only rows 0 to 5, and
    // layer 6 begins at row 14.
    keepRows(layers[0], [h](int y) { return y % 5 != 2 && y < h - 3; });
    keepRows(layers[3], [h](int y) { return y < h / 3; });
    keepRows(layers[6], [h](int y) { return y > 2 * h / 3; });
    layers[7].clear();
    EftFrame upward = layers;
    // Reversing the list also swaps the overlapping runs within a row, which changes the blended
    // result. That is why the model is run again for each of the two frames.
    std::reverse(upward[5].begin(), upward[5].end());
    for (const bool goesBackUp : {false, true}) {
      const auto bytes = EftBytesOf(goesBackUp ? upward : layers);
      const DrawMode m{SpriteKind::eft, w % 2, false, true, nullptr, w % 3 != 1};
      const auto want = ModelRender(SpriteKind::eft, w, h, bytes, m);
      // The model's image does not depend on the thread count, so one result serves all four.
      for (const int threads : {1, 2, 3, 5}) {
        bool guards = false;
        const auto got = Draw(SpriteKind::eft, w, h, bytes, m, &guards, testing::OptionsFor(Isa(), threads));
        ASSERT_EQ(got, want) << w << "x" << h << " threads " << threads
                             << (goesBackUp ? " with a layer going back up" : "");
        ASSERT_TRUE(guards);
      }
    }
  }
}

// The first layer's first run in a row blends over nothing but the
// background: every pixel value, over both blink backgrounds, in every
// variant, as the blend would give it.
TEST_P(DrawFrameWith, TheFirstLayerOverTheBackgroundForEveryPixelValue) {
  Frame layer0;
  for (int y = 0; y < 256; ++y) {
    testing::Run r{0, static_cast<std::uint16_t>(y), {}, -1};
    // Row y holds the values 256 * y to 256 * y + 255, so the 256 rows cover all 65536. With one
    // run to a row, no pixel lands on another.
    for (int x = 0; x < 256; ++x) r.pixels.push_back(static_cast<std::uint16_t>(256 * y + x));
    layer0.push_back(r);
  }
  const auto bytes = EftBytesOf({layer0});
  for (int phase : {0, 1}) {
    const DrawMode m{SpriteKind::eft, phase, false, true, nullptr, true};
    const auto want = ModelRender(SpriteKind::eft, 256, 256, bytes, m);
    const auto got = Draw(SpriteKind::eft, 256, 256, bytes, m, nullptr, testing::OptionsFor(Isa()));
    ASSERT_EQ(got, want) << "phase " << phase;
  }
}

TEST(BlendLayerPixel, FollowsTheLayerWeights) {
  // Layer 0 over dark grey: red and blue stay 32, green moves 4/255 of the way.
  const auto bytes = EftBytesOf({{{0, 0, {0xFFFF}}}});
  const auto img = Draw(SpriteKind::eft, 1, 1, bytes, {SpriteKind::eft, 0, false, true, nullptr, true});
  // Red and blue have weight 0 in layer 0. Green is (251 * 32 + 4 * 255) / 255 = 9052 / 255, cut
  // down to 35, which is the 0x23 expected of BlendLayerPixel below.
  EXPECT_EQ(img[0], 32);
  EXPECT_EQ(img[1], 35);
  EXPECT_EQ(img[2], 32);
  EXPECT_EQ(BlendLayerPixel(0x202020, 0xFFFFFF, 0), 0x202320u);
  EXPECT_EQ(LayerMaskColour(7), 0xC6C7C6u);
  EXPECT_EQ(LayerMaskColour(0), 0x000400u);
  // Opaque layers: the later one covers the earlier one.
  const auto two = EftBytesOf({{{0, 0, {0xF800}}}, {{0, 0, {0x001F}}}});
  const auto opaque = Draw(SpriteKind::eft, 1, 1, two, {SpriteKind::eft, 0, false, false, nullptr, true});
  EXPECT_EQ(opaque[0], 0xFF);
  EXPECT_EQ(opaque[2], 0x00);
  // Seven empty layers make the pixel belong to layer 7. The mask shows that layer's weights as a
  // colour, whatever the pixel's own value.
  const auto mask = Draw(SpriteKind::eft, 1, 1, EftBytesOf({{}, {}, {}, {}, {}, {}, {}, {{0, 0, {0x1234}}}}),
                         {SpriteKind::eft, 0, true, true, nullptr, true});
  EXPECT_EQ(mask[0], 198);
  EXPECT_EQ(mask[1], 199);
  EXPECT_EQ(mask[2], 198);
}

TEST(ExpandRgb565, WidensEachChannelByItsTopBits) {
  EXPECT_EQ(ExpandRgb565(0xFFFF), 0xFFFFFFu);
  EXPECT_EQ(ExpandRgb565(0x0000), 0x000000u);
  EXPECT_EQ(ExpandRgb565(0xF800), 0xFF0000u);
  EXPECT_EQ(ExpandRgb565(0x07E0), 0x00FF00u);
  // The fields are 1, 2 and 1, and each widens to 8. In the next value they are 16, 32 and 16,
  // where green ends in 2 and the others in 4, because it has one bit more to begin with.
  EXPECT_EQ(ExpandRgb565(0x0841), 0x080808u);
  EXPECT_EQ(ExpandRgb565(0x8410), 0x848284u);
}

// Brings a ViewerState to the point where RenderFrame can draw, without opening a file. The order
// matters: the frame index needs the count from the parsed header, and the canvas needs the
// geometry made from its width and height.
struct LoadedViewer {
  ViewerState s;
  testing::ScriptedUi ui;
  // Stops at its first failed step; callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void Load(const std::vector<std::uint8_t>& container, SpriteKind kind, const tchar* path) {
    s.Create();
    // std::copy adds no room, so the container has to fit in what file.bytes holds after Create.
    std::copy(container.begin(), container.end(), s.file.bytes.begin());
    s.file.length = static_cast<std::uint32_t>(container.size());
    const HeaderResult h = ParseContainerHeader(kind, container, kViewerFrameLimit);
    ASSERT_EQ(h.fault, ContainerFault::none);
    s.file.kind = kind;
    s.file.frameCount = static_cast<std::uint8_t>(h.header.frameCount);
    s.file.width = h.header.width;
    s.file.height = h.header.height;
    ASSERT_EQ(BuildFrameIndex(kind, container, h.header.frameCount, s.file.frameIndex), ContainerFault::none);
    s.geometry = MakeCanvasGeometry(s.file.width, s.file.height);
    CopyText(s.file.containerPath, kPathCapacity, path);
    s.file.extensionPosition = testing::DialogPositions(path).extensionPosition;
    ASSERT_TRUE(MakeCanvas(s.pane, s.geometry, kViewerSpareBytes));
  }
};

TEST(RenderFrame, WritesTheStatusTextsAndTheDefaultBmpName) {
  std::vector<Frame> frames(12, Frame{{0, 0, {0x1234}}});
  LoadedViewer v;
  ASSERT_NO_FATAL_FAILURE(v.Load(testing::MakeSprContainer(5, 3, frames), SpriteKind::gra, TX("/data/abc.gra")));
  // currentFrame counts from 0, while the status text and the file name count from 1, so 4 appears
  // as 5 and as _05.
  v.s.view.currentFrame = 4;
  RenderFrame(v.s, v.ui, 0);
  EXPECT_EQ(v.ui.Status(0), tstring(TX("画像枚数  5/12")));
  EXPECT_EQ(v.ui.Status(1), tstring(TX("キャンバスサイズ 5x3")));
  EXPECT_EQ(v.ui.Status(3), tstring(TX("graの着色方法 =  1/41 none")));
  EXPECT_EQ(v.ui.Status(4), tstring(TX("")));
  EXPECT_EQ(v.ui.Status(5), tstring(TX("eft半透明")));
  EXPECT_EQ(tstring(v.s.defaultBmpName), tstring(TX("/data/abc_05.bmp")));
  EXPECT_EQ(v.ui.status.count(2), 0u) << "part 2 belongs to the pointer";

  // Part 4 is shared by blink and mask, so each is switched on alone. Part 5 is empty while
  // translucency is off.
  v.s.view.blinkOn = 1;
  v.s.view.translucentOn = 0;
  RenderFrame(v.s, v.ui, 1);
  EXPECT_EQ(v.ui.Status(4), tstring(TX("blink")));
  EXPECT_EQ(v.ui.Status(5), tstring(TX("")));
  v.s.view.blinkOn = 0;
  v.s.view.maskOn = 1;
  RenderFrame(v.s, v.ui, 0);
  EXPECT_EQ(v.ui.Status(4), tstring(TX("mask")));
  // padding of the viewer's canvas is always 0
  EXPECT_EQ(v.s.pane.canvas[54 + 15], 0);
}

// Create alone makes no canvas; Load does that in a separate step. The empty log shows that
// RenderFrame wrote no status text at all.
TEST(RenderFrame, DoesNothingWithoutACanvas) {
  ViewerState s;
  s.Create();
  testing::ScriptedUi ui;
  RenderFrame(s, ui, 0);
  EXPECT_TRUE(ui.statusLog.empty());
}

TEST(MakeDefaultBmpName, NumbersTheFrameWithAtLeastTwoDigits) {
  struct Case {
    const tchar* path;
    int frame;
    const tchar* expected;
  } cases[] = {
      {TX("/x/x.spr"), 9, TX("/x/x_10.bmp")},
      {TX("/x/x.spr"), 123, TX("/x/x_124.bmp")},
      {TX("/x/abc.gra"), 0, TX("/x/abc_01.bmp")},
      {TX("/x.y/abc.GRA"), 4, TX("/x.y/abc_05.bmp")},
  };
  for (const Case& c : cases) {
    tchar out[1024];
    // The number replaces the extension from the given position on, so the dot in the directory
    // /x.y must not be taken for it. Frame 123 becomes 124 and takes three digits, as two are only
    // the minimum.
    MakeDefaultBmpName(out, std::size(out), c.path, testing::DialogPositions(c.path).extensionPosition, c.frame);
    EXPECT_EQ(tstring(out), tstring(c.expected));
  }
}

}  // namespace
}  // namespace vask
