// DrawFrame: the background, the records met through the cursor, the
// loops of the chosen instruction set, and a translucent .eft frame drawn
// band by band, spread over threads when it is large.
#include "format/render.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <thread>

#include "format/cpu.h"
#include "format/render_kernels.h"
#include "format/render_x86.h"

namespace vask {

namespace {

// The loops of `isa`, or null where the build has none.
const RenderKernels* KernelsFor(RenderIsa isa) {
  switch (isa) {
    case RenderIsa::scalar: return &kScalarKernels;
#ifdef VASK_RENDER_X86
    case RenderIsa::ssse3: return &kSsse3Kernels;
    case RenderIsa::avx2: return &kAvx2Kernels;
    case RenderIsa::avx512bw: return &kAvx512BwKernels;
    case RenderIsa::avx512: return &kAvx512Kernels;
#endif
    default: return nullptr;
  }
}

// The layers' weights, made once: every translucent frame takes them.
const LayerBlend& LayerBlendOf(int layer) {
  static const auto blends = [] {
    std::array<LayerBlend, kEftLayers> b;
    for (int l = 0; l < kEftLayers; ++l) b[static_cast<std::size_t>(l)] = MakeLayerBlend(l);
    return b;
  }();
  return blends[static_cast<std::size_t>(layer)];
}

inline std::uint8_t* RunStart(std::uint8_t* pixels, const CanvasGeometry& g, const RunCursor& c) {
  return pixels + static_cast<std::size_t>(g.height - 1 - c.y()) * g.rowStride + 3 * static_cast<std::size_t>(c.x());
}

// Calls draw(rowStart, pixels, n) for each run of [begin, end) that draws
// something.
template <typename DrawRun>
void WalkRuns(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end, const CanvasGeometry& g,
              std::uint8_t* pixels, DrawRun draw) {
  for (RunCursor c(data, begin, end, g.width, g.height); !c.done(); c.Next())
    draw(RunStart(pixels, g, c), c.src(), c.n());
}

// What a row's padding bytes hold: zero where asked, else the background.
constexpr std::uint8_t PaddingByte(const DrawMode& mode) {
  return mode.zeroPadding ? 0 : BackgroundByte(mode.maskOn, mode.blinkPhase);
}

// The padding bytes behind the pixels of stored row `row`.
void FillPadding(std::uint8_t* pixels, const CanvasGeometry& g, const DrawMode& mode, int row) {
  std::memset(pixels + static_cast<std::size_t>(row) * g.rowStride + 3 * static_cast<std::size_t>(g.width),
              PaddingByte(mode), static_cast<std::size_t>(g.width % 4));
}

// The background over the stored rows [first, last) of the canvas (the
// bottom row is stored first), with their padding.
void FillBackground(std::uint8_t* pixels, const CanvasGeometry& g, const DrawMode& mode, int first, int last) {
  std::uint8_t* rows = pixels + static_cast<std::size_t>(first) * g.rowStride;
  const std::uint8_t background = BackgroundByte(mode.maskOn, mode.blinkPhase);
  std::memset(rows, background, static_cast<std::size_t>(last - first) * g.rowStride);
  if (PaddingByte(mode) != background && g.width % 4 != 0)
    for (int row = first; row < last; ++row) FillPadding(pixels, g, mode, row);
}

// Rows of the canvas the translucent .eft loop finishes, all eight layers,
// before it moves on: a band this size stays in the processor's nearest
// cache while every layer passes over it.
constexpr std::size_t kEftBandBytes = 16 * 1024;

// A banded .eft frame is drawn in parts of consecutive bands; each part
// starts every layer at its first run in the part's rows.
constexpr int kMostEftParts = 16;

struct EftBandJob {
  const CanvasGeometry* g;
  const DrawMode* mode;
  std::uint8_t* pixels;
  const RenderKernels* kernels;
  int layers = 0;
  LayerBlend blends[kEftLayers];
  OverBackground over;
  int band = 1;  // rows
  int parts = 1;
  int top[kMostEftParts + 1] = {};  // each part's first row from the top, then the height
  RunCursor start[kMostEftParts][kEftLayers];
};

// Where a part's band lives while its layers are drawn: each row held
// split, its blue and red bytes as pairs, then its green bytes, laid out
// as canvas rows once the band has taken every layer. Every variant's
// loops take a row so: it takes a layer's pixels with fewer byte shuffles
// than canvas order. A row that no layer reaches gets the background in
// the canvas straight away and never enters the split rows.
class SplitBand {
 public:
  explicit SplitBand(const EftBandJob& job)
      : job_(job),
        width_(static_cast<std::size_t>(job.g->width)),
        brBytes_(RoundUp64(2 * width_)),
        stride_(brBytes_ + RoundUp64(width_)),
        storage_(std::make_unique_for_overwrite<std::uint8_t[]>(stride_ * static_cast<std::size_t>(job.band) + 63)),
        rows_(storage_.get() + (-reinterpret_cast<std::uintptr_t>(storage_.get()) & 63)),
        split_(std::make_unique<bool[]>(static_cast<std::size_t>(job.band))),
        background_(BackgroundByte(job.mode->maskOn, job.mode->blinkPhase)) {}
  void Start(int top) { top_ = top; }
  void Background(int from, int to) {
    FillBackground(job_.pixels, *job_.g, *job_.mode, job_.g->height - to, job_.g->height - from);
    std::fill(&split_[from - top_], &split_[to - top_], false);
  }
  void Over(const RunCursor& c) {
    std::uint8_t* br = Row(c.y());
    std::uint8_t* g = br + brBytes_;
    const auto x = static_cast<std::size_t>(c.x()), n = static_cast<std::size_t>(c.n());
    // (Calls that would write nothing are skipped: runs often span their row.)
    if (x > 0) {
      std::memset(br, background_, 2 * x);
      std::memset(g, background_, x);
    }
    if (const std::size_t right = width_ - x - n; right > 0) {
      std::memset(br + 2 * (x + n), background_, 2 * right);
      std::memset(g + x + n, background_, right);
    }
    job_.kernels->splitOver(br + 2 * x, g + x, c.src(), c.n(), job_.over);
    split_[c.y() - top_] = true;
  }
  void Blend(const RunCursor& c, int layer) {
    std::uint8_t* br = Row(c.y());
    if (!split_[c.y() - top_]) {
      std::memset(br, background_, stride_);
      split_[c.y() - top_] = true;
    }
    const auto x = static_cast<std::size_t>(c.x());
    job_.kernels->splitBlend(br + 2 * x, br + brBytes_ + x, c.src(), c.n(), job_.blends[layer]);
  }
  void Finish(int top, int bottom) {
    const CanvasGeometry& g = *job_.g;
    for (int y = top; y < bottom; ++y) {
      if (!split_[y - top]) continue;
      const int row = g.height - 1 - y;
      job_.kernels->splitLay(job_.pixels + static_cast<std::size_t>(row) * g.rowStride, Row(y), Row(y) + brBytes_,
                             g.width);
      FillPadding(job_.pixels, g, *job_.mode, row);
    }
  }

