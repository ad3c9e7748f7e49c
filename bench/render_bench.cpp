// Rendering a fully covered 800 × 600 frame, against memcpy of its pixel
// area, and the heaviest eft frame a container can hold against the spr
// render on its canvas.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "core/colouring.h"
#include "core/container.h"
#include "core/open.h"
#include "core/render.h"
#include "format/render_isa.h"

namespace vask::bench {
namespace {

constexpr int kW = 800, kH = 600;

void PutU16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// One run per row covering a width × height canvas; every other pixel a
// grey so schemes work.
std::vector<std::uint8_t> FullFrame(std::uint32_t seed, int width = kW, int height = kH) {
  std::vector<std::uint8_t> f;
  for (int y = 0; y < height; ++y) {
    PutU16(f, 0);
    PutU16(f, static_cast<std::uint16_t>(y));
    PutU16(f, static_cast<std::uint16_t>(width));
    for (int x = 0; x < width; ++x) {
      const unsigned g = (x + y + seed) & 63;
      PutU16(f, (x & 1) ? static_cast<std::uint16_t>(((g >> 1) << 11) | (g << 5) | (g >> 1))
                        : static_cast<std::uint16_t>(x * 37 + y * 11 + seed));
    }
  }
  return f;
}

// Bytes of a container holding one eft frame of eight layers, each one run
// per row over a width × height canvas.
constexpr std::size_t EftContainerBytes(int width, int height) {
  const auto layer = 4 + static_cast<std::size_t>(height) * (6 + 2 * static_cast<std::size_t>(width));
  return kSprHeaderFixed + 4 + kEftLayers * layer;
}

// The largest 4:3 canvas whose eight fully covered layers still fit in a
// container: the heaviest eft frame a file can really hold.
constexpr int kEftScale = [] {
  int k = 1;
  while (EftContainerBytes(4 * (k + 1), 3 * (k + 1)) <= kContainerBufferSize) ++k;
  return k;
}();
constexpr int kEftW = 4 * kEftScale, kEftH = 3 * kEftScale;
static_assert(EftContainerBytes(kEftW, kEftH) <= kContainerBufferSize);

std::vector<std::uint8_t> EftFrame() {
  std::vector<std::uint8_t> f;
  for (std::uint32_t layer = 0; layer < kEftLayers; ++layer) {
    const auto runs = FullFrame(layer, kEftW, kEftH);
    const std::uint32_t words = static_cast<std::uint32_t>(runs.size() / 2);
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(words >> (8 * i)));
    f.insert(f.end(), runs.begin(), runs.end());
  }
  return f;
}

const CanvasGeometry kGeometry = MakeCanvasGeometry(kW, kH);

void BM_MemcpyPixelArea(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(kGeometry.imageBytes);
  TimeAgainst(state, MemcpyOf(bytes), MemcpyOf(bytes));
}

void Render(benchmark::State& state, SpriteKind kind, int scheme, const std::vector<std::uint8_t>& frame) {
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(kGeometry.imageBytes));
  DrawMode mode;
  mode.kind = kind;
  mode.greyScheme = SchemeColours(scheme);
  TimeAgainst(state, MemcpyOf(static_cast<std::size_t>(kGeometry.imageBytes)), [&] {
    DrawFrame(canvas, kGeometry, frame, mode);
    benchmark::ClobberMemory();
  });
}

void BM_RenderSpr(benchmark::State& state) { Render(state, SpriteKind::spr, 0, FullFrame(0)); }
void BM_RenderGraScheme(benchmark::State& state) { Render(state, SpriteKind::gra, 2, FullFrame(0)); }

// The eft figure is against the spr render of one full layer on the same
// canvas, timed in the same iterations. Each is drawn twice in a row and
// timed the second time, so that both are measured with their own frame
// and canvas warm, as when they run alone. The frame is drawn with the
// default spread, and on one and on two threads.
void RenderEft(benchmark::State& state, EftSpread spread, RenderIsa isa = BestRenderIsa()) {
  if (!RenderIsaAvailable(isa)) {
    state.SkipWithError("the processor lacks these loops");
    return;
  }
  RenderOptions options = DefaultRenderOptions();
  options.spread = spread;
  options.loops = LoopsOf(isa);
  const CanvasGeometry geometry = MakeCanvasGeometry(kEftW, kEftH);
  const auto eft = EftFrame(), spr = FullFrame(0, kEftW, kEftH);
  std::vector<std::uint8_t> sprCanvas(static_cast<std::size_t>(geometry.imageBytes)), canvas(sprCanvas.size());
  DrawMode eftMode;
  eftMode.kind = SpriteKind::eft;
  const DrawMode sprMode;
  TimeAgainst(state, SecondOfTwo([&] {
                DrawFrame(sprCanvas, geometry, spr, sprMode, options);  // an spr frame takes one thread
                benchmark::ClobberMemory();
              }),
              SecondOfTwo([&] {
                DrawFrame(canvas, geometry, eft, eftMode, options);
                benchmark::ClobberMemory();
              }));
  // The most threads the frame may take (by default only while they pay).
  state.counters["most_threads"] = eft.size() >= spread.minFrameBytes ? spread.threads : 1;
  state.counters["frame_bytes"] = static_cast<double>(eft.size());
  state.counters["width"] = kEftW;
  state.counters["height"] = kEftH;
}

