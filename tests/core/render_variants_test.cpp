// The renderer's loop variants, each on its own: every loop against the
// rule at every run length inside guard bytes, the exact division by 255
// for every dividend, the layer blend for every byte pair in every lane,
// and whole frames (made here and from the fuzz corpus) in every mode.
// Each runs once per variant; one the processor lacks is a skipped test
// that names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/colouring.h"
#include "core/render.h"
#include "format/container.h"
#include "format/render_kernels.h"
#include "fuzz/reference_render.h"
#include "tests/support/fixtures.h"
#include "tests/support/render_isa.h"

namespace vask {
namespace {

using testing::kAllRenderIsas;
using testing::OptionsFor;
using testing::RenderIsaName;

class RenderLoops : public testing::RenderIsaTest {
 protected:
  const RenderKernels& Loops() const { return *LoopsOf(Isa()); }
};
VASK_FOR_EVERY_RENDER_ISA(RenderLoops);

// The programs draw with the best loops the processor runs, and so do
// options that name none; asking for loops the processor lacks draws with
// the portable ones.
TEST(RenderVariants, TheBestLoopsAreChosenAndMissingOnesFallBack) {
  EXPECT_TRUE(RenderIsaAvailable(RenderIsa::scalar));
  EXPECT_TRUE(RenderIsaAvailable(BestRenderIsa()));
  EXPECT_EQ(DefaultRenderOptions().loops, LoopsOf(BestRenderIsa()));
  RenderIsa best = RenderIsa::scalar;
  for (RenderIsa isa : kAllRenderIsas) {
    if (RenderIsaAvailable(isa)) best = isa;  // the list goes from narrow to wide
    EXPECT_EQ(LoopsOf(isa) == LoopsOf(RenderIsa::scalar), !RenderIsaAvailable(isa) || isa == RenderIsa::scalar)
        << RenderIsaName(isa);
  }
  EXPECT_EQ(BestRenderIsa(), best);
  EXPECT_FALSE(RenderIsaAvailable(static_cast<RenderIsa>(9)));
  EXPECT_EQ(LoopsOf(static_cast<RenderIsa>(9)), LoopsOf(RenderIsa::scalar));
}

// The vector loops recolour greys through one RGB565 value per slot pair;
// a scheme that did not keep to that would silently fall back to the
// portable loop. Every scheme we ship does.
TEST(RenderVariants, EverySchemeCanBeDrawnByTheVectorLoops) {
  for (int scheme = 1; scheme <= kSchemeCount; ++scheme)
    EXPECT_TRUE(MakeGreyRemap(SchemeColours(scheme)).exact) << scheme;
}

std::uint32_t PixelAt(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

void PutPixel(std::uint8_t* p, std::uint32_t c) {
  p[0] = static_cast<std::uint8_t>(c);
  p[1] = static_cast<std::uint8_t>(c >> 8);
  p[2] = static_cast<std::uint8_t>(c >> 16);
}

// The first pixel at which two runs of canvas bytes differ, or -1.
int FirstDifferentPixel(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a == b) return -1;  // one memcmp, where the search goes byte by byte in the unoptimised builds
  const auto d = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return d.first == a.end() ? -1 : static_cast<int>((d.first - a.begin()) / 3);
}

// What the rule makes of a pixel: plain, recoloured (greys: red and blue
// fields equal, green twice them or one more) and blended.
std::uint32_t Recoloured(std::uint16_t p, const std::uint32_t* scheme) {
  const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  return r == b && r == g / 2 ? scheme[g] : ExpandRgb565(p);
}

// A band row held split, as the split loops take it: blue and red pairs,
// then green bytes, each with `guard` pixels on either side.
struct SplitRow {
  int guard, n;
  std::vector<std::uint8_t> br, g;
  SplitRow(const std::vector<std::uint8_t>& canvas, int guardPixels)
      : guard(guardPixels), n(static_cast<int>(canvas.size() / 3) - 2 * guardPixels) {
    const std::size_t all = canvas.size() / 3;
    br.resize(2 * all);
    g.resize(all);
    for (std::size_t j = 0; j < all; ++j) {
      br[2 * j] = canvas[3 * j];
      g[j] = canvas[3 * j + 1];
      br[2 * j + 1] = canvas[3 * j + 2];
    }
  }
  std::uint8_t* Br() { return br.data() + 2 * guard; }
  std::uint8_t* G() { return g.data() + guard; }
  std::vector<std::uint8_t> Canvas() const {
    std::vector<std::uint8_t> c(3 * g.size());
    SplitLayScalar(c.data(), br.data(), g.data(), static_cast<int>(g.size()));
    return c;
  }
};

// Every loop of the variant draws one run of each length from 1 to 300,
// over canvas bytes that are anything, from pixels that end where their
// allocation does: the run's pixels must be the rule's and every byte on
// either side of it as it was. A loop whose last step overlaps the one
// before, or stores a whole vector where the run ends earlier, shows here;
// when runs are drawn side by side, the next run hides it.
TEST_P(RenderLoops, EachLoopDrawsExactlyItsRunAtEveryLength) {
  const RenderKernels& k = Loops();
  constexpr int kGuard = 70;  // pixels: more than the widest step
  std::mt19937 rng(6);
  const std::uint32_t* scheme = SchemeColours(3);
  const GreyRemap remap = MakeGreyRemap(scheme);
  for (int n = 1; n <= 300; ++n) {
    const int layer = n % kEftLayers;
    const std::uint8_t background = BackgroundByte(false, n % 2);
    const LayerBlend blend = MakeLayerBlend(layer);
    const OverBackground over = MakeOverBackground(layer, background);
    std::vector<std::uint8_t> src(2 * static_cast<std::size_t>(n));
    std::vector<std::uint16_t> pixel(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const unsigned v = rng() % 64;
      pixel[i] = rng() % 2 ? static_cast<std::uint16_t>(((v >> 1) << 11) | (v << 5) | (v >> 1))
                           : static_cast<std::uint16_t>(rng());
      src[2 * i] = static_cast<std::uint8_t>(pixel[i]);
      src[2 * i + 1] = static_cast<std::uint8_t>(pixel[i] >> 8);
    }
    std::vector<std::uint8_t> before(3 * static_cast<std::size_t>(n + 2 * kGuard));
    for (auto& b : before) b = static_cast<std::uint8_t>(rng());
    // What the run's pixels become over what was below them.
    const auto expect = [&](const char* loop, const std::vector<std::uint8_t>& got, auto rule) {
      std::vector<std::uint8_t> want = before;
      for (int i = 0; i < n; ++i) {
        std::uint8_t* d = want.data() + 3 * static_cast<std::size_t>(kGuard + i);
        PutPixel(d, rule(PixelAt(d), pixel[i]));
      }
      ASSERT_EQ(got, want) << loop << " of " << RenderIsaName(Isa()) << ", a run of " << n;
    };
    const auto plain = [](std::uint32_t, std::uint16_t p) { return ExpandRgb565(p); };
    const auto grey = [scheme](std::uint32_t, std::uint16_t p) { return Recoloured(p, scheme); };
    const auto blended = [layer](std::uint32_t below, std::uint16_t p) {
      return BlendLayerPixel(below, ExpandRgb565(p), layer);
    };
    const auto overBackground = [layer, background](std::uint32_t, std::uint16_t p) {
      return BlendLayerPixel(background * 0x010101u, ExpandRgb565(p), layer);
    };
    const auto canvasLoop = [&](auto draw) {
      std::vector<std::uint8_t> c = before;
      draw(c.data() + 3 * kGuard);
      return c;
    };
    const auto splitLoop = [&](auto draw) {
      SplitRow row(before, kGuard);
      draw(row);
      return row.Canvas();
    };
    expect("plain", canvasLoop([&](std::uint8_t* d) { k.plain(d, src.data(), n); }), plain);
    expect("grey", canvasLoop([&](std::uint8_t* d) { k.grey(d, src.data(), n, remap); }), grey);
    expect("blend", canvasLoop([&](std::uint8_t* d) { k.blend(d, src.data(), n, blend); }), blended);
    expect("split blend", splitLoop([&](SplitRow& r) { k.splitBlend(r.Br(), r.G(), src.data(), n, blend); }), blended);
    expect("split over", splitLoop([&](SplitRow& r) { k.splitOver(r.Br(), r.G(), src.data(), n, over); }),
           overBackground);
    // Laying a split row out as canvas bytes.
    SplitRow held(before, kGuard);
    std::vector<std::uint8_t> laid(before.size());
    for (auto& b : laid) b = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> want = laid;
    std::copy_n(before.begin() + 3 * kGuard, 3 * n, want.begin() + 3 * kGuard);
    k.splitLay(laid.data() + 3 * kGuard, held.Br(), held.G(), n);
    ASSERT_EQ(laid, want) << "split lay of " << RenderIsaName(Isa()) << ", a run of " << n;
  }
}

TEST_P(RenderLoops, DivisionBy255IsExactForEveryDividend) {
  std::vector<std::uint16_t> in(255 * 255 + 1), out(in.size(), 0xFFFF);
  for (std::size_t x = 0; x < in.size(); ++x) in[x] = static_cast<std::uint16_t>(x);
  Loops().divide(in.data(), out.data(), in.size());
  for (std::size_t x = 0; x < in.size(); ++x) ASSERT_EQ(out[x], x / 255) << "x = " << x;
}

// Every layer, every canvas byte 0-255 below, every channel value a layer
// pixel can have, in every lane position of every step width, and tails
// that the narrower loops finish. The widest step draws 64 pixels; drawn
// in pieces of 61, each piece also takes one 32-pixel step before its
// tail. Both on canvas bytes (a layer whose rows go back up is drawn so)
// and on a row held split.
TEST_P(RenderLoops, LayerBlendMatchesTheExactFormulaForEveryBytePair) {
  const RenderKernels& k = Loops();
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
  for (int layer = 0; layer < kEftLayers; ++layer) {
    const LayerBlend b = MakeLayerBlend(layer);
    for (int below = 0; below < 256; ++below) {
      // The pixels take kValues values, each blended once here.
      std::uint32_t blended[kValues];
      for (int v = 0; v < kValues; ++v)
        blended[v] =
            BlendLayerPixel(static_cast<std::uint32_t>(below) * 0x010101u, ExpandRgb565(pixel[v * kLanes]), layer);
      std::vector<std::uint8_t> want(3 * kPixels);
      for (int i = 0; i < kPixels; ++i) PutPixel(&want[3 * i], blended[(i / kLanes) % kValues]);
      for (bool split : {false, true})
        for (int piece : {kPixels, 61}) {
          std::vector<std::uint8_t> canvas(3 * kPixels, static_cast<std::uint8_t>(below));
          SplitRow row(split ? canvas : std::vector<std::uint8_t>(), 0);
          for (int at = 0; at < kPixels; at += piece) {
            const int n = std::min(piece, kPixels - at);
            const std::uint8_t* s = src.data() + 2 * at;
            if (split)
              k.splitBlend(row.Br() + 2 * at, row.G() + at, s, n, b);
            else
              k.blend(canvas.data() + 3 * at, s, n, b);
          }
          if (split) canvas = row.Canvas();
          const int i = FirstDifferentPixel(canvas, want);
          ASSERT_EQ(i, -1) << (split ? "split, " : "") << "piece " << piece << " layer " << layer << " below " << below
                           << ": pixel " << std::hex << PixelAt(&canvas[3 * i]) << " for " << PixelAt(&want[3 * i]);
        }
    }
  }
}

// A layer's first run in a row meets only the background and is drawn
// as the blend over it (from tables, or with the background as the byte
// below): every pixel value, every layer, both blink backgrounds, in runs
// whose tails and overlapping last steps each variant handles its own way.
TEST_P(RenderLoops, LayerOverTheBackgroundMatchesTheBlendForEveryPixel) {
  const RenderKernels& k = Loops();
  constexpr int kPixels = 65536;
  std::vector<std::uint8_t> src(2 * kPixels);
  for (int p = 0; p < kPixels; ++p) {
    src[2 * p] = static_cast<std::uint8_t>(p);
    src[2 * p + 1] = static_cast<std::uint8_t>(p >> 8);
  }
  for (std::uint8_t background : {BackgroundByte(false, 0), BackgroundByte(false, 1)})
    for (int layer = 0; layer < kEftLayers; ++layer) {
      const OverBackground t = MakeOverBackground(layer, background);
      SplitRow row(std::vector<std::uint8_t>(3 * kPixels, background), 0);
      for (int at = 0, n = 1; at < kPixels; at += n, n = n % 97 + 1) {
        n = std::min(n, kPixels - at);
        k.splitOver(row.Br() + 2 * at, row.G() + at, src.data() + 2 * at, n, t);
      }
      const std::vector<std::uint8_t> canvas = row.Canvas();
      std::vector<std::uint8_t> want(3 * kPixels);
      for (int p = 0; p < kPixels; ++p)
        PutPixel(&want[3 * p],
                 BlendLayerPixel(background * 0x010101u, ExpandRgb565(static_cast<std::uint16_t>(p)), layer));
      const int p = FirstDifferentPixel(canvas, want);
      ASSERT_EQ(p, -1) << "layer " << layer << " background " << int(background) << ": pixel " << std::hex
                       << PixelAt(&canvas[3 * p]) << " for " << PixelAt(&want[3 * p]);
    }
}

// Draws `frame` into a pixel area between guard bytes; false when a guard
// byte changed.
bool DrawGuarded(std::span<const std::uint8_t> frame, const CanvasGeometry& g, const DrawMode& m,
                 const RenderOptions& options, std::vector<std::uint8_t>& out) {
  constexpr std::size_t kGuard = 64;
  const auto bytes = static_cast<std::size_t>(g.imageBytes);
  std::vector<std::uint8_t> buf(bytes + 2 * kGuard, 0x5A);
  DrawFrame(std::span(buf).subspan(kGuard, bytes), g, frame, m, options);
  out.assign(buf.begin() + kGuard, buf.end() - kGuard);
  return std::all_of(buf.begin(), buf.begin() + kGuard, [](std::uint8_t b) { return b == 0x5A; }) &&
         std::all_of(buf.end() - kGuard, buf.end(), [](std::uint8_t b) { return b == 0x5A; });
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

TEST_P(RenderLoops, WholeFramesMatchThePortableLoopInEveryMode) {
  for (int w : {1, 5, 31, 32, 33, 97, 250}) {
    const int h = 4;
    const CanvasGeometry g = MakeCanvasGeometry(w, h);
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
            std::vector<std::uint8_t> portable, got;
            DrawGuarded(frame, g, m, OptionsFor(RenderIsa::scalar), portable);
            ASSERT_TRUE(DrawGuarded(frame, g, m, OptionsFor(Isa()), got)) << "wrote outside the pixel area";
            ASSERT_EQ(got, portable) << "width " << w << " kind " << int(kind) << " mask " << mask << " translucent "
                                     << translucent << " scheme " << scheme;
          }
  }
}

// The fuzz corpus (with the samples), where the frames that once went
// wrong are kept: every container as every kind it opens as, each frame in
// each mode that draws differently, on one thread and spread over three,
// against the slow reference renderer. Large canvases get a few frames
// each, spread over the file.
TEST_P(RenderLoops, FramesOfTheFuzzCorpusMatchTheReference) {
  namespace fs = std::filesystem;
#ifdef _WIN32
  const std::string root = std::string("Z:") + VASK_SOURCE_DIR;  // the build machine's files, under Wine
#else
  const std::string root = VASK_SOURCE_DIR;
#endif
  const fs::path corpus = fs::path(root) / "fuzz" / "corpus" / "container";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "the fuzz corpus is not reachable from here: " << corpus.string();
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus)) files.push_back(e.path());
  for (const auto& e : fs::directory_iterator(fs::path(root) / "samples"))
    if (e.path().extension() != ".cpp" && e.path().extension() != ".txt") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 10u);
  int eftFrames = 0;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (SpriteKind kind : {SpriteKind::spr, SpriteKind::gra, SpriteKind::eft}) {
      const HeaderResult head = ParseContainerHeader(kind, bytes, kViewerFrameLimit);
      FrameIndex index{};
      if (head.fault != ContainerFault::none ||
          BuildFrameIndex(kind, bytes, head.header.frameCount, index) != ContainerFault::none)
        continue;
      const CanvasGeometry g = MakeCanvasGeometry(head.header.width, head.header.height);
      std::vector<DrawMode> modes;
      for (int phase : {0, 1}) {
        if (kind == SpriteKind::eft) {
          modes.push_back({kind, phase, false, true, nullptr, phase == 0});
          modes.push_back({kind, phase, false, false, nullptr, phase == 1});
        } else {
          modes.push_back({kind, phase, false, true, SchemeColours(kind == SpriteKind::gra ? 40 : 0), phase == 0});
        }
        modes.push_back({kind, phase, true, true, nullptr, phase == 1});
      }
      const int frames = head.header.frameCount;
      const int pairs = frames * static_cast<int>(modes.size());
      const int budget = std::max(1, (8 << 20) / g.imageBytes);
      for (int j = 0; j < std::min(pairs, budget); ++j) {
        const int at = pairs <= budget ? j : static_cast<int>(static_cast<long long>(j) * pairs / budget);
        const int f = at / static_cast<int>(modes.size());
        const DrawMode& m = modes[static_cast<std::size_t>(at) % modes.size()];
        // A copy of exactly the frame's bytes.
        const std::vector<std::uint8_t> frame(bytes.begin() + index[f], bytes.begin() + index[f + 1]);
        std::vector<std::uint8_t> want, got;
        fuzzing::ReferenceRender(frame, g.width, g.height, m, want);
        for (int threads : {1, 3}) {
          ASSERT_TRUE(DrawGuarded(frame, g, m, OptionsFor(Isa(), threads), got))
              << file.filename().string() << " wrote outside the pixel area";
          ASSERT_EQ(got, want) << file.filename().string() << " as kind " << int(kind) << ", frame " << f + 1
                               << ", phase " << m.blinkPhase << " mask " << m.maskOn << " translucent "
                               << m.translucentOn << ", " << threads << " threads";
        }
        if (kind == SpriteKind::eft && m.translucentOn && !m.maskOn) ++eftFrames;
      }
    }
  }
  EXPECT_GT(eftFrames, 10);
}

}  // namespace
}  // namespace vask