 private:
  static std::size_t RoundUp64(std::size_t n) { return (n + 63) & ~std::size_t{63}; }
  std::uint8_t* Row(int y) { return rows_ + static_cast<std::size_t>(y - top_) * stride_; }

  const EftBandJob& job_;
  std::size_t width_, brBytes_, stride_;
  std::unique_ptr<std::uint8_t[]> storage_;
  std::uint8_t* rows_;
  std::unique_ptr<bool[]> split_;  // by band row: held split, else drawn in the canvas
  std::uint8_t background_;
  int top_ = 0;
};

// Part `part`: the background, then each layer's runs, band by band.
// False, part way through, when a layer's rows go back up (only a frame
// whose order was not checked beforehand gets that far).
bool DrawEftPartIn(SplitBand& band, const EftBandJob& job, int part) {
  RunCursor cursor[kEftLayers];
  std::copy_n(job.start[part], job.layers, cursor);
  int lastRow[kEftLayers] = {};
  // Rows from the top down to `laid` have their background.
  const auto layBackground = [&](int laid, int to) {
    if (laid < to) band.Background(laid, to);
  };
  for (int top = job.top[part]; top < job.top[part + 1]; top += job.band) {
    const int bottom = std::min(job.top[part + 1], top + job.band);
    band.Start(top);
    int laid = top;
    if (job.layers == 0) {
      layBackground(laid, bottom);
      laid = bottom;
    }
    // The first layer's first run in a row meets nothing but the
    // background: it is drawn from a table straight away, with the
    // background laid around it only.
    for (int l = 0; l < job.layers; ++l) {
      for (RunCursor& c = cursor[l]; !c.done() && c.y() < bottom; c.Next()) {
        if (c.y() < lastRow[l]) return false;
        lastRow[l] = c.y();
        if (c.y() >= laid) {
          layBackground(laid, c.y());
          band.Over(c);
          laid = c.y() + 1;
        } else {
          band.Blend(c, l);
        }
      }
      if (l == 0) {
        layBackground(laid, bottom);
        laid = bottom;
      }
    }
    band.Finish(top, bottom);
  }
  return true;
}

bool DrawEftPart(const EftBandJob& job, int part) {
  SplitBand band(job);
  return DrawEftPartIn(band, job, part);
}

// The translucent .eft frame band by band instead of layer by layer over
// the whole canvas. Each pixel still gets its layers' runs in the stored
// order, which needs every layer's drawn runs in rows from the top down (as
// the encoder writes them); otherwise this returns false without drawing,
// for the layer by layer loop. Each band gets its background just before
// its layers. A large frame's bands are drawn in parts on several threads:
// no two parts share a row, so the bytes do not depend on who draws them.
bool BlendEftBands(std::span<const std::uint8_t> frame, const EftLayers& cut, const CanvasGeometry& g,
                   const DrawMode& mode, std::uint8_t* pixels, const RenderKernels& kernels,
                   const RenderOptions& options) {
  const std::size_t size = frame.size();
  auto job = std::make_unique<EftBandJob>();
  job->g = &g;
  job->mode = &mode;
  job->pixels = pixels;
  job->kernels = &kernels;
  job->layers = cut.count;
  job->band = static_cast<int>(std::max<std::size_t>(1, kEftBandBytes / static_cast<std::size_t>(g.rowStride)));
  const EftSpread spread = options.spread;
  const int bands = (g.height + job->band - 1) / job->band;
  RenderThreads* const helpers = options.threads;
  const bool large = helpers != nullptr && spread.threads > 1 && size >= spread.minFrameBytes;
  const int threads = large && (!spread.measured || helpers->meter.ShouldSpread()) ? spread.threads : 1;
  // Two parts a thread, so that one thread can make up for another's delay.
  job->parts = std::clamp(threads == 1 ? 1 : 2 * threads, 1, std::min(bands, kMostEftParts));
  for (int i = 0; i <= job->parts; ++i) job->top[i] = std::min(g.height, bands * i / job->parts * job->band);

  // On one thread the drawing itself checks the order and gives up on a
  // layer that goes back up, which the caller then draws over again layer
  // by layer. Parts need to know beforehand: one pass over each layer's
  // records checks their order and notes where each part starts.
  for (int l = 0; l < cut.count && job->parts == 1; ++l)
    job->start[0][l] = RunCursor(frame, cut.layer[l].begin, cut.layer[l].end, g.width, g.height);
  for (int l = 0; l < cut.count && job->parts > 1; ++l) {
    int last = 0, part = 0;
    RunCursor c(frame, cut.layer[l].begin, cut.layer[l].end, g.width, g.height);
    for (;; c.Next()) {
      const int y = c.done() ? g.height : c.y();
      if (y < last) return false;
      last = y;
      while (part < job->parts && job->top[part] <= y) job->start[part++][l] = c;
      if (c.done()) break;
    }
  }
  for (int l = 0; l < cut.count; ++l) job->blends[l] = LayerBlendOf(l);
  job->over = MakeOverBackground(0, BackgroundByte(false, mode.blinkPhase));
  const double start = SpreadMeter::Now();
  const auto drawPart = [&job](int part) { DrawEftPart(*job, part); };
  if (job->parts > 1)
    helpers->pool.Run(job->parts, threads, drawPart);
  else if (!DrawEftPart(*job, 0))
    return false;
  if (large && spread.measured)
    helpers->meter.Record(threads > 1, (SpreadMeter::Now() - start) / static_cast<double>(size));
  return true;
}

}  // namespace

bool RenderIsaAvailable(RenderIsa isa) {
  if (KernelsFor(isa) == nullptr) return false;
  switch (isa) {
    case RenderIsa::scalar: return true;
    case RenderIsa::ssse3: return Cpu().ssse3;
    case RenderIsa::avx2: return Cpu().avx2;
    case RenderIsa::avx512bw: {
      const CpuFeatures& c = Cpu();
      return c.avx512f && c.avx512bw && c.avx512vl;
    }
    case RenderIsa::avx512: {
      const CpuFeatures& c = Cpu();
      return c.avx512f && c.avx512bw && c.avx512vl && c.avx512vbmi;
    }
    default: return false;
  }
}

RenderIsa BestRenderIsa() {
  for (RenderIsa isa : {RenderIsa::avx512, RenderIsa::avx512bw, RenderIsa::avx2, RenderIsa::ssse3})
    if (RenderIsaAvailable(isa)) return isa;
  return RenderIsa::scalar;
}

EftSpread DefaultEftSpread() {
  const unsigned cores = std::thread::hardware_concurrency();
  return {static_cast<int>(std::clamp(cores, 1u, 4u)), std::size_t{512} << 10, true};
}

const RenderKernels* LoopsOf(RenderIsa isa) { return RenderIsaAvailable(isa) ? KernelsFor(isa) : &kScalarKernels; }

const RenderOptions& DefaultRenderOptions() {
  static RenderThreads threads;
  static const RenderOptions options{LoopsOf(BestRenderIsa()), DefaultEftSpread(), &threads};
  return options;
}

void DrawFrame(std::span<std::uint8_t> pixelSpan, const CanvasGeometry& g, std::span<const std::uint8_t> frame,
               const DrawMode& mode, const RenderOptions& options) {
  if (!IsCanvasGeometry(g) || pixelSpan.size() < static_cast<std::size_t>(g.imageBytes)) return;
  std::uint8_t* pixels = pixelSpan.data();
  const std::span<const std::uint8_t> data = frame;
  const std::size_t size = frame.size();
  // The best loops are looked up once.
  static const RenderKernels* const best = LoopsOf(BestRenderIsa());
  const RenderKernels& kernels = options.loops != nullptr ? *options.loops : *best;

  // .eft: eight layers of runs, each pixel blended over what lies below.
  const EftLayers layers = mode.kind == SpriteKind::eft ? CutEftLayers(frame) : EftLayers{};
  if (mode.kind == SpriteKind::eft && mode.translucentOn && !mode.maskOn &&
      BlendEftBands(frame, layers, g, mode, pixels, kernels, options))
    return;

  FillBackground(pixels, g, mode, 0, g.height);
  if (size == 0) return;

  if (mode.kind != SpriteKind::eft) {
    if (mode.maskOn) {
      // White is three 0xFF bytes per pixel.
      WalkRuns(data, 0, size, g, pixels, [](std::uint8_t* dst, const std::uint8_t*, int n) {
        std::memset(dst, 0xFF, 3 * static_cast<std::size_t>(n));
      });
    } else if (mode.kind == SpriteKind::gra && mode.greyScheme != nullptr) {
      const GreyRemap remap = MakeGreyRemap(mode.greyScheme);
      const GreyRunFn grey = remap.exact ? kernels.grey : GreyRunScalar;
      WalkRuns(data, 0, size, g, pixels,
               [grey, &remap](std::uint8_t* dst, const std::uint8_t* src, int n) { grey(dst, src, n, remap); });
    } else {
      WalkRuns(data, 0, size, g, pixels, kernels.plain);
    }
    return;
  }

  // .eft, opaque or masked, or a layer whose rows go back up: layer by layer.
  for (int layer = 0; layer < layers.count; ++layer) {
    const std::size_t begin = layers.layer[layer].begin, end = layers.layer[layer].end;
    if (mode.maskOn) {
      const std::uint32_t c = LayerMaskColour(layer);
      WalkRuns(data, begin, end, g, pixels, [c](std::uint8_t* dst, const std::uint8_t*, int n) {
        for (int k = 0; k < n; ++k) Store3(dst + 3 * k, c);
      });
    } else if (mode.translucentOn) {
      const LayerBlend& blend = LayerBlendOf(layer);
      const BlendRunFn run = kernels.blend;
      WalkRuns(data, begin, end, g, pixels,
               [run, &blend](std::uint8_t* dst, const std::uint8_t* src, int n) { run(dst, src, n, blend); });
    } else {
      WalkRuns(data, begin, end, g, pixels, kernels.plain);
    }
  }
}

}  // namespace vask
