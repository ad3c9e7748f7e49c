// vask export: every frame (or a range, or each eft layer) of a container as
// BMP files byte for byte what Vaskview's F1 saves, as PNG with real alpha,
// or as one animated GIF or WebP.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "core/colouring.h"
#include "core/export.h"
#include "core/open.h"
#include "viewer/open.h"
#include "core/render.h"
#include "pictures/animation.h"
#include "pictures/composite.h"
#include "platform/files.h"
#if defined(_WIN32)
#include "platform/win32_text.h"
#endif
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"
#include "tools/vask/naming.h"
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

#if !defined(_WIN32)
// From the output's extension, .gif or .webp in any case; nullopt otherwise.
std::optional<AnimationFormat> AnimationFormatFor(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == "gif") return AnimationFormat::gif;
  if (ext == "webp") return AnimationFormat::webp;
  return std::nullopt;
}
#endif

constexpr const char* kExportUsage =
    "vask export FILE [--kind K] [--frames A-B] [--format bmp|png] [--alpha] [--layers] [--scheme S] [--mask] "
    "[--opaque] [-o DIR] [--name PATTERN]\n"
    "       vask export FILE --animate OUT.gif|OUT.webp [--fps N] [--kind K] [--frames A-B] [--alpha] [--scheme S] "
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
      "  --scheme S       colouring scheme 0-40 for gra frames (default 0, none)\n"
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
      "  --animate OUT    the frames as one animated picture, OUT.gif or OUT.webp\n"
      "                   (the extension in any case chooses), frame after frame as\n"
      "                   the viewer steps them, each drawn as for a PNG; it loops\n"
      "                   forever. --kind, --frames, --alpha, --scheme, --mask and\n"
      "                   --opaque mean what they mean above; --format, -o, --name\n"
      "                   and --layers do not go with it. OUT is replaced whole or\n"
      "                   not at all\n"
      "  --fps N          frames a second, %d-%d (default %d)\n\n"
      "A GIF holds at most 256 colours a frame: a frame within that keeps its colours\n"
      "exactly (one table for all frames when they all fit), a larger one takes the\n"
      "median cut of its colours, without dithering. Its delays count hundredths of a\n"
      "second, 100 / N rounded to the nearest (10 fps: 10, 30 fps: 3). A GIF pixel is\n"
      "there or not: with --alpha, alpha 0 is transparent and any other alpha opaque,\n"
      "its colour over black. A WebP is lossless, every colour and alpha exact, frame\n"
      "k starting at k x 1000 / N ms rounded.\n"
#if defined(_WIN32)
      "This build cannot write animations: --animate is a usage error.\n"
#endif
      "\n"
      "Exit codes: 0 written, 1 input refused or a file could not be written, 2 usage.\n",
      kExportUsage, pictures::kAnimationMinFps, pictures::kAnimationMaxFps, pictures::kAnimationDefaultFps);
}

struct Output {
  int frame = 0;   // 0-based
  int layer = -1;  // eft layer, or -1 for the whole frame
  std::string path;
  tstring target;  // path in the build's text
};

bool ParseFrames(const std::string& text, int& first, int& last) {
  const auto dash = text.find('-');
  if (dash == std::string::npos) {
    auto n = ParseInt(text, 1, kViewerFrameLimit);
    if (!n) return false;
    first = last = *n;
    return true;
  }
  auto a = ParseInt(text.substr(0, dash), 1, kViewerFrameLimit);
  auto b = ParseInt(text.substr(dash + 1), 1, kViewerFrameLimit);
  if (!a || !b || *a > *b) return false;
  first = *a;
  last = *b;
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

#if !defined(_WIN32)
// The frames first..last (1-based) as one GIF or WebP at `target`, written
// whole through the atomic writer once every frame is encoded.
int ExportAnimation(ViewerState& s, NullUi& ui, const DrawMode& mode, int first, int last, bool alpha,
                    AnimationFormat format, int fps, const std::string& outArg, const tstring& target) {
  const std::span<std::uint8_t> pixels = std::span(s.pane.canvas).subspan(kBmpHeaderBytes);
  std::vector<std::uint8_t> rows;
  pictures::AnimationSource source;
  source.width = s.geometry.width;
  source.height = s.geometry.height;
  source.frames = last - first + 1;
  source.draw = [&](int index, std::vector<std::uint8_t>& rgba) {
    const int f = first - 1 + index;
    // Drawn as the PNG export draws it: the viewer's render with phase 0.
    s.view.currentFrame = f;
    RenderFrame(s, ui, 0);
    pictures::PictureRows(pixels, s.geometry, FrameBytes(s.file, f), mode, alpha, rows);
    if (alpha) {
      rgba.swap(rows);
      return;
    }
    rgba.resize(rows.size() / 3 * 4);
    for (std::size_t i = 0, o = 0; i + 3 <= rows.size(); i += 3, o += 4) {
      rgba[o] = rows[i];
      rgba[o + 1] = rows[i + 1];
      rgba[o + 2] = rows[i + 2];
      rgba[o + 3] = 255;
    }
  };
  std::vector<std::uint8_t> bytes;
  std::string error;
  const bool encoded = format == AnimationFormat::gif ? pictures::EncodeGif(source, alpha, fps, bytes, error)
                                                      : pictures::EncodeWebp(source, fps, bytes, error);
  if (!encoded) {
    Error(outArg + ": " + error);
    return kExitRefused;
  }
  const FileResult err = WriteFileAtomic(target.c_str(), bytes, WriteOptions{});
  if (!err.Ok()) {
    WriteFailed(outArg, err);
    return kExitRefused;
  }
  std::printf("%s\n", outArg.c_str());
  return kExitOk;
}
#endif

}  // namespace

