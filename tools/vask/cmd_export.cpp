// vask export: every frame (or a range, or each eft layer) of a container as
// BMP files byte for byte what Vaskview's F1 saves, as PNG with real alpha,
// or as one animated GIF or WebP.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/colouring.h"
#include "core/export.h"
#include "core/program.h"
#include "core/render.h"
#include "pictures/animation.h"
#include "pictures/composite.h"
#include "platform/files.h"
#if defined(_WIN32)
#include "platform/win32_text.h"
#endif
#include "tools/vask/arguments.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"
#include "tools/vask/container_arg.h"
#include "tools/vask/messages.h"
#include "tools/vask/naming.h"
#include "tools/vask/paths.h"
#include "tools/vask/schemes.h"
#include "tools/vask/write_pool.h"

namespace vask::cli {

namespace {

// A path argument (the file layer's bytes) as the standard library takes it:
// on Windows those bytes are UTF-8, not the ANSI code page it would assume.
std::filesystem::path FolderPath(const std::string& native) {
#if defined(_WIN32)
  std::wstring wide;
  if (win32::Wtf8ToWide(native, wide)) return std::filesystem::path(wide);
#endif
  return std::filesystem::path(native);
}

enum class AnimationFormat { gif, webp };

// From the output's extension, .gif or .webp in any case; nullopt otherwise.
std::optional<AnimationFormat> AnimationFormatFor(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return std::nullopt;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == "gif") return AnimationFormat::gif;
  if (ext == "webp") return AnimationFormat::webp;
  return std::nullopt;
}

// The Windows build writes GIF only: it has the system's GIF encoder, and no
// WebP animation encoder.
#if defined(_WIN32)
#define VASK_ANIMATIONS "OUT.gif"
#define VASK_ANIMATION_CHOICES "OUT.gif"
#else
#define VASK_ANIMATIONS "OUT.gif|OUT.webp"
#define VASK_ANIMATION_CHOICES "OUT.gif or OUT.webp"
#endif

constexpr const char* kExportUsage =
    "vask export FILE [--kind K] [--frames A-B] [--format bmp|png] [--alpha] [--layers] [--scheme S] [--mask] "
    "[--opaque] [-o DIR] [--name PATTERN]\n"
    "       vask export FILE --animate " VASK_ANIMATIONS
    " [--fps N] [--kind K] [--frames A-B] [--alpha] [--scheme S] "
    "[--mask] [--opaque]";

void PrintExportHelp() {
  std::printf(
      "usage: %s\n\n"
      "Writes frames of a container as pictures. A BMP is byte for byte what\n"
      "Vaskview's F1 saves for that frame and those switches (blink phase 0).\n\n"
      "  --kind K         open as spr, gra or eft (default: from the file's extension)\n"
      "  --frames A-B     frames A to B, 1-based and inclusive; N alone for one frame\n"
      "                   (default: all)\n"
      "  --format F       bmp (default) or png\n"
      "  --alpha          png and --animate only: pixels no run covers get alpha 0,\n"
      "                   covered pixels alpha 255. eft layers are composited over\n"
      "                   a transparent background (see below)\n"
      "  --layers         eft only: each of the eight layers as its own picture,\n"
      "                   drawn alone with its own blend weights\n"
      "  --scheme S       colouring scheme of gra frames, 0-40 or its name (default\n"
      "                   0, none; vask schemes lists them with the viewer's numbers)\n"
      "  --mask           the mask display: opaque pixels white (eft: layer colours)\n"
      "  --opaque         eft layers drawn without translucency\n"
      "  -o DIR           folder to write into, made if missing (default: beside the\n"
      "                   container)\n"
      "  --name PATTERN   file names from the tokens {name} (the container's name\n"
      "                   without extension), {frame}, {frame:03} (zero-padded to 3,\n"
      "                   any width 1-9) and {layer} (0-7, with --layers only); .bmp\n"
      "                   or .png is added unless the pattern ends with it. Default\n"
      "                   {name}_{frame:02} (abc_01.bmp, the viewer's name), with\n"
      "                   --layers {name}_{frame:02}_layer{layer}. A name, not a\n"
      "                   path: no '/' and no '..'\n\n"
      "Each picture is a new file in the folder: a link already there under its name\n"
      "is replaced by it, and what the link points to is left alone. A name that is\n"
      "the container itself is refused before anything is written (exit 1).\n\n"
      "eft with --alpha: each layer is laid \"over\" what lies below with its blend\n"
      "weight as its share. Colour mixes exactly as the viewer blends it, over\n"
      "black (premultiplied); alpha grows by the layer's green weight, the larger\n"
      "of its two: A' = ((255 - wg) x A + wg x 255) / 255, from 0. The stored colour\n"
      "is the premultiplied one divided by alpha. A pixel no layer covers stays\n"
      "transparent (alpha 0); every covered pixel has alpha 4 or more. With --opaque\n"
      "or --mask, eft follows the plain rule (covered 255, uncovered 0). Under alpha 0\n"
      "the colour bytes keep the background the viewer drew.\n\n"
      "On a terminal a progress line shows; otherwise each written file is printed\n"
      "on its own line. Pictures are written in frame order; the first one that\n"
      "cannot be written ends the export (nothing after it is written) with a\n"
      "message naming the file and the cause.\n\n"
      "Animation:\n"
#if defined(_WIN32)
      "  --animate OUT    the frames as one animated GIF, OUT.gif (in any case),\n"
      "                   through the Windows Imaging Component, frame after frame as\n"
#else
      "  --animate OUT    the frames as one animated picture, OUT.gif or OUT.webp\n"
      "                   (the extension in any case chooses), frame after frame as\n"
#endif
      "                   the viewer steps them, each drawn as for a PNG; it loops\n"
      "                   forever. --kind, --frames, --alpha, --scheme, --mask and\n"
      "                   --opaque mean what they mean above; --format, -o, --name\n"
      "                   and --layers do not go with it. OUT is replaced whole or\n"
      "                   not at all (in a folder that takes no new file, see\n"
      "                   below)\n"
      "  --fps N          frames a second, %d-%d (default %d)\n\n"
      "A GIF holds at most 256 colours a frame: a frame within that keeps its colours\n"
      "exactly (one table for all frames when they all fit), a larger one takes the\n"
      "median cut of its colours, without dithering. Its delays count hundredths of a\n"
      "second, 100 / N rounded to the nearest (10 fps: 10, 30 fps: 3). A GIF pixel is\n"
      "there or not: with --alpha, alpha 0 is transparent and any other alpha opaque,\n"
#if defined(_WIN32)
      "its colour over black. The frames are those the Linux build writes. WebP\n"
      "animation is written by the Linux build only.\n"
#else
      "its colour over black. A WebP is lossless, every colour and alpha exact, frame\n"
      "k starting at k x 1000 / N ms rounded.\n"
#endif
      "\n"
      "%s"
      "Exit codes: 0 written, 1 input refused or a file could not be written, 2 usage.\n",
      kExportUsage, pictures::kAnimationMinFps, pictures::kAnimationMaxFps, pictures::kAnimationDefaultFps,
      kInPlaceWriteHelp);
}

// What the command line asks for.
struct ExportRequest {
  ContainerArg input;
  std::optional<std::string> animate;  // --animate OUT: one animation instead of frame files
  AnimationFormat animation = AnimationFormat::gif;
  int fps = pictures::kAnimationDefaultFps;
  bool png = false;
  bool alpha = false;
  bool layers = false;
  bool mask = false;
  bool opaque = false;
  int scheme = 0;
  bool framesGiven = false;
  int first = 1;  // 1-based, inclusive
  int last = kViewerFrameLimit;
  NamePattern pattern;
  std::optional<std::string> dir;  // -o
};

// --animate and --fps: "" or the usage problem. --animate writes one named
// file: the options that name or shape the frame files do not apply to it.
std::string TakeAnimation(const Args& a, ExportRequest& o) {
  o.animate = a.Value("--animate");
  if (a.Value("--fps") && !o.animate) return "--fps needs --animate";
  if (!o.animate) return {};
  if (o.animate->empty()) return EmptyNameProblem(*o.animate, "--animate");
  for (const char* alone : {"--format", "-o", "--output", "--name", "--layers"})
    if (a.Has(alone)) return std::string(alone) + " does not go with --animate";
  const auto format = AnimationFormatFor(*o.animate);
  if (!format) return "--animate writes " VASK_ANIMATION_CHOICES;
#if defined(_WIN32)
  if (*format == AnimationFormat::webp) return "WebP animation is written on Linux only: --animate writes OUT.gif here";
#endif
  o.animation = *format;
  if (!TakeNumber(a, "--fps", pictures::kAnimationMinFps, pictures::kAnimationMaxFps, o.fps))
    return "--fps takes a number from " + std::to_string(pictures::kAnimationMinFps) + " to " +
           std::to_string(pictures::kAnimationMaxFps);
  return {};
}

// How each picture is drawn and which frames: "" or the usage problem.
std::string TakeDrawing(const Args& a, ExportRequest& o) {
  const std::string format = a.Value("--format").value_or("bmp");
  if (format != "bmp" && format != "png") return "--format takes bmp or png";
  o.png = format == "png";
  o.alpha = a.Has("--alpha");
  if (o.alpha && !o.png && !o.animate) return "--alpha needs --format png (a BMP has no alpha)";
  if (std::string problem = TakeSchemeOption(a, o.scheme); !problem.empty()) return problem;
  const auto frames = a.Value("--frames");
  o.framesGiven = frames.has_value();
  if (frames && !ParseFrameRange(*frames, kViewerFrameLimit, o.first, o.last))
    return "--frames takes A-B (1-based, A <= B) or one frame number";
  o.layers = a.Has("--layers");
  o.mask = a.Has("--mask");
  o.opaque = a.Has("--opaque");
  return {};
}

// Where the frame files go and their names: "" or the usage problem.
std::string TakeNaming(const Args& a, ExportRequest& o) {
  std::string problem;
  const auto name = a.Value("--name");
  const auto pattern =
      ParseNamePattern(name.value_or(o.layers ? kDefaultLayerNamePattern : kDefaultNamePattern), problem);
  if (!pattern) return problem;
  if (pattern->usesLayer && !o.layers) return "{layer} in --name needs --layers";
  if (!IsPlainFileName(pattern->text)) return "--name gives a file name inside the folder: no '/' and no '..'";
  o.pattern = *pattern;
  o.dir = OutputOption(a);
  if (o.dir && o.dir->empty()) return "-o takes a folder";
  return {};
}

// The command line; an exit code when it ends the command there.
std::optional<int> ParseExport(const std::vector<std::string>& argv, ExportRequest& o) {
  const Args a =
      Parse(argv, {"--kind", "--frames", "--format", "--scheme", "-o", "--output", "--name", "--animate", "--fps"},
            {"--alpha", "--layers", "--mask", "--opaque"});
  if (a.help) {
    PrintExportHelp();
    return kExitOk;
  }
  if (!a.error.empty()) return Usage(kExportUsage, a.error);
  std::string problem = TakeOneContainer(a, o.input);
  if (problem.empty()) problem = TakeAnimation(a, o);
  if (problem.empty()) problem = TakeDrawing(a, o);
  if (problem.empty()) problem = TakeNaming(a, o);
  if (!problem.empty()) return Usage(kExportUsage, problem);
  return std::nullopt;
}

// One picture to write: a frame (or one eft layer of it) and its name.
struct Output {
  int frame = 0;   // 0-based
  int layer = -1;  // eft layer, or -1 for the whole frame
  std::string path;
  tstring target;  // path in the build's text
};

// The container opened as the viewer opens it, drawn as the request says.
struct Source {
  Container input;
  std::unique_ptr<ViewerState> state = std::make_unique<ViewerState>();
  DrawMode mode;
  NullUi ui;
};

// The container's name and kind, opened with the request's display
// switches, and the frame range checked against it. An exit code when the
// command ends there.
std::optional<int> OpenSource(ExportRequest& o, Source& src) {
  const auto input = ResolveContainer(o.input, Voice::viewer);
  if (!input) return kExitRefused;
  src.input = *input;
  if (o.layers && src.input.kind != SpriteKind::eft) return Usage(kExportUsage, "--layers needs an eft container");
  ViewerState& s = *src.state;  // no desktop blocks: buffers at the file's and the frame's size
  s.view.colouringIndex = o.scheme;
  s.view.maskOn = o.mask ? 1 : 0;
  s.view.translucentOn = o.opaque ? 0 : 1;
  if (!OpenForViewing(s, src.input)) return kExitRefused;
  const int frames = s.file.frameCount;
  if (!o.framesGiven) o.last = frames;
  if (o.last > frames) return Usage(kExportUsage, "the container has " + std::to_string(frames) + " frames");
  src.mode.kind = src.input.kind;
  src.mode.maskOn = o.mask;
  src.mode.translucentOn = !o.opaque;
  src.mode.greyScheme = SchemeColours(o.scheme);
  src.mode.zeroPadding = true;
  return std::nullopt;
}

// Every picture's name, checked before the first is written so nothing is
// half done: no two alike, each one the build can carry, none the container
// itself. Then the folder, made when -o names one that is missing. An exit
// code when the command ends there.
std::optional<int> PlanPictures(const ExportRequest& o, const Container& input, std::vector<Output>& outputs) {
  const std::string dir = o.dir ? *o.dir : DirName(input.arg);
  const std::string stem = StemOf(input.arg);
  const std::string extension = o.png ? ".png" : ".bmp";
  std::set<std::string> seen;
  for (int f = o.first - 1; f < o.last; ++f) {
    for (int layer = o.layers ? 0 : -1; layer < (o.layers ? kEftLayers : 0); ++layer) {
      const std::string name = ExpandName(o.pattern, stem, f + 1, layer, extension);
      // Without -o the default keeps the path as given, as the viewer's name does.
      const std::string out = (!o.dir && input.arg.find_first_of(kPathSeparators) == std::string::npos) ? name
                              : std::string_view(kPathSeparators).find(dir.back()) != std::string_view::npos
                                  ? dir + name
                                  : dir + "/" + name;
      if (!seen.insert(out).second)
        return Usage(kExportUsage, "--name gives two pictures the same name " + name + " (add {frame} or {layer})");
      const auto target = PathText(out);
      if (!target) return RefuseName(out);
      if (SameFile(input.path, *target, false)) return RefuseOverwritingInput(out, input.arg);
      outputs.push_back({f, layer, out, *target});
    }
  }
  if (o.dir) {
    std::error_code ec;
    std::filesystem::create_directories(FolderPath(*o.dir), ec);
    if (ec) {
      Error("cannot make the folder " + Shown(*o.dir) + ": " + ec.message());
      return kExitRefused;
    }
  }
  return std::nullopt;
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
WriteJob PictureJob(const ExportRequest& o, Source& src, const Output& out, int& currentFrame) {
  ViewerState& s = *src.state;
  const std::span<std::uint8_t> pixels = std::span(s.pane.canvas).subspan(kBmpHeaderBytes);
  std::span<const std::uint8_t> frame = FrameBytes(s.file, out.frame);
  std::vector<std::uint8_t> single;
  if (out.layer >= 0) {
    single = pictures::SingleLayerFrame(frame, out.layer);
    frame = single;
    DrawFrame(pixels, s.geometry, frame, src.mode);
    currentFrame = -1;
  } else if (currentFrame != out.frame) {
    // F1 renders with phase 0 before it saves.
    s.view.currentFrame = out.frame;
    RenderFrame(s, src.ui, 0);
    currentFrame = out.frame;
  }
  WriteJob job;
  job.path = out.path;
  job.target = out.target;
  if (o.png) {
    pictures::PictureRows(pixels, s.geometry, frame, src.mode, o.alpha, job.bytes);
    job.encodePng = true;
    job.alpha = o.alpha;
    job.width = s.geometry.width;
    job.height = s.geometry.height;
  } else {
    const std::span<const std::uint8_t> file = CanvasFileBytes(s.pane);
    job.bytes.assign(file.begin(), file.end());
  }
  return job;
}

// The pictures drawn on this thread and written by the pool in order; the
// first that cannot be written ends the export there.
int WritePictures(const ExportRequest& o, Source& src, const std::vector<Output>& outputs) {
  const bool terminal = IsTerminal(stdout);
  Progress progress(terminal && outputs.size() > 1, outputs.size());
  int currentFrame = -1;
  std::size_t done = 0;
  std::optional<WriteResult> failed;
  WritePool pool(DefaultWorkers());
  // Results come back in order; the first failure stops further submissions.
  auto collect = [&](bool wait) {
    while (auto result = pool.Next(wait)) {
      if (!result->Ok()) {
        if (!failed) failed = std::move(*result);
        continue;
      }
      ++done;
      if (!terminal) std::printf("%s\n", Shown(result->path).c_str());
      progress.Step(done);
    }
  };
  for (const Output& out : outputs) {
    if (failed) break;
    pool.Submit(PictureJob(o, src, out, currentFrame));
    collect(false);
  }
  collect(true);
  progress.Clear();
  if (failed) {
    if (!failed->pngError.empty())
      Error(Shown(failed->path) + ": " + failed->pngError);
    else
      WriteFailed(failed->path, failed->written);
    return kExitRefused;
  }
  if (terminal) {
    const std::string dir = o.dir ? *o.dir : DirName(src.input.arg);
    std::printf("wrote %zu %s file%s to %s\n", done, o.png ? "PNG" : "BMP", done == 1 ? "" : "s", Shown(dir).c_str());
  }
  return kExitOk;
}

// The frames as one GIF or WebP, written whole through the atomic writer
// once every frame is encoded.
int WriteAnimation(const ExportRequest& o, Source& src) {
  const auto target = PathText(*o.animate);
  if (!target) return RefuseName(*o.animate);
  if (SameFile(src.input.path, *target, true)) return RefuseOverwritingInput(*o.animate, src.input.arg);
  ViewerState& s = *src.state;
  const std::span<std::uint8_t> pixels = std::span(s.pane.canvas).subspan(kBmpHeaderBytes);
  std::vector<std::uint8_t> rows;
  pictures::AnimationSource source;
  source.width = s.geometry.width;
  source.height = s.geometry.height;
  source.frames = o.last - o.first + 1;
  source.draw = [&](int index, std::vector<std::uint8_t>& rgba) {
    const int f = o.first - 1 + index;
    // Drawn as the PNG export draws it: the viewer's render with phase 0.
    s.view.currentFrame = f;
    RenderFrame(s, src.ui, 0);
    pictures::PictureRows(pixels, s.geometry, FrameBytes(s.file, f), src.mode, o.alpha, rows);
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
  };
  std::vector<std::uint8_t> bytes;
  std::string error;
#if defined(_WIN32)
  // GIF only: TakeAnimation refuses a WebP here.
  const bool encoded = pictures::EncodeGif(source, o.alpha, o.fps, bytes, error);
#else
  const bool encoded = o.animation == AnimationFormat::gif ? pictures::EncodeGif(source, o.alpha, o.fps, bytes, error)
                                                           : pictures::EncodeWebp(source, o.fps, bytes, error);
#endif
  if (!encoded) {
    Error(Shown(*o.animate) + ": " + error);
    return kExitRefused;
  }
  const FileResult err = WriteFileAtomic(target->c_str(), bytes, WriteOptions{});
  if (!err.Ok()) {
    WriteFailed(*o.animate, err);
    return kExitRefused;
  }
  std::printf("%s\n", Shown(*o.animate).c_str());
  return kExitOk;
}

}  // namespace

int RunExport(const std::vector<std::string>& argv) {
  ExportRequest o;
  if (const auto exit = ParseExport(argv, o)) return *exit;
  Source src;
  if (const auto exit = OpenSource(o, src)) return *exit;
  if (o.animate) return WriteAnimation(o, src);
  std::vector<Output> outputs;
  if (const auto exit = PlanPictures(o, src.input, outputs)) return *exit;
  return WritePictures(o, src, outputs);
}

}  // namespace vask::cli
