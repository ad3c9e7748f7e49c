// vask thumbnail: frame 1 as a small RGBA PNG for file managers (the
// freedesktop thumbnailer runs it), transparent where no run draws.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/open.h"
#include "viewer/open.h"
#include "core/render.h"
#include "core/thumbnail.h"
#include "pictures/png.h"
#include "pictures/thumbnail.h"
#include "platform/files.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"

namespace vask::cli {

namespace {

constexpr const char* kThumbnailUsage = "vask thumbnail FILE OUT.png [--size N] [--kind K]";

void PrintThumbnailHelp() {
  std::printf(
      "usage: %s\n\n"
      "Writes frame 1 of a container as an RGBA PNG that fits in N x N pixels, the\n"
      "aspect ratio kept: the picture of `vask export --format png --alpha` for that\n"
      "frame (an eft's layers blended over transparency), transparent where no run\n"
      "draws. File managers run it through the installed vask.thumbnailer.\n\n"
      "  --size N   the square to fit, %d-%d pixels (default %d). A frame that fits\n"
      "             grows by the largest whole step that still fits, every pixel a\n"
      "             sharp block (a 48 x 40 frame at 128 becomes 96 x 80); a larger\n"
      "             one shrinks by area averaging, weighted by alpha, to a longer\n"
      "             side of exactly N\n"
      "  --kind K   open as spr, gra or eft (default: from the file's extension)\n\n"
      "A refused container writes nothing (and leaves an existing OUT as it was);\n"
      "an OUT that is FILE itself is refused.\n\n"
      "Exit codes: 0 written, 1 input refused or the file could not be written, 2 usage.\n",
      kThumbnailUsage, pictures::kThumbnailMinSize, pictures::kThumbnailMaxSize, pictures::kThumbnailDefaultSize);
}

}  // namespace

int RunThumbnail(const std::vector<std::string>& argv) {
  const Args a = Parse(argv, {"--size", "--kind"}, {});
  if (a.help) {
    PrintThumbnailHelp();
    return kExitOk;
  }
  if (!a.error.empty()) return Usage(kThumbnailUsage, a.error);
  if (a.positional.size() != 2)
    return Usage(kThumbnailUsage,
                 a.positional.size() < 2 ? "give the container and the PNG to write" : "one file at a time");
  const std::string& pathArg = a.positional[0];
  const std::string& outArg = a.positional[1];
  const auto kindOption = a.Value("--kind");
  if (kindOption && !KindFor("", kindOption)) return Usage(kThumbnailUsage, "unknown kind " + *kindOption);
  int size = pictures::kThumbnailDefaultSize;
  if (auto v = a.Value("--size")) {
    auto n = ParseInt(*v, pictures::kThumbnailMinSize, pictures::kThumbnailMaxSize);
    if (!n)
      return Usage(kThumbnailUsage, "--size takes a number from " + std::to_string(pictures::kThumbnailMinSize) +
                                        " to " + std::to_string(pictures::kThumbnailMaxSize));
    size = *n;
  }
  const auto pathText = PathText(pathArg);
  if (!pathText) return RefuseName(pathArg);
  const tstring& path = *pathText;
  const auto outText = PathText(outArg);
  if (!outText) return RefuseName(outArg);
  const auto kind = KindFor(pathArg, kindOption);
  if (!kind) {
    Refusal(ViewerRefusalText(OpenFailure::extension, path.c_str()));
    return kExitRefused;
  }

  // The viewer's opening: its checks and refusal texts.
  auto state = std::make_unique<ViewerState>();
  ViewerState& s = *state;
  if (!OpenForViewing(s, pathArg, path, *kind)) return kExitRefused;
  if (SameFile(path, *outText, true)) {
    Error(outArg + " is the input " + pathArg + " itself; nothing written");
    return kExitRefused;
  }
  // The picture Explorer's thumbnail handler shows too: the same code.
  const ContainerThumbnail t = DrawContainerThumbnail(*kind, std::span(s.file.bytes).first(s.file.length), size);
  std::vector<std::uint8_t> png;
  if (const pictures::PngReport r = pictures::EncodePng(t.rgba, t.width, t.height, true, png); !r.Ok()) {
    Error(outArg + ": " + pictures::PngFaultText(r));
    return kExitRefused;
  }
  const FileResult err = WriteFileAtomic(outText->c_str(), png, WriteOptions{});
  if (!err.Ok()) {
    WriteFailed(outArg, err);
    return kExitRefused;
  }
  std::printf("%s\n", outArg.c_str());
  return kExitOk;
}

}  // namespace vask::cli