void BM_RenderEftEightLayers(benchmark::State& state) { RenderEft(state, DefaultEftSpread()); }
void BM_RenderEftEightLayersOneThread(benchmark::State& state) { RenderEft(state, {1, 0}); }
void BM_RenderEftEightLayersTwoThreads(benchmark::State& state) { RenderEft(state, {2, 0}); }
// Each instruction set's loops on one thread, the spr render with the same.
void BM_RenderEftEightLayersOneThreadWith(benchmark::State& state, RenderIsa isa) { RenderEft(state, {1, 0}, isa); }

// Every frame of the container VASK_BENCH_CONTAINER names, drawn one after
// the other into one canvas as Vaskview (and vask render, and the Python
// module) draws them: the C++ side of bench/python_render_bench.sh, against
// memcpy of as many pixel areas. Skipped without the variable.
void BM_RenderContainerFrames(benchmark::State& state) {
  const char* path = std::getenv("VASK_BENCH_CONTAINER");
  std::ifstream in(path != nullptr ? path : "", std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string name = path != nullptr ? path : "";
  const SpriteKind kind = name.ends_with(".eft")   ? SpriteKind::eft
                          : name.ends_with(".gra") ? SpriteKind::gra
                                                   : SpriteKind::spr;
  const ProbeResult r = ProbeContainerBytes(kind, bytes, kViewerFrameLimit);
  if (r.failure != OpenFailure::none) {
    state.SkipWithError("VASK_BENCH_CONTAINER names no container the viewer opens");
    return;
  }
  SpriteFile file;
  CommitProbe(file, bytes, r, kind);
  const CanvasGeometry g = MakeCanvasGeometry(file.width, file.height);
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(g.imageBytes));
  const DrawMode mode = ViewerDrawMode(kind, ViewState{}, 0);
  TimeAgainst(state, MemcpyOf(canvas.size() * file.frameCount), [&] {
    for (int i = 0; i < file.frameCount; ++i) DrawFrame(canvas, g, FrameBytes(file, i), mode);
    benchmark::ClobberMemory();
  });
  state.counters["frames"] = file.frameCount;
}

// Every figure here is timed by hand, in microseconds; with
// --benchmark_repetitions=N it also gets its min and max over the
// repetitions beside the mean and median.
void Timed(benchmark::internal::Benchmark* b) {
  b->UseManualTime()->Unit(benchmark::kMicrosecond);
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
  b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

BENCHMARK(BM_MemcpyPixelArea)->Apply(Timed);
BENCHMARK(BM_RenderSpr)->Apply(Timed);
BENCHMARK(BM_RenderGraScheme)->Apply(Timed);
BENCHMARK(BM_RenderEftEightLayers)->Apply(Timed);
BENCHMARK(BM_RenderEftEightLayersOneThread)->Apply(Timed);
BENCHMARK(BM_RenderEftEightLayersTwoThreads)->Apply(Timed);
// Each instruction set's loops on one thread, named after it.
BENCHMARK_CAPTURE(BM_RenderEftEightLayersOneThreadWith, avx512, RenderIsa::avx512)->Apply(Timed);
BENCHMARK_CAPTURE(BM_RenderEftEightLayersOneThreadWith, avx512bw, RenderIsa::avx512bw)->Apply(Timed);
BENCHMARK_CAPTURE(BM_RenderEftEightLayersOneThreadWith, avx2, RenderIsa::avx2)->Apply(Timed);
BENCHMARK_CAPTURE(BM_RenderEftEightLayersOneThreadWith, ssse3, RenderIsa::ssse3)->Apply(Timed);
BENCHMARK_CAPTURE(BM_RenderEftEightLayersOneThreadWith, portable, RenderIsa::scalar)->Apply(Timed);
BENCHMARK(BM_RenderContainerFrames)->Apply(Timed);

}  // namespace
}  // namespace vask::bench

BENCHMARK_MAIN();
