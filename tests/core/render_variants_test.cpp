// The renderer's vector loops against its portable one: the exact division
// by 255 for every dividend, the layer blend for every byte pair in every
// lane, and whole frames in every mode with runs long and short.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/colouring.h"
#include "core/render.h"
#include "format/render_kernels.h"
#include "tests/support/fixtures.h"
#include "tests/support/render_isa.h"

namespace vask {
namespace {

using testing::kAllRenderIsas;
using testing::OptionsFor;
using testing::RenderIsaName;

TEST(RenderVariants, PortableLoopIsAlwaysThereAndTheBestIsChosen) {
  EXPECT_TRUE(RenderIsaAvailable(RenderIsa::scalar));
  EXPECT_EQ(DefaultRenderOptions().isa, BestRenderIsa());
  EXPECT_TRUE(RenderIsaAvailable(BestRenderIsa()));
}

// The vector loops recolour greys through one RGB565 value per slot pair;
// a scheme that did not keep to that would silently fall back to the
// portable loop. Every scheme we ship does.
TEST(RenderVariants, EverySchemeCanBeDrawnByTheVectorLoops) {
  for (int scheme = 1; scheme <= kSchemeCount; ++scheme)
    EXPECT_TRUE(MakeGreyRemap(SchemeColours(scheme)).exact) << scheme;
}

TEST(RenderVariants, EveryDivisionBy255IsExactForEveryDividend) {
  std::vector<std::uint16_t> in(255 * 255 + 1), out(in.size());
  for (std::size_t x = 0; x < in.size(); ++x) in[x] = static_cast<std::uint16_t>(x);
  for (RenderIsa isa : kAllRenderIsas) {
    if (!RenderIsaAvailable(isa)) continue;
    std::fill(out.begin(), out.end(), 0xFFFF);
    DivideBy255ForTesting(isa, in, out);
    for (std::size_t x = 0; x < in.size(); ++x) ASSERT_EQ(out[x], x / 255) << RenderIsaName(isa) << " x = " << x;
  }
}

// Every layer, every canvas byte 0-255 below, every channel value a layer
// pixel can have, in every lane position of every variant and of every
// step width, and tails that the narrower loops finish. The widest step
// draws 64 pixels; drawn in pieces of 61, each piece also takes one
// 32-pixel step before its tail. A variant that blends bands split is
// checked both on canvas bytes and split.
TEST(RenderVariants, LayerBlendMatchesTheExactFormulaForEveryBytePair) {
  constexpr int kValues = 64;  // green has 64 values; red and blue repeat theirs
  constexpr int kLanes = 64;
  constexpr int kPixels = kValues * kLanes * 61 / 32 + 29;
  std::vector<std::uint8_t> src(2 * kPixels);
  std::vector<std::uint16_t> pixel(kPixels);
  for (int i = 0; i < kPixels; ++i) {
    const unsigned v = static_cast<unsigned>(i / kLanes) % kValues;
    pixel[i] = static_cast<std::uint16_t>(((v % 32) << 11) | (v << 5) | ((v * 7 + 3) % 32));
    src[2 * i] = static_cast<std::uint8_t>(pixel[i]);
    src[2 * i + 1] = static_cast<std::uint8_t>(pixel[i] >> 8);
  }
  std::vector<std::uint8_t> canvas(3 * kPixels);
  for (RenderIsa isa : kAllRenderIsas)
    for (bool split : {false, true}) {
      if (!RenderIsaAvailable(isa) || (split && !HasSplitLoops(isa))) continue;
      for (int piece : {kPixels, 61})
        for (int layer = 0; layer < kEftLayers; ++layer)
          for (int below = 0; below < 256; ++below) {
            std::fill(canvas.begin(), canvas.end(), static_cast<std::uint8_t>(below));
            for (int at = 0; at < kPixels; at += piece) {
              const int n = std::min(piece, kPixels - at);
              BlendRunForTesting(
                  isa, std::span(canvas).subspan(3 * static_cast<std::size_t>(at), 3 * static_cast<std::size_t>(n)),
                  std::span<const std::uint8_t>(src).subspan(2 * static_cast<std::size_t>(at)), layer, split);
            }
            const std::uint32_t b = static_cast<std::uint32_t>(below) * 0x010101u;
            for (int i = 0; i < kPixels; ++i) {
              const std::uint32_t want = BlendLayerPixel(b, ExpandRgb565(pixel[i]), layer);
              const std::uint32_t got = canvas[3 * i] | (canvas[3 * i + 1] << 8) | (canvas[3 * i + 2] << 16);
              ASSERT_EQ(got, want) << RenderIsaName(isa) << (split ? " split" : "") << " piece " << piece << " layer "
                                   << layer << " below " << below << " pixel " << i;
            }
          }
    }
}

// A layer's first run in a row meets only the background and is drawn
// from tables of the blend over it (where a variant has such a loop):
// every pixel value, every layer, both blink backgrounds, in runs whose
// tails and overlapping last steps each variant handles its own way;
// split too, where a variant blends bands so.
TEST(RenderVariants, LayerOverTheBackgroundMatchesTheBlendForEveryPixel) {
  constexpr int kPixels = 65536;
  std::vector<std::uint8_t> src(2 * kPixels);
  for (int p = 0; p < kPixels; ++p) {
    src[2 * p] = static_cast<std::uint8_t>(p);
    src[2 * p + 1] = static_cast<std::uint8_t>(p >> 8);
  }
  std::vector<std::uint8_t> canvas(3 * kPixels);
  for (RenderIsa isa : kAllRenderIsas)
    for (bool split : {false, true}) {
      if (!RenderIsaAvailable(isa) || (split && !HasSplitLoops(isa))) continue;
      for (std::uint8_t background : {BackgroundByte(false, 0), BackgroundByte(false, 1)})
        for (int layer = 0; layer < kEftLayers; ++layer) {
          std::fill(canvas.begin(), canvas.end(), background);
          for (int at = 0, n = 1; at < kPixels; at += n, n = n % 97 + 1) {
            n = std::min(n, kPixels - at);
            OverRunForTesting(
                isa, std::span(canvas).subspan(3 * static_cast<std::size_t>(at), 3 * static_cast<std::size_t>(n)),
                std::span<const std::uint8_t>(src).subspan(2 * static_cast<std::size_t>(at)), layer, background, split);
          }
          for (int p = 0; p < kPixels; ++p) {
            const std::uint32_t want =
                BlendLayerPixel(background * 0x010101u, ExpandRgb565(static_cast<std::uint16_t>(p)), layer);
            const std::uint32_t got = canvas[3 * p] | (canvas[3 * p + 1] << 8) | (canvas[3 * p + 2] << 16);
            ASSERT_EQ(got, want) << RenderIsaName(isa) << (split ? " split" : "") << " layer " << layer
                                 << " background " << int(background) << " pixel " << p;
          }
        }
    }
}

// Runs of every length class: shorter than each vector step, exact
// multiples, one over, overlapping, clipped at the right edge, off the canvas.
testing::Frame LongRuns(int w, int h, std::uint32_t seed) {
  std::mt19937 rng(seed);
  testing::Frame f;
  const int lengths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 95, 96, 97, 200};
  for (int i = 0; i < 40; ++i) {
    testing::Run r;
    r.x = static_cast<std::uint16_t>(rng() % (w + 2));
    r.y = static_cast<std::uint16_t>(rng() % (h + 1));
    const int n = lengths[rng() % std::size(lengths)];
    for (int k = 0; k < n; ++k) {
      const unsigned g = rng() % 64;
      r.pixels.push_back(rng() % 2 ? static_cast<std::uint16_t>(((g >> 1) << 11) | (g << 5) | (g >> 1))
                                   : static_cast<std::uint16_t>(rng()));
    }
    f.push_back(r);
  }
  return f;
}

std::vector<std::uint8_t> Render(int w, int h, const std::vector<std::uint8_t>& frame, const DrawMode& m, RenderIsa isa,
                                 bool& guards) {
  const CanvasGeometry g = MakeCanvasGeometry(w, h);
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(g.imageBytes) + 128, 0x5A);
  DrawFrame(std::span(buf).subspan(64, static_cast<std::size_t>(g.imageBytes)), g, frame, m, OptionsFor(isa));
  guards = true;
  for (int i = 0; i < 64; ++i)
    if (buf[i] != 0x5A || buf[buf.size() - 1 - i] != 0x5A) guards = false;
  return std::vector<std::uint8_t>(buf.begin() + 64, buf.end() - 64);
}

