// vask info: what a container holds, checked exactly as the viewer opens it.
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/open.h"
#include "format/records.h"
#include "tools/vask/arguments.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"
#include "tools/vask/container_arg.h"
#include "tools/vask/json.h"
#include "tools/vask/messages.h"
#include "tools/vask/paths.h"

namespace vask::cli {

namespace {

constexpr const char* kInfoUsage = "vask info FILE [--kind spr|gra|eft] [--json]";

struct InfoRequest {
  ContainerArg input;
  bool json = false;
};

void PrintInfoHelp() {
  std::printf(
      "usage: %s\n\n"
      "Shows the kind, frame count, canvas size and length of a container, and each\n"
      "frame's byte range and length in words (eft: each layer's word count).\n"
      "The file is checked as Vaskview opens it; a refused file prints Vaskview's\n"
      "message on stderr and exits with 1.\n\n"
      "  --kind K   open as spr, gra or eft (default: from the file's extension)\n"
      "  --json     print JSON instead of text (a file name that is not UTF-8 also\n"
      "             gets \"fileHex\", its bytes in hex)\n\n"
      "Exit codes: 0 shown, 1 input refused, 2 usage.\n",
      kInfoUsage);
}

// The command line; an exit code when it ends the command there.
std::optional<int> ParseInfo(const std::vector<std::string>& argv, InfoRequest& o) {
  const Args a = Parse(argv, {"--kind"}, {"--json"});
  if (a.help) {
    PrintInfoHelp();
    return kExitOk;
  }
  if (!a.error.empty()) return Usage(kInfoUsage, a.error);
  if (const std::string problem = TakeOneContainer(a, o.input); !problem.empty()) return Usage(kInfoUsage, problem);
  o.json = a.Has("--json");
  return std::nullopt;
}

// One frame's line: its bytes, its words and, for eft, each layer's words as
// stored (the opening has walked them: they fill the frame exactly).
void PrintFrame(const ProbeResult& r, std::span<const std::uint8_t> bytes, SpriteKind kind, int i, bool json) {
  const std::uint32_t begin = r.index[i], end = r.index[i + 1];
  if (json) {
    std::printf("%s{\"frame\":%d,\"start\":%u,\"end\":%u,\"words\":%u", i ? "," : "", i + 1, begin, end,
                (end - begin) / 2);
  } else {
    std::printf("frame %3d: bytes %u-%u, %u words", i + 1, begin, end, (end - begin) / 2);
  }
  if (kind == SpriteKind::eft) {
    std::printf(json ? ",\"layers\":[" : ", layers");
    const EftLayers layers = CutEftLayers(bytes.subspan(begin, end - begin));
    for (int layer = 0; layer < layers.count; ++layer)
      std::printf("%s%u", json ? (layer ? "," : "") : " ", static_cast<unsigned>(layers.layer[layer].words));
    if (json) std::printf("]");
  }
  std::printf(json ? "}" : "\n");
}

void PrintInfo(const Container& c, const ProbeResult& r, std::span<const std::uint8_t> bytes, bool json) {
  const int n = r.header.frameCount;
  if (json) {
    std::printf("{%s,\"kind\":\"%s\",\"frames\":%d,\"width\":%d,\"height\":%d,\"length\":%u,\"frameList\":[",
                JsonNameMembers("file", c.arg).c_str(), KindName(c.kind), n, r.header.width, r.header.height, r.length);
  } else {
    std::printf("file:   %s\nkind:   %s\nframes: %d\ncanvas: %dx%d\nlength: %u bytes\n", Shown(c.arg).c_str(),
                KindName(c.kind), n, r.header.width, r.header.height, r.length);
  }
  for (int i = 0; i < n; ++i) PrintFrame(r, bytes, c.kind, i, json);
  if (json) std::printf("]}\n");
}

}  // namespace

int RunInfo(const std::vector<std::string>& argv) {
  InfoRequest o;
  if (const auto exit = ParseInfo(argv, o)) return *exit;
  const std::optional<Container> c = ResolveContainer(o.input, Voice::viewer);
  if (!c) return kExitRefused;
  std::vector<std::uint8_t> probe;
  const ProbeResult r = ProbeContainerFileSized(c->path.c_str(), c->kind, kViewerFrameLimit, probe);
  if (r.failure != OpenFailure::none) return RefuseContainer(*c, r.failure, r.errorCode, Voice::viewer);
  PrintInfo(*c, r, std::span<const std::uint8_t>(probe.data(), r.length), o.json);
  return kExitOk;
}

}  // namespace vask::cli
