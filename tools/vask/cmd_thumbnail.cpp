// vask thumbnail: frame 1 as a small RGBA PNG for file managers (the
// freedesktop thumbnailer runs it), transparent where no run draws.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/program.h"
#include "core/thumbnail.h"
#include "pictures/png.h"
#include "pictures/thumbnail.h"
#include "platform/files.h"
#include "tools/vask/arguments.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"
#include "tools/vask/container_arg.h"
#include "tools/vask/messages.h"
#include "tools/vask/paths.h"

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
      "%s"
      "Exit codes: 0 written, 1 input refused or the file could not be written, 2 usage.\n",
      kThumbnailUsage, pictures::kThumbnailMinSize, pictures::kThumbnailMaxSize, pictures::kThumbnailDefaultSize,
      kInPlaceWriteHelp);
}

struct ThumbnailRequest {
  ContainerArg input;
  std::string out;
  int size = pictures::kThumbnailDefaultSize;
};

// The command line; an exit code when it ends the command there.
std::optional<int> ParseThumbnail(const std::vector<std::string>& argv, ThumbnailRequest& o) {
  const Args a = Parse(argv, {"--size", "--kind"}, {});
  if (a.help) {
    PrintThumbnailHelp();
    return kExitOk;
  }
  if (!a.error.empty()) return Usage(kThumbnailUsage, a.error);
  if (a.positional.size() != 2)
    return Usage(kThumbnailUsage,
                 a.positional.size() < 2 ? "give the container and the PNG to write" : "one file at a time");
  o.input.arg = a.positional[0];
  o.out = a.positional[1];
  for (const auto& [name, what] : {std::pair{o.input.arg, "FILE"}, std::pair{o.out, "OUT.png"}})
    if (std::string problem = EmptyNameProblem(name, what); !problem.empty()) return Usage(kThumbnailUsage, problem);
  if (const std::string problem = TakeKindOption(a, o.input.kind); !problem.empty())
    return Usage(kThumbnailUsage, problem);
  if (!TakeNumber(a, "--size", pictures::kThumbnailMinSize, pictures::kThumbnailMaxSize, o.size))
    return Usage(kThumbnailUsage, "--size takes a number from " + std::to_string(pictures::kThumbnailMinSize) + " to " +
                                      std::to_string(pictures::kThumbnailMaxSize));
  return std::nullopt;
}

}  // namespace

int RunThumbnail(const std::vector<std::string>& argv) {
  ThumbnailRequest o;
  if (const auto exit = ParseThumbnail(argv, o)) return *exit;
  const std::optional<Container> input = ResolveContainer(o.input, Voice::viewer);
  if (!input) return kExitRefused;
  const auto target = PathText(o.out);
  if (!target) return RefuseName(o.out);
  // The viewer's opening: its checks and refusal texts.
  auto state = std::make_unique<ViewerState>();
  ViewerState& s = *state;
  if (!OpenForViewing(s, *input)) return kExitRefused;
  if (SameFile(input->path, *target, true)) return RefuseOverwritingInput(o.out, input->arg);
  // The picture Explorer's thumbnail handler shows too: the same code.
  const ContainerThumbnail t =
      DrawContainerThumbnail(input->kind, std::span(s.file.bytes).first(s.file.length), o.size);
  std::vector<std::uint8_t> png;
  if (const pictures::PngReport r = pictures::EncodePng(t.rgba, t.width, t.height, true, png); !r.Ok()) {
    Error(Shown(o.out) + ": " + pictures::PngFaultText(r));
    return kExitRefused;
  }
  const FileResult err = WriteFileAtomic(target->c_str(), png, WriteOptions{});
  if (!err.Ok()) {
    WriteFailed(o.out, err);
    return kExitRefused;
  }
  std::printf("%s\n", Shown(o.out).c_str());
  return kExitOk;
}

}  // namespace vask::cli