TEST(RenderVariants, WholeFramesMatchThePortableLoopInEveryMode) {
  for (int w : {1, 5, 31, 32, 33, 97, 250}) {
    const int h = 4;
    const auto spr = testing::EncodeRuns(LongRuns(w, h, static_cast<std::uint32_t>(w)));
    testing::EftFrame layers;
    for (int l = 0; l < kEftLayers; ++l) layers.push_back(LongRuns(w, h, static_cast<std::uint32_t>(100 * l + w)));
    const auto container = testing::MakeEftContainer(w, h, {layers});
    const std::vector<std::uint8_t> eft(container.begin() + 12, container.end());
    for (SpriteKind kind : {SpriteKind::spr, SpriteKind::gra, SpriteKind::eft})
      for (bool mask : {false, true})
        for (bool translucent : {false, true})
          for (int scheme : {0, 1, 2, 3, 40}) {
            const DrawMode m{kind, 1, mask, translucent, SchemeColours(scheme), w % 2 == 0};
            const auto& frame = kind == SpriteKind::eft ? eft : spr;
            bool guards = false;
            const auto portable = Render(w, h, frame, m, RenderIsa::scalar, guards);
            for (RenderIsa isa : kAllRenderIsas) {
              if (isa == RenderIsa::scalar || !RenderIsaAvailable(isa)) continue;
              ASSERT_EQ(Render(w, h, frame, m, isa, guards), portable)
                  << RenderIsaName(isa) << " width " << w << " kind " << int(kind) << " mask " << mask
                  << " translucent " << translucent << " scheme " << scheme;
              ASSERT_TRUE(guards) << RenderIsaName(isa) << " wrote outside the pixel area";
            }
          }
  }
}

}  // namespace
}  // namespace vask
