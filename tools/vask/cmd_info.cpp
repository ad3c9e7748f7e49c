// vask info: what a container holds, checked exactly as the viewer opens it.
#include <cstdio>
#include <string>

#include "core/open.h"
#include "viewer/open.h"
#include "format/bytes.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"

namespace vask::cli {

namespace {

constexpr const char* kInfoUsage = "vask info FILE [--kind spr|gra|eft] [--json]";

}  // namespace

int RunInfo(const std::vector<std::string>& argv) {
  const Args a = Parse(argv, {"--kind"}, {"--json"});
  if (a.help) {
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
    return kExitOk;
  }
  if (!a.error.empty()) return Usage(kInfoUsage, a.error);
  if (a.positional.size() != 1) return Usage(kInfoUsage, a.positional.empty() ? "no file given" : "one file at a time");
  const std::string& pathArg = a.positional[0];
  const auto kindOption = a.Value("--kind");
  if (kindOption && !KindFor("", kindOption)) return Usage(kInfoUsage, "unknown kind " + *kindOption);
  const auto pathText = PathText(pathArg);
  if (!pathText) return RefuseName(pathArg);
  const tstring& path = *pathText;
  const auto kind = KindFor(pathArg, kindOption);
  if (!kind) {
    Refusal(ViewerRefusalText(OpenFailure::extension, path.c_str()));
    return kExitRefused;
  }
  std::vector<std::uint8_t> probe;
  const ProbeResult r = ProbeContainerFileSized(path.c_str(), *kind, kViewerFrameLimit, probe);
  if (r.failure != OpenFailure::none) {
    if (RefusedAsName(pathArg, r.errorCode)) return kExitRefused;
    Refusal(ViewerRefusalText(r.failure, path.c_str()));
    return kExitRefused;
  }
  const std::span<const std::uint8_t> bytes(probe.data(), r.length);
  const bool json = a.Has("--json");
  const int n = r.header.frameCount;
  if (json) {
    std::printf("{%s,\"kind\":\"%s\",\"frames\":%d,\"width\":%d,\"height\":%d,\"length\":%u,\"frameList\":[",
                JsonNameMembers("file", pathArg).c_str(), KindName(*kind), n, r.header.width, r.header.height,
                r.length);
  } else {
    std::printf("file:   %s\nkind:   %s\nframes: %d\ncanvas: %dx%d\nlength: %u bytes\n", pathArg.c_str(),
                KindName(*kind), n, r.header.width, r.header.height, r.length);
  }
  for (int i = 0; i < n; ++i) {
    const std::uint32_t begin = r.index[i], end = r.index[i + 1];
    if (json) {
      std::printf("%s{\"frame\":%d,\"start\":%u,\"end\":%u,\"words\":%u", i ? "," : "", i + 1, begin, end,
                  (end - begin) / 2);
    } else {
      std::printf("frame %3d: bytes %u-%u, %u words", i + 1, begin, end, (end - begin) / 2);
    }
    if (*kind == SpriteKind::eft) {
      std::printf(json ? ",\"layers\":[" : ", layers");
      std::uint64_t p = begin;
      for (int layer = 0; layer < kEftLayers; ++layer) {
        const std::uint32_t words = ReadU32(bytes, p).value_or(0);
        std::printf("%s%u", json ? (layer ? "," : "") : " ", words);
        p += 4 + 2 * static_cast<std::uint64_t>(words);
      }
      if (json) std::printf("]");
    }
    std::printf(json ? "}" : "\n");
  }
  if (json) std::printf("]}\n");
  return kExitOk;
}

}  // namespace vask::cli
