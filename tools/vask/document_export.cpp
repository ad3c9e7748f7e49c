#include "tools/vask/document_export.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <span>
#include <thread>
#include <vector>

#include "format/blend.h"
#include "format/parts.h"
#include "pictures/animation.h"
#include "pictures/ase_document.h"
#include "platform/files.h"
#include "tools/vask/cli.h"
#include "tools/vask/messages.h"
#include "tools/vask/naming.h"
#include "tools/vask/paths.h"
#include "tools/vask/workers.h"

namespace vask::cli {

namespace {

// Pictures drawn before their cels are compressed together on every core:
// enough to keep them busy, few enough to keep memory small (32 canvases of
// 800 × 600 are 60 MB).
constexpr int kBatchPictures = 32;

#if !defined(_WIN32)
// Pictures drawn together and their cels, compressed together.
struct CelBatch {
  int layers = 1;
  std::vector<std::vector<std::uint8_t>> shots, cels;  // frame by frame, layer by layer
  std::vector<char> ok;

  // Frames first … first + frames − 1 (0-based); each of their eft layers
  // alone when `eftLayers` is not 0.
  void Draw(FramePictures& drawn, int first, int frames, int eftLayers) {
    layers = std::max(eftLayers, 1);
    shots.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(layers));
    for (int f = 0; f < frames; ++f)
      for (int l = 0; l < layers; ++l)
        drawn.Rows(first + f, eftLayers != 0 ? l : -1, true,
                   shots[static_cast<std::size_t>(f) * static_cast<std::size_t>(layers) + static_cast<std::size_t>(l)]);
  }
  void Compress(PartPool& pool, int workers, int width, int height) {
    cels.assign(shots.size(), {});
    ok.assign(shots.size(), 0);
    // Parts must not throw: a cel that cannot get its memory fails.
    pool.Run(static_cast<int>(shots.size()), workers, [&](int i) noexcept {
      const auto k = static_cast<std::size_t>(i);
      try {
        ok[k] = pictures::EncodeAseCel(shots[k], width, height, i % layers, cels[k]) ? 1 : 0;
      } catch (const std::bad_alloc&) {
        ok[k] = 0;
      }
    });
  }
  // The batch's frames into the document: false when a cel failed.
  bool Add(pictures::AseWriter& writer) const {
    if (!std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; })) return false;
    for (std::size_t f = 0; f * layers < cels.size(); ++f)
      writer.AddFrame(std::span(cels).subspan(f * layers, static_cast<std::size_t>(layers)));
    return true;
  }
};

// Threads joined before they go, whatever leaves the scope.
struct JoinedThreads {
  std::vector<std::thread> threads;
  void Join() {
    for (std::thread& t : threads) t.join();
    threads.clear();
  }
  ~JoinedThreads() { Join(); }
};

pictures::AseDocumentShape DocumentSpec(const DocumentSource& src, int width, int height) {
  pictures::AseDocumentShape shape;
  shape.width = width;
  shape.height = height;
  const std::vector<std::string> names = LayerNames(src.input->kind, src.input->arg);
  for (std::size_t l = 0; l < names.size(); ++l) {
    pictures::AseLayerSpec layer{names[l], 255, ""};
    if (src.input->kind == SpriteKind::eft) {
      // The editor shows the layer at its green weight, the larger of the
      // two, which is how much of what lies below the viewer keeps.
      const unsigned rb = kLayerAlphaTable.redBlueWeight[l], g = kLayerAlphaTable.greenWeight[l];
      layer.opacity = static_cast<std::uint8_t>(g);
      layer.note = "eft layer " + std::to_string(l) + ": blend weights red/blue " + std::to_string(rb) +
                   "/255, green " + std::to_string(g) + "/255";
    }
    shape.layers.push_back(std::move(layer));
  }
  for (int f = src.first; f <= src.last; ++f)
    shape.durations.push_back(pictures::FrameDuration(f - src.first, src.fps));
  if (src.range) shape.tags.push_back({RangeTagName(src.first, src.last), 0, src.last - src.first});
  return shape;
}
#endif

}  // namespace

