#include "tools/vask/export_pictures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/colouring.h"
#include "core/render.h"
#include "platform/files.h"
#include "tools/vask/cli.h"
#include "tools/vask/frame_pictures.h"
#include "tools/vask/json.h"
#include "tools/vask/messages.h"
#include "tools/vask/paths.h"
#include "tools/vask/write_pool.h"

namespace vask::cli {

namespace {

// The container opened as the viewer opens it, drawn as the request says.
struct Source {
  Container input;
  std::unique_ptr<ViewerState> state = std::make_unique<ViewerState>();
  DrawMode mode;
  std::unique_ptr<FramePictures> drawn;  // once opened
};

// Opened with the request's display switches: false after saying why not.
bool OpenSource(const ExportRequest& o, const ExportPlan& plan, Source& src) {
  const auto input = ResolveContainer(ContainerArg{plan.item.arg, o.kind}, Voice::viewer);
  if (!input) return false;
  src.input = *input;
  ViewerState& s = *src.state;  // no desktop blocks: buffers at the file's and the frame's size
  s.view.colouringIndex = o.scheme;
  s.view.maskOn = o.mask ? 1 : 0;
  s.view.translucentOn = o.opaque ? 0 : 1;
  if (!OpenForViewing(s, *input)) return false;
  // Planned from the header a moment ago: a file changed since then is
  // taken as it is now, within its own frames.
  if (plan.last > s.file.frameCount) {
    FileProblem(plan.item.arg, "the container changed while it was exported: it has " +
                                   std::to_string(s.file.frameCount) + " frames now");
    return false;
  }
  src.mode.kind = input->kind;
  src.mode.maskOn = o.mask;
  src.mode.translucentOn = !o.opaque;
  src.mode.greyScheme = SchemeColours(o.scheme);
  src.mode.zeroPadding = true;
  src.drawn = std::make_unique<FramePictures>(s, src.mode);
  return true;
}

// A progress line that rewrites itself on a terminal, at most ten times a second.
class Progress {
 public:
  explicit Progress(bool enabled, std::size_t total) : enabled_(enabled), total_(total) {}
  void Step(std::size_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done != total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    std::printf("\rexporting %zu/%zu", done, total_);
    std::fflush(stdout);
  }
  void Clear() {
    if (enabled_) std::printf("\r\033[K");
  }

 private:
  bool enabled_;
  std::size_t total_;
  std::chrono::steady_clock::time_point last_{};
};

// The file of one picture, drawn into the source's canvas: the viewer's BMP
// as F1 saves it, or PNG rows for a writer to encode.
WriteJob PictureJob(const ExportRequest& o, FramePictures& drawn, const Output& out) {
  WriteJob job;
  job.path = out.path;
  job.target = out.target;
  job.dryRun = o.dryRun;
  if (o.png) {
    drawn.Rows(out.frame, out.layer, o.alpha, job.bytes);
    job.encodePng = true;
    job.alpha = o.alpha;
    job.width = drawn.Width();
    job.height = drawn.Height();
  } else {
    drawn.Draw(out.frame, out.layer);
    const std::span<const std::uint8_t> file = drawn.CanvasFile();
    job.bytes.assign(file.begin(), file.end());
  }
  return job;
}

// What a container's export says: each picture on a line of its own (not
// on a terminal, where a progress line shows instead), or its JSON object.
class Listing {
 public:
  Listing(const ExportRequest& o, const ExportPlan& plan) : json_(o.json), lines_(!o.json && !IsTerminal(stdout)) {
    if (!json_) return;
    text_ = "{";
    text_ += JsonNameMembers("file", plan.item.arg) + ",\"pictures\":[";
  }
  void Written(const Output& out, const WriteResult& r) {
    if (lines_) Out(Shown(r.path) + "\n");
    if (!json_) return;
    text_ += count_++ ? ",{" : "{";
    text_ += JsonNameMembers("file", r.path) + ",\"frame\":" + std::to_string(out.frame + 1) +
             ",\"layer\":" + (out.layer >= 0 ? std::to_string(out.layer) : std::string("null")) +
             ",\"bytes\":" + std::to_string(r.bytes) + "}";
  }
  void Finish(const std::string& error) {
    if (!json_) return;
    text_ += "]";
    if (!error.empty()) text_ += ",\"error\":" + JsonString(error);
    Out(text_ + "}");
  }