int RunExport(const std::vector<std::string>& argv) {
  const Args a =
      Parse(argv, {"--kind", "--frames", "--format", "--scheme", "-o", "--output", "--name", "--animate", "--fps"},
            {"--alpha", "--layers", "--mask", "--opaque"});
  if (a.help) {
    PrintExportHelp();
    return kExitOk;
  }
  if (!a.error.empty()) return Usage(kExportUsage, a.error);
  if (a.positional.size() != 1)
    return Usage(kExportUsage, a.positional.empty() ? "no file given" : "one file at a time");
  const std::string& pathArg = a.positional[0];
  const auto kindOption = a.Value("--kind");
  if (kindOption && !KindFor("", kindOption)) return Usage(kExportUsage, "unknown kind " + *kindOption);
  // --animate writes one named file: the options that name or shape the
  // frame files do not apply to it.
  const auto animateOption = a.Value("--animate");
  if (a.Value("--fps") && !animateOption) return Usage(kExportUsage, "--fps needs --animate");
  std::optional<AnimationFormat> animation;
  [[maybe_unused]] int fps = pictures::kAnimationDefaultFps;
  if (animateOption) {
#if defined(_WIN32)
    return Usage(kExportUsage, "--animate is not available in the Windows build: export PNG frames instead");
#else
    for (const char* alone : {"--format", "-o", "--output", "--name", "--layers"})
      if (a.Has(alone)) return Usage(kExportUsage, std::string(alone) + " does not go with --animate");
    animation = AnimationFormatFor(*animateOption);
    if (!animation) return Usage(kExportUsage, "--animate writes OUT.gif or OUT.webp");
    if (auto v = a.Value("--fps")) {
      auto n = ParseInt(*v, pictures::kAnimationMinFps, pictures::kAnimationMaxFps);
      if (!n)
        return Usage(kExportUsage, "--fps takes a number from " + std::to_string(pictures::kAnimationMinFps) + " to " +
                                       std::to_string(pictures::kAnimationMaxFps));
      fps = *n;
    }
#endif
  }
  const std::string format = a.Value("--format").value_or("bmp");
  if (format != "bmp" && format != "png") return Usage(kExportUsage, "--format takes bmp or png");
  const bool png = format == "png";
  const bool alpha = a.Has("--alpha");
  if (alpha && !png && !animation) return Usage(kExportUsage, "--alpha needs --format png (a BMP has no alpha)");
  int scheme = 0;
  if (auto v = a.Value("--scheme")) {
    auto n = ParseInt(*v, 0, 40);
    if (!n) return Usage(kExportUsage, "--scheme takes a number from 0 to 40");
    scheme = *n;
  }
  int first = 1, last = kViewerFrameLimit;
  const auto framesOption = a.Value("--frames");
  if (framesOption && !ParseFrames(*framesOption, first, last))
    return Usage(kExportUsage, "--frames takes A-B (1-based, A <= B) or one frame number");
  const bool layers = a.Has("--layers");
  std::string patternError;
  const auto nameOption = a.Value("--name");
  const auto pattern =
      ParseNamePattern(nameOption.value_or(layers ? kDefaultLayerNamePattern : kDefaultNamePattern), patternError);
  if (!pattern) return Usage(kExportUsage, patternError);
  if (pattern->usesLayer && !layers) return Usage(kExportUsage, "{layer} in --name needs --layers");
  if (!IsPlainFileName(pattern->text))
    return Usage(kExportUsage, "--name gives a file name inside the folder: no '/' and no '..'");

  const auto pathText = PathText(pathArg);
  if (!pathText) return RefuseName(pathArg);
  const tstring& path = *pathText;
  const auto kind = KindFor(pathArg, kindOption);
  if (!kind) {
    Refusal(ViewerRefusalText(OpenFailure::extension, path.c_str()));
    return kExitRefused;
  }
  if (layers && *kind != SpriteKind::eft) return Usage(kExportUsage, "--layers needs an eft container");

  NullUi ui;
  auto state = std::make_unique<ViewerState>();
  ViewerState& s = *state;  // no desktop blocks: buffers at the file's and the frame's size
  s.view.colouringIndex = scheme;
  s.view.maskOn = a.Has("--mask") ? 1 : 0;
  s.view.translucentOn = a.Has("--opaque") ? 0 : 1;
  if (!OpenForViewing(s, pathArg, path, *kind)) return kExitRefused;
  const int frames = s.file.frameCount;
  if (!framesOption) last = frames;
  if (last > frames) return Usage(kExportUsage, "the container has " + std::to_string(frames) + " frames");
  DrawMode mode;
  mode.kind = *kind;
  mode.maskOn = s.view.maskOn != 0;
  mode.translucentOn = s.view.translucentOn != 0;
  mode.greyScheme = SchemeColours(scheme);
  mode.zeroPadding = true;

#if !defined(_WIN32)
  if (animation) {
    const auto target = PathText(*animateOption);
    if (!target) return RefuseName(*animateOption);
    if (SameFile(path, *target, true)) {
      Error(*animateOption + " is the input " + pathArg + " itself; nothing written");
      return kExitRefused;
    }
    return ExportAnimation(s, ui, mode, first, last, alpha, *animation, fps, *animateOption, *target);
  }
#endif

  std::optional<std::string> dirOption = a.Value("-o");
  if (!dirOption) dirOption = a.Value("--output");
  if (dirOption && dirOption->empty()) return Usage(kExportUsage, "-o takes a folder");
  const std::string dir = dirOption ? *dirOption : DirName(pathArg);
  const std::string stem = StemOf(pathArg);
  const std::string extension = png ? ".png" : ".bmp";
  std::vector<Output> outputs;
  std::set<std::string> seen;
  for (int f = first - 1; f < last; ++f) {
    for (int layer = layers ? 0 : -1; layer < (layers ? kEftLayers : 0); ++layer) {
      const std::string name = ExpandName(*pattern, stem, f + 1, layer, extension);
      // Without -o the default keeps the path as given, as the viewer's name does.
      const std::string out = (!dirOption && pathArg.find_first_of(kPathSeparators) == std::string::npos) ? name
                              : std::string_view(kPathSeparators).find(dir.back()) != std::string_view::npos
                                  ? dir + name
                                  : dir + "/" + name;
      if (!seen.insert(out).second)
        return Usage(kExportUsage, "--name gives two pictures the same name " + name + " (add {frame} or {layer})");
      const auto target = PathText(out);
      if (!target) return RefuseName(out);
      // Checked before the first picture is written, so nothing is half done.
      if (SameFile(path, *target, false)) {
        Error(out + " is the input " + pathArg + " itself; nothing written");
        return kExitRefused;
      }
      outputs.push_back({f, layer, out, *target});
    }
  }
  if (dirOption) {
    std::error_code ec;
    std::filesystem::create_directories(FolderPath(*dirOption), ec);
    if (ec) {
      Error("cannot make the folder " + *dirOption + ": " + ec.message());
      return kExitRefused;
    }
  }

  const bool terminal = IsTerminal(stdout);
  Progress progress(terminal && outputs.size() > 1, outputs.size());
  const std::span<std::uint8_t> pixels = std::span(s.pane.canvas).subspan(kBmpHeaderBytes);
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
      if (!terminal) std::printf("%s\n", result->path.c_str());
      progress.Step(done);
    }
  };
  for (const Output& o : outputs) {
    if (failed) break;
    std::span<const std::uint8_t> frame = FrameBytes(s.file, o.frame);
    std::vector<std::uint8_t> single;
    if (o.layer >= 0) {
      single = pictures::SingleLayerFrame(frame, o.layer);
      frame = single;
      DrawFrame(pixels, s.geometry, frame, mode);
      currentFrame = -1;
    } else if (currentFrame != o.frame) {
      // F1 renders with phase 0 before it saves.
      s.view.currentFrame = o.frame;
      RenderFrame(s, ui, 0);
      currentFrame = o.frame;
    }
    WriteJob job;
    job.path = o.path;
    job.target = o.target;
    if (png) {
      pictures::PictureRows(pixels, s.geometry, frame, mode, alpha, job.bytes);
      job.encodePng = true;
      job.alpha = alpha;
      job.width = s.geometry.width;
      job.height = s.geometry.height;
    } else {
      const std::span<const std::uint8_t> file = CanvasFileBytes(s.pane);
      job.bytes.assign(file.begin(), file.end());
    }
    pool.Submit(std::move(job));
    collect(false);
  }
  collect(true);
  if (failed) {
    progress.Clear();
    if (!failed->pngError.empty())
      Error(failed->path + ": " + failed->pngError);
    else
      WriteFailed(failed->path, failed->written);
    return kExitRefused;
  }
  progress.Clear();
  if (terminal)
    std::printf("wrote %zu %s file%s to %s\n", done, png ? "PNG" : "BMP", done == 1 ? "" : "s", dir.c_str());
  return kExitOk;
}

}  // namespace vask::cli