bool IsDocumentName(const std::string& path) {
  const std::string name = BaseName(path);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "aseprite" || ext == "ase";
}

std::string RangeTagName(int first, int last) { return "frames " + std::to_string(first) + "-" + std::to_string(last); }

std::optional<std::pair<int, int>> ParseRangeTag(const std::string& name) {
  int first = 0, last = 0;
  if (name.rfind("frames ", 0) != 0 || !ParseFrameRange(name.substr(7), kViewerFrameLimit, first, last))
    return std::nullopt;
  if (name != RangeTagName(first, last)) return std::nullopt;  // written as the export writes it, nothing else
  return std::pair{first, last};
}

std::string TakeDocumentOptions([[maybe_unused]] const Args& a, const std::string& format, DocumentRequest& o) {
  o.on = format == "aseprite";
  if (!o.on) return {};
#if defined(_WIN32)
  return "--format aseprite is written by the Linux build only";
#else
  for (const char* alone : {"--name", "--layers", "--mask", "--opaque", "--animate", "--sheet"})
    if (a.Has(alone)) return std::string(alone) + " does not go with --format aseprite";
  o.out = OutputOption(a);
  if (o.out && o.out->empty()) return EmptyNameProblem(*o.out, "-o");
  if (o.out && !IsDocumentName(*o.out)) return "--format aseprite writes -o OUT.aseprite (or .ase)";
  return {};
#endif
}

#if !defined(_WIN32)
int WriteDocument(const DocumentRequest& o, const DocumentSource& src, ViewerState& s, const DrawMode& mode) {
  const Container& input = *src.input;
  // By default beside the container, with its name.
  const auto slash = input.arg.find_last_of(kPathSeparators);
  const std::string out =
      o.out ? *o.out
            : input.arg.substr(0, slash == std::string::npos ? 0 : slash + 1) + StemOf(input.arg) + ".aseprite";
  const auto target = PathText(out);
  if (!target) return RefuseName(out);
  if (SameFile(input.path, *target, true)) return RefuseOverwritingInput(out, input.arg);
  // eft layers as they are, each in its own colours: the document's layers
  // blend them; spr and gra as the PNG export's picture with alpha.
  DrawMode layerMode = mode;
  layerMode.translucentOn = false;
  layerMode.maskOn = false;
  const bool eft = input.kind == SpriteKind::eft;
  FramePictures drawn(s, eft ? layerMode : mode);
  const int w = drawn.Width(), h = drawn.Height();
  const int layers = eft ? kEftLayers : 1;
  pictures::AseWriter writer(DocumentSpec(src, w, h));
  const int batchFrames = std::max(1, kBatchPictures / layers);
  PartPool pool;
  // Two batches: the cels of one are compressed on the pool (from a thread
  // of its own) while this thread draws the next, so the drawing, which
  // only this thread can do, does not wait for the compression.
  CelBatch batches[2];
  CelBatch* compressed = nullptr;  // the batch whose compression runs
  JoinedThreads compressing;
  bool ok = true;
  auto finish = [&] {
    compressing.Join();
    if (compressed != nullptr) ok = compressed->Add(writer) && ok;
    compressed = nullptr;
  };
  for (int first = src.first - 1, at = 0; first < src.last && ok; first += batchFrames, at ^= 1) {
    CelBatch& batch = batches[at];
    batch.Draw(drawn, first, std::min(batchFrames, src.last - first), eft ? layers : 0);
    finish();
    compressed = &batch;
    auto compress = [&pool, &batch, workers = src.workers, w, h] { batch.Compress(pool, workers, w, h); };
    StartWorkers(1, compress, compressing.threads);
    if (compressing.threads.empty()) compress();
  }
  finish();
  if (!ok) {
    FileProblem(out, "the frames' pixels could not be compressed");
    return kExitRefused;
  }
  const std::vector<std::uint8_t> bytes = writer.Finish();
  return WriteNamedFile(out, *target, bytes) ? kExitOk : kExitRefused;
}
#else
int WriteDocument(const DocumentRequest&, const DocumentSource&, ViewerState&, const DrawMode&) { return kExitUsage; }
#endif

}  // namespace vask::cli
