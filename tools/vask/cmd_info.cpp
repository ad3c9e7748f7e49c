// vask info: what a container holds, checked exactly as the viewer opens it.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/open.h"
#include "format/records.h"
#include "tools/vask/arguments.h"
#include "tools/vask/batch.h"
#include "tools/vask/causes.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"
#include "tools/vask/container_arg.h"
#include "tools/vask/json.h"
#include "tools/vask/messages.h"
#include "tools/vask/paths.h"

namespace vask::cli {

namespace {

// Prints the kind, frame table and canvas size of one or several containers, as text or JSON.
// RunInfo parses the command line, has the batch code list the containers, and runs InfoOne for
// each; InfoOne resolves and probes the container and passes an accepted one to PrintInfo, which
// calls PrintFrame per frame. JSON is written piece by piece, so the brackets and commas of these
// functions must match up across them. The exit code is the worst of listing and running.
constexpr const char* kInfoUsage = "vask info FILE... [--kind spr|gra|eft] [--json] [-r] [-j N]";

struct InfoRequest {
  BatchRequest batch;
  std::optional<std::string> kind;
  bool json = false;
};

void PrintInfoHelp() {
  std::printf(
      "usage: %s\n\n"
      "Shows the kind, frame count, canvas size and length of a container, and each\n"
      "frame's byte range and length in words (eft: each layer's word count).\n"
      "The file is checked as Vaskview opens it; a refused file prints why, then\n"
      "Vaskview's message, on stderr. Of several containers each is shown in the\n"
      "order given (a blank line between them), one refused does not stop the\n"
      "others, and a summary line on stderr ends the run. FILE - reads a container\n"
      "from standard input (with --kind).\n\n"
      "  --kind K         open as spr, gra or eft (default: from the file's extension)\n"
      "  --json           print JSON instead of text (a file name that is not UTF-8\n"
      "                   also gets \"fileHex\", its bytes in hex). Of several\n"
      "                   containers, one document {\"files\":[...]}, a refused one\n"
      "                   as {\"file\":...,\"error\":CAUSE}\n"
      "%s\n"
      "Exit codes: 0 shown, 1 input refused (any of them), 2 usage.\n",
      kInfoUsage, kBatchOptionsHelp);
}

// The command line; an exit code when it ends the command there.
std::optional<int> ParseInfo(const std::vector<std::string>& argv, InfoRequest& o) {
  // Help is tested before the parse error, so it wins when both are set.
  const Args a = Parse(argv, {"--kind", kJobsOption}, {"--json", kRecursiveOption, kRecursiveShort});
  if (a.help) {
    PrintInfoHelp();
    return kExitOk;
  }
  if (!a.error.empty()) return Usage(kInfoUsage, a.error);
  if (const std::string problem = TakeContainers(a, true, o.batch, o.kind); !problem.empty())
    return Usage(kInfoUsage, problem);
  o.json = a.Has("--json");
  return std::nullopt;
}

// One frame's line: its bytes, its words and, for eft, each layer's words as
// stored (the opening has walked them: they fill the frame exactly).
void PrintFrame(const ProbeResult& r, std::span<const std::uint8_t> bytes, SpriteKind kind, int i, bool json) {
  // The index holds one entry more than there are frames, so the last frame also has an end. The
  // end is exclusive: entries 100 and 140 print as bytes 100-140 and 20 words, a word being two
  // bytes.
  const std::uint32_t begin = r.index[i], end = r.index[i + 1];
  if (json) {
    Outf("%s{\"frame\":%d,\"start\":%u,\"end\":%u,\"words\":%u", i ? "," : "", i + 1, begin, end, (end - begin) / 2);
  } else {
    Outf("frame %3d: bytes %u-%u, %u words", i + 1, begin, end, (end - begin) / 2);
  }
  if (kind == SpriteKind::eft) {
    // Layers of 12 and 8 words come out as ,"layers":[12,8] in JSON and as ", layers 12 8" in
    // text.
    Out(json ? ",\"layers\":[" : ", layers");
    const EftLayers layers = CutEftLayers(bytes.subspan(begin, end - begin));
    for (int layer = 0; layer < layers.count; ++layer)
      Outf("%s%u", json ? (layer ? "," : "") : " ", static_cast<unsigned>(layers.layer[layer].words));
    if (json) Out("]");
  }
  Out(json ? "}" : "\n");
}

// The JSON object opened here stays open while the frames are printed and is closed after the
// loop.
void PrintInfo(const Container& c, const ProbeResult& r, std::span<const std::uint8_t> bytes, bool json) {
  const int n = r.header.frameCount;
  if (json) {
    Outf("{%s,\"kind\":\"%s\",\"frames\":%d,\"width\":%d,\"height\":%d,\"length\":%u,\"frameList\":[",
         JsonNameMembers("file", c.arg).c_str(), KindName(c.kind), n, r.header.width, r.header.height, r.length);
  } else {
    Outf("file:   %s\nkind:   %s\nframes: %d\ncanvas: %dx%d\nlength: %u bytes\n", Shown(c.arg).c_str(),
         KindName(c.kind), n, r.header.width, r.header.height, r.length);
  }
  for (int i = 0; i < n; ++i) PrintFrame(r, bytes, c.kind, i, json);
  if (json) Out("]}\n");
}

}  // namespace

namespace {

// One container's lines; a refused one says why on stderr, and in a JSON
// `list` as an object too.
int InfoOne(const InfoRequest& o, const std::string& arg, bool list) {
  // Clears what an earlier container left behind, so that FirstProblem below gives this
  // container's cause.
  ForgetProblems();
  const std::optional<Container> c = ResolveContainer(ContainerArg{arg, o.kind}, Voice::viewer);
  std::vector<std::uint8_t> bytes;
  std::string why;
  // Without a resolved container the failure set here only fills r; the code below then returns
  // kExitRefused without reporting it again.
  const ProbeResult r = c ? ProbeContainerArg(*c, kViewerFrameLimit, bytes, why) : ProbeFailure(OpenFailure::extension);
  if (c && r.failure == OpenFailure::none) {
    PrintInfo(*c, r, std::span<const std::uint8_t>(bytes.data(), r.length), o.json);
    return kExitOk;
  }
  const int code = c ? RefuseContainer(*c, r.failure, r.errorCode, Voice::viewer, why) : kExitRefused;
  // A single refused container puts no object on stdout; in a list the object keeps its place
  // between the separators.
  if (list && o.json)
    Outf("{%s,\"error\":%s}", JsonNameMembers("file", arg).c_str(), JsonString(FirstProblem()).c_str());
  return code;
}

}  // namespace

int RunInfo(const std::vector<std::string>& argv) {
  InfoRequest o;
  if (const auto exit = ParseInfo(argv, o)) return *exit;
  // ListContainers can already raise this, so it is merged with the run's result at the end.
  int worst = kExitOk;
  const std::vector<BatchItem> items = ListContainers(o.batch, worst);
  const bool list = o.batch.Many();
  if (list && o.json) Out("{\"files\":[");
  BatchRun run;
  run.jobs = o.batch.jobs;
  // The label and the work both index items by reference, so the list must stay unchanged until
  // RunBatch returns.
  run.label = [&](std::size_t i) { return ContainerLabel(items[i].arg); };
  run.after = SameFileOrder(items);
  // Text output already ends in a newline, so one more gives the blank line between containers.
  run.separator = std::string(o.json ? "," : "\n");
  const BatchOutcome done = RunBatch(items.size(), run, [&](std::size_t i) { return InfoOne(o, items[i].arg, list); });
  if (list && o.json) Out("]}\n");
  if (list) PrintBatchSummary(items.size(), done);
  return std::max(worst, done.worst);
}

}  // namespace vask::cli