 private:
  bool json_;
  bool lines_;
  std::string text_;
  std::size_t count_ = 0;
};

// Frame `f` as the PNG export draws it, as RGBA.
void DrawAnimationFrame(const ExportRequest& o, Source& src, int f, std::vector<std::uint8_t>& rows,
                        std::vector<std::uint8_t>& rgba) {
  src.drawn->Rows(f, -1, o.alpha, rows);
  if (o.alpha) {
    rgba.swap(rows);
    return;
  }
  rgba.resize(rows.size() / 3 * 4);
  for (std::size_t i = 0, k = 0; i + 3 <= rows.size(); i += 3, k += 4) {
    rgba[k] = rows[i];
    rgba[k + 1] = rows[i + 1];
    rgba[k + 2] = rows[i + 2];
    rgba[k + 3] = 255;
  }
}

// Threads beside the drawing one only as many as pay: no more than there
// are pictures, and one for each million pixels to encode at most. A thread
// costs about what encoding some thousands of pixels does, so a few small
// frames are written faster on the drawing thread itself.
unsigned PaidWorkers(unsigned workers, std::size_t pictures, const ViewerState& s) {
  constexpr std::uint64_t kPixelsPerWorker = 1'000'000;
  const std::uint64_t pixels = static_cast<std::uint64_t>(std::max(s.geometry.width, 0)) *
                               static_cast<std::uint64_t>(std::max(s.geometry.height, 0)) * pictures;
  return static_cast<unsigned>(std::min<std::uint64_t>({workers, pictures, pixels / kPixelsPerWorker}));
}

}  // namespace

int ExportPictures(const ExportRequest& o, const ExportPlan& plan, const ExportMode& mode) {
  Listing listing(o, plan);
  Source src;
  if (plan.code != kExitOk || !OpenSource(o, plan, src)) {
    listing.Finish(plan.code != kExitOk ? plan.refusal : FirstProblem());
    return plan.code != kExitOk ? plan.code : kExitRefused;
  }
  for (const std::string& folder : o.dryRun ? std::vector<std::string>() : plan.folders) {
    if (const std::string cause = MakeFolders(folder); !cause.empty()) {
      FileProblem(folder, "the folder cannot be made: " + cause);
      listing.Finish(FirstProblem());
      return kExitRefused;
    }
  }
  const bool terminal = IsTerminal(stdout) && !o.json;
  Progress progress(mode.alone && terminal && plan.outputs.size() > 1, plan.outputs.size());
  std::size_t done = 0;
  std::optional<WriteResult> failed;
  WritePool pool(PaidWorkers(mode.workers, plan.outputs.size(), *src.state));
  // Results come back in order; the first failure stops further submissions.
  auto collect = [&](bool wait) {
    while (auto result = pool.Next(wait)) {
      if (!result->Ok()) {
        if (!failed) failed = std::move(*result);
        continue;
      }
      listing.Written(plan.outputs[done++], *result);
      if (mode.counts != nullptr) ++mode.counts->pictures;
      progress.Step(done);
    }
  };
  for (const Output& out : plan.outputs) {
    if (failed) break;
    pool.Submit(PictureJob(o, *src.drawn, out));
    collect(false);
  }
  collect(true);
  progress.Clear();
  if (failed) {
    if (!failed->pngError.empty())
      FileProblem(failed->path, failed->pngError);
    else
      WriteFailed(failed->path, failed->written);
    listing.Finish(FirstProblem());
    return kExitRefused;
  }
  listing.Finish({});
  if (mode.alone && terminal) {
    const std::string dir = o.dir ? *o.dir : DirName(plan.item.arg);
    Outf("%s %zu %s file%s to %s\n", o.dryRun ? "would write" : "wrote", done, o.png ? "PNG" : "BMP",
         done == 1 ? "" : "s", Shown(dir).c_str());
  }
  return kExitOk;
}

int ExportAnimation(const ExportRequest& o, const ExportPlan& plan) {
  Source src;
  if (!OpenSource(o, plan, src)) return kExitRefused;
  const auto target = PathText(*o.animate);
  if (!target) return RefuseName(*o.animate);
  ViewerState& s = *src.state;
  if (SameFile(src.input.path, *target, true)) return RefuseOverwritingInput(*o.animate, plan.item.arg);
  std::vector<std::uint8_t> rows;
  pictures::AnimationSource source;
  source.width = s.geometry.width;
  source.height = s.geometry.height;
  source.frames = plan.last - plan.first + 1;
  source.draw = [&](int index, std::vector<std::uint8_t>& rgba) {
    DrawAnimationFrame(o, src, plan.first - 1 + index, rows, rgba);
  };
  std::vector<std::uint8_t> bytes;
  std::string error;
#if defined(_WIN32)
  // GIF only: the command line refuses a WebP here.
  const bool encoded = pictures::EncodeGif(source, o.alpha, o.fps, bytes, error);
#else
  const bool encoded = o.animation == AnimationFormat::gif ? pictures::EncodeGif(source, o.alpha, o.fps, bytes, error)
                                                           : pictures::EncodeWebp(source, o.fps, bytes, error);
#endif
  if (!encoded) {
    FileProblem(*o.animate, error);
    return kExitRefused;
  }
  return WriteNamedFile(*o.animate, *target, bytes) ? kExitOk : kExitRefused;
}

int ExportWhole(const ExportRequest& o, const ExportPlan& plan) {
  Source src;
  if (!OpenSource(o, plan, src)) return kExitRefused;
  // As many threads as -j gives, at most the eight that keep up with one drawing.
  const int workers = static_cast<int>(std::min(std::max(o.batch.jobs, 1u), 8u));
  if (o.document.on)
    return WriteDocument(o.document, {&src.input, plan.first, plan.last, o.framesGiven, o.fps, workers}, *src.state,
                         src.mode);
  return WriteSheet(o.sheet, {&src.input, plan.first, plan.last, o.layers, o.alpha, o.fps, workers}, *src.drawn,
                    kExportUsage);
}

}  // namespace vask::cli
