// vask thumbnail: frame 1 as a small RGBA PNG for file managers (the
// freedesktop thumbnailer runs it), transparent where no run draws.
#include <algorithm>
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
#include "tools/vask/batch.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"
#include "tools/vask/container_arg.h"
#include "tools/vask/messages.h"
#include "tools/vask/naming.h"
#include "tools/vask/paths.h"
#include "tools/vask/stdio.h"

namespace vask::cli {

namespace {

constexpr const char* kThumbnailUsage =
    "vask thumbnail FILE OUT.png|- [--size N] [--kind K]\n"
    "       vask thumbnail FILE... -o DIR [--name PATTERN] [--size N] [--kind K] [-r] [-j N]";

void PrintThumbnailHelp() {
  // The arguments follow the placeholders in order: the usage text, the smallest, largest and
  // default size, then the two shared help blocks. A line moved in the text means moving its
  // argument too.
  std::printf(
      "usage: %s\n\n"
      "Writes frame 1 of a container as an RGBA PNG that fits in N x N pixels, the\n"
      "aspect ratio kept: the picture of `vask export --format png --alpha` for that\n"
      "frame (an eft's layers blended over transparency), transparent where no run\n"
      "draws. File managers run it through the installed vask.thumbnailer.\n"
      "OUT - writes the PNG to standard output (not to a terminal).\n\n"
      "  --size N         the square to fit, %d-%d pixels (default %d). A frame that\n"
      "                   fits grows by the largest whole step that still fits,\n"
      "                   every pixel a sharp block (a 48 x 40 frame at 128 becomes\n"
      "                   96 x 80); a larger one shrinks by area averaging, weighted\n"
      "                   by alpha, to a longer side of exactly N\n"
      "  --kind K         open as spr, gra or eft (default: from the file's extension)\n"
      "  -o DIR           the thumbnails of any number of containers into DIR (made\n"
      "                   if missing), one PNG each\n"
      "  --name PATTERN   with -o: their names, from {name} (the container's name\n"
      "                   without extension) and {dir}/ (its folder below a folder\n"
      "                   given with -r); default {name}, .png added\n"
      "%s\n"
      "A refused container writes nothing (and leaves an existing OUT as it was);\n"
      "an OUT that is FILE itself is refused. Of several containers, one refused\n"
      "does not stop the others, two that would write one file are refused before\n"
      "anything is written (exit 2), and a summary line on stderr ends the run.\n\n"
      "%s"
      "Exit codes: 0 written, 1 input refused or the file could not be written, 2 usage.\n",
      kThumbnailUsage, pictures::kThumbnailMinSize, pictures::kThumbnailMaxSize, pictures::kThumbnailDefaultSize,
      kBatchOptionsHelp, kInPlaceWriteHelp);
}

// Holds one of two forms of the command. When `dir` is set, `out` stays empty and names come from
// `pattern`; when it is not, `out` is the single target and `pattern` keeps its default {name}
// unused.
struct ThumbnailRequest {
  BatchRequest batch;
  std::optional<std::string> kind;
  std::string out;                 // FILE OUT: the PNG, or "-"
  std::optional<std::string> dir;  // -o DIR: the folder of many
  NamePattern pattern;
  int size = pictures::kThumbnailDefaultSize;
};

// FILE OUT, or FILE... -o DIR with --name: "" or the usage problem.
std::string TakeThumbnailTargets(Args a, ThumbnailRequest& o) {
  // The arguments are taken by value because the FILE OUT form removes OUT from the positionals
  // below, while the caller's copy stays whole.
  o.dir = OutputOption(a);
  if (!o.dir) {
    // Without -o DIR there is one fixed target, so options that only make sense for many outputs
    // are refused instead of being ignored.
    for (const char* many : {"--name", kRecursiveOption, kRecursiveShort})
      if (a.Has(many)) return std::string(many) + " goes with -o DIR";
    if (a.positional.size() != 2)
      return a.positional.size() < 2 ? "give the container and the PNG to write" : "many containers go with -o DIR";
    o.out = a.positional[1];
    if (std::string problem = EmptyNameProblem(o.out, "OUT.png"); !problem.empty()) return problem;
    // OUT must go before TakeContainers runs, or it would be taken for a second container. For
    // `abc.gra t.png` only abc.gra is left.
    a.positional.pop_back();
  } else if (o.dir->empty()) {
    return "-o takes a folder";
  }
  std::string problem;
  const auto pattern = ParseNamePattern(a.Value("--name").value_or("{name}"), problem);
  if (!pattern) return problem;
  // Only frame 1 is drawn, as one picture, so a frame or layer field could not tell two outputs
  // apart.
  if (pattern->usesFrame || pattern->usesLayer) return "a thumbnail's --name takes {name} and {dir}/ only";
  if (!IsPlainFileName(pattern->text)) return "--name gives a file name inside the folder: no '/' and no '..'";
  o.pattern = *pattern;
  return TakeContainers(a, false, o.batch, o.kind);
}

// The command line; an exit code when it ends the command there.
std::optional<int> ParseThumbnail(const std::vector<std::string>& argv, ThumbnailRequest& o) {
  const Args a =
      Parse(argv, {"--size", "--kind", "-o", "--output", "--name", kJobsOption}, {kRecursiveOption, kRecursiveShort});
  // Help is answered before the parse error is looked at, so --help works beside a mistaken
  // option.
  if (a.help) {
    PrintThumbnailHelp();
    return kExitOk;
  }
  if (!a.error.empty()) return Usage(kThumbnailUsage, a.error);
  if (std::string problem = TakeThumbnailTargets(a, o); !problem.empty()) return Usage(kThumbnailUsage, problem);
  if (!TakeNumber(a, "--size", pictures::kThumbnailMinSize, pictures::kThumbnailMaxSize, o.size))
    return Usage(kThumbnailUsage, "--size takes a number from " + std::to_string(pictures::kThumbnailMinSize) + " to " +
                                      std::to_string(pictures::kThumbnailMaxSize));
  return std::nullopt;
}

// Where an item's thumbnail goes.
std::string TargetOf(const ThumbnailRequest& o, const BatchItem& item) {
  // In the FILE OUT form there is one container at most, so every item can share `out`. Otherwise
  // the name is built below the folder: with `-o t` and the default pattern, abc.gra becomes
  // abc.png in t.
  if (!o.dir) return o.out;
  return Joined(*o.dir, ExpandName(o.pattern, StemOf(item.arg), 1, -1, ".png", item.dir));
}

// Frame 1 of one container as its thumbnail, written to `out`.
int ThumbnailOne(const ThumbnailRequest& o, const BatchItem& item, const std::string& out) {
  // The picture is drawn and encoded in memory before any folder or file is touched, so each
  // refusal up to that point leaves an existing target as it was. ResolveContainer and
  // OpenForViewing print their own refusals, which is why their failures only return the exit
  // code.
  const std::optional<Container> input = ResolveContainer(ContainerArg{item.arg, o.kind}, Voice::viewer);
  if (!input) return kExitRefused;
  const bool toStdout = IsStandardStream(out);
  if (toStdout && !BinaryOutputAllowed()) return kExitRefused;
  // For standard output the "-" only fills the optional so that the check below passes; it is not
  // used as a path, since both the same-file check and the file write are left out in that case.
  const auto target = toStdout ? std::optional<tstring>(TX("-")) : PathText(out);
  if (!target) return RefuseName(out);
  // The viewer's opening: its checks and refusal texts.
  auto state = std::make_unique<ViewerState>();
  ViewerState& s = *state;
  if (!OpenForViewing(s, *input)) return kExitRefused;
  // This has to come before the write, which would otherwise put the picture in place of the
  // container it was drawn from.
  if (!toStdout && SameFile(input->path, *target, true)) return RefuseOverwritingInput(out, input->arg);
  // The picture Explorer's thumbnail handler shows too: the same code.
  const ContainerThumbnail t =
      DrawContainerThumbnail(input->kind, std::span(s.file.bytes).first(s.file.length), o.size);
  std::vector<std::uint8_t> png;
  if (const pictures::PngReport r = pictures::EncodePng(t.rgba, t.width, t.height, true, png); !r.Ok()) {
    FileProblem(out, pictures::PngFaultText(r));
    return kExitRefused;
  }
  if (toStdout) {
    WriteStandardOutput(png);
    return kExitOk;
  }
  // Folders are made only for -o DIR, and only once a finished PNG is at hand, so a refused
  // container leaves no empty folder behind. DirName(out) also covers the subfolder that {dir}/
  // adds. In the FILE OUT form the cause stays empty and nothing is made.
  if (const std::string cause = o.dir ? MakeFolders(DirName(out)) : std::string(); !cause.empty()) {
    FileProblem(DirName(out), "the folder cannot be made: " + cause);
    return kExitRefused;
  }
  return WriteNamedFile(out, *target, png) ? kExitOk : kExitRefused;
}

}  // namespace

// Works in two passes: the first names every target and stops the command at a clash, the second
// opens, draws and writes. A clash therefore ends the run with no output made.
int RunThumbnail(const std::vector<std::string>& argv) {
  ThumbnailRequest o;
  if (const auto exit = ParseThumbnail(argv, o)) return *exit;
  // ListContainers may raise this while it gathers the items, so a problem found there still
  // counts in the exit code when every listed container succeeds.
  int worst = kExitOk;
  const std::vector<BatchItem> items = ListContainers(o.batch, worst);
  std::vector<std::string> targets;
  OutputNames names;
  for (std::size_t i = 0; i < items.size(); ++i) {
    targets.push_back(TargetOf(o, items[i]));
    // Claim gives back the index of the item that already holds the name. With `-o t`, a/x.gra and
    // b/x.gra both ask for x.png in t: the second claim returns 0, and the message names both
    // containers.
    if (const auto other = names.Claim(targets[i], i))
      return RefuseNameClash(kThumbnailUsage, targets[i], items[*other].arg, items[i].arg, "add {dir}/ to --name");
  }
  BatchRun run;
  run.jobs = o.batch.jobs;
  run.label = [&](std::size_t i) { return items[i].arg; };
  run.after = SameFileOrder(items);
  // The callbacks hold references to the request, the items and the targets, so these must outlive
  // the run and stay unchanged during it. The index ties items[i] to targets[i], which is why the
  // first loop adds one target per item and skips none.
  const BatchOutcome done =
      RunBatch(items.size(), run, [&](std::size_t i) { return ThumbnailOne(o, items[i], targets[i]); });
  if (o.batch.Many()) PrintBatchSummary(items.size(), done);
  // Taking the larger code works because the exit codes grow with severity: 0 written, 1 refused,
  // 2 usage.
  return std::max(worst, done.worst);
}

}  // namespace vask::cli
