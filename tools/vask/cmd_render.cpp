// vask render: one frame written exactly as the viewer's F1 (or the editor's
// left pane) would write it.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/frame_read.h"
#include "core/open.h"
#include "core/render.h"
#include "format/render.h"
#include "platform/files.h"
#include "platform/page_block.h"
#include "tools/vask/arguments.h"
#include "tools/vask/batch.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"
#include "tools/vask/container_arg.h"
#include "tools/vask/messages.h"
#include "tools/vask/paths.h"
#include "tools/vask/schemes.h"
#include "tools/vask/stdio.h"

namespace vask::cli {

namespace {

// The viewer's default name (abc_01.bmp beside abc.gra) from the whole path:
// the programs' 259-unit path field would cut a long one short, and the name
// would land in a parent folder. Only the file name goes through that rule;
// either separator ends the folders, as in the Open dialog's positions.
tstring DefaultBmpNameFor(const tstring& path, int frameIndex) {
  const std::size_t slash = path.find_last_of(TX("/\\"));
  const std::size_t nameAt = slash == tstring::npos ? 0 : slash + 1;
  const tstring name = path.substr(nameAt);
  const std::size_t dot = name.find_last_of('.');
  const int extension = dot != tstring::npos ? static_cast<int>(dot + 1) : 0;
  std::vector<tchar> buf(name.size() + 32, 0);
  MakeDefaultBmpName(buf.data(), buf.size(), name.c_str(), extension, frameIndex);
  return path.substr(0, nameAt) + tstring(buf.data());
}

constexpr const char* kRenderUsage =
    "vask render FILE... [--kind K] [--frame N] [--scheme S] [--phase 0|1] [--mask] [--opaque] [--editor] "
    "[-o OUT.bmp|-] [-r] [-j N]";

struct RenderRequest {
  BatchRequest batch;
  std::optional<std::string> kind;
  int frame = 1;  // 1-based
  int scheme = 0;
  int phase = 0;
  bool mask = false;
  bool opaque = false;
  bool editor = false;  // Vaskmend's left pane instead of Vaskview's F1
  std::optional<std::string> out;
};

void PrintRenderHelp() {
  std::printf(
      "usage: %s\n\n"
      "Writes one frame as a 24-bit BMP, byte for byte what Vaskview's F1 saves for\n"
      "the same frame and display switches.\n\n"
      "  --kind K      open as spr, gra or eft (default: from the file's extension)\n"
      "  --frame N     frame number, 1-based (default 1)\n"
      "  --scheme S    colouring scheme of gra frames, 0-40 or its name (default 0,\n"
      "                none; vask schemes lists them with the viewer's numbers)\n"
      "  --phase P     blink background: 0 dark grey (default), 1 mid grey\n"
      "  --mask        the mask display: opaque pixels white (eft: layer colours) on black\n"
      "  --opaque      eft layers drawn without translucency\n"
      "  --editor      the bytes of Vaskmend's left pane (padding keeps the background;\n"
      "                spr and gra only, at most 49 frames)\n"
      "  -o OUT.bmp    where to write (default: the viewer's default name beside the\n"
      "                container, e.g. abc_01.bmp, made from the whole path; a link\n"
      "                under that name is replaced, OUT is followed through a link);\n"
      "                - writes the BMP to standard output (not to a terminal).\n"
      "                With one container only\n"
      "%s\n"
      "Of several containers each frame goes beside its container, in the order\n"
      "given, one refused does not stop the others, and a summary line on stderr\n"
      "ends the run. Two containers that would write one file are refused before\n"
      "anything is written (exit 2). An output that is FILE itself (the same file\n"
      "under any name) is refused.\n\n"
      "%s"
      "Exit codes: 0 written, 1 input refused or the file could not be written, 2 usage.\n",
      kRenderUsage, kBatchOptionsHelp, kInPlaceWriteHelp);
}

// The command line; an exit code when it ends the command there.
std::optional<int> ParseRender(const std::vector<std::string>& argv, RenderRequest& o) {
  const Args a = Parse(argv, {"--kind", "--frame", "--scheme", "--phase", "-o", "--output", kJobsOption},
                       {"--mask", "--opaque", "--editor", kRecursiveOption, kRecursiveShort});
  if (a.help) {
    PrintRenderHelp();
    return kExitOk;
  }
  if (!a.error.empty()) return Usage(kRenderUsage, a.error);
  if (const std::string problem = TakeContainers(a, false, o.batch, o.kind); !problem.empty())
    return Usage(kRenderUsage, problem);
  if (!TakeNumber(a, "--frame", 1, kViewerFrameLimit, o.frame))
    return Usage(kRenderUsage, "--frame takes a number from 1 to 124");
  if (const std::string problem = TakeSchemeOption(a, o.scheme); !problem.empty()) return Usage(kRenderUsage, problem);
  if (!TakeNumber(a, "--phase", 0, 1, o.phase)) return Usage(kRenderUsage, "--phase takes 0 or 1");
  o.mask = a.Has("--mask");
  o.opaque = a.Has("--opaque");
  o.editor = a.Has("--editor");
  o.out = OutputOption(a);
  if (o.out && o.out->empty()) return Usage(kRenderUsage, EmptyNameProblem(*o.out, "-o"));
  if (o.out && o.batch.Many())
    return Usage(kRenderUsage, "-o names the file of one container; without it each goes beside its container");
  return std::nullopt;
}

// What is read and written: the container, and the file the frame goes to.
struct RenderPlan {
  std::string arg;  // the container as given
  Container input;
  Voice voice = Voice::viewer;
  std::optional<tstring> out;  // -o in the build's text
  ContainerFrameReader reader;
  ProbeResult head;
  tstring target;
  WriteOptions write;
};

// The container's name and kind, -o, the header and frame table checked as
// the imitated program opens them, and the target, which may not be the
// container itself. An exit code when the command ends there.
std::optional<int> PlanRender(const RenderRequest& o, RenderPlan& p) {
  p.voice = o.editor ? Voice::editor : Voice::viewer;
  const auto input = ResolveContainer(ContainerArg{p.arg, o.kind}, p.voice);
  if (!input) return kExitRefused;
  p.input = *input;
  if (o.editor && p.input.kind == SpriteKind::eft) {
    FileProblem(p.arg, "an eft container: Vaskmend (--editor) opens spr and gra containers only");
    return kExitRefused;
  }
  if (o.out && IsStandardStream(*o.out)) {
    if (!BinaryOutputAllowed()) return kExitRefused;
  } else if (o.out) {
    p.out = PathText(*o.out);
    if (!p.out) return RefuseName(*o.out);
  }
  const int frameLimit = o.editor ? kEditorFrameLimit : kViewerFrameLimit;
  p.head = OpenFrameReader(p.input.path.c_str(), p.input.kind, frameLimit, p.reader);
  if (p.head.failure != OpenFailure::none) return RefuseContainer(p.input, p.head.failure, p.head.errorCode, p.voice);
  const int frames = p.head.header.frameCount;
  if (o.frame > frames) return Usage(kRenderUsage, "the container has " + std::to_string(frames) + " frames");
  if (o.out && IsStandardStream(*o.out)) return std::nullopt;
  p.target = p.out ? *p.out : DefaultBmpNameFor(p.input.path, o.frame - 1);
  // A name of our making is replaced as a folder entry; a name the user
  // gave is followed where a link sends it.
  p.write.replaceLink = !p.out;
  if (SameFile(p.input.path, p.target, !p.write.replaceLink))
    return RefuseOverwritingInput(NativeText(p.target), p.input.arg);
  return std::nullopt;
}

// Only what the frame needs: the one frame's bytes and a canvas of the
// frame's size drawn the way the imitated program draws it, none of it
// cleared first.
int RunRenderPlan(const RenderRequest& o, RenderPlan& p) {
  PageBlock frameBuffer;
  std::span<const std::uint8_t> frameBytes;
  FileError readError = FileError::none;
  if (!ReadFrameBytes(p.reader, o.frame - 1, frameBuffer, frameBytes, &readError))
    return RefuseContainer(p.input, OpenFailure::readFailed, FileError::none, p.voice);
  p.reader.file.Close();
  ViewState view;
  view.colouringIndex = o.scheme;
  view.maskOn = o.mask ? 1 : 0;
  view.translucentOn = o.opaque ? 0 : 1;
  const CanvasGeometry geometry = MakeCanvasGeometry(p.head.header.width, p.head.header.height);
  PageBlock canvas = MakeBmpBlock(geometry);
  if (canvas.empty()) {
    FileProblem(p.input.arg, "out of memory for the canvas");
    return kExitRefused;
  }
  const SpriteKind kind = p.input.kind;
  DrawFrame(canvas.Bytes().subspan(kBmpHeaderBytes), geometry, frameBytes,
            o.editor ? EditorDrawMode(kind, view, o.phase) : ViewerDrawMode(kind, view, o.phase));
  if (o.out && IsStandardStream(*o.out)) {
    WriteStandardOutput(canvas.Bytes());
    return kExitOk;
  }
  const FileResult err = WriteFileAtomic(p.target.c_str(), canvas.Bytes(), p.write);
  if (!err.Ok()) {
    WriteFailed(NativeText(p.target), err);
    return kExitRefused;
  }
  Out(Shown(NativeText(p.target)) + "\n");
  return kExitOk;
}

// The name each container's frame would get, claimed before any is
// written: two that would write one file end the command there.
std::optional<int> ClaimRenderNames(const RenderRequest& o, const std::vector<BatchItem>& items) {
  if (o.out || items.size() < 2) return std::nullopt;
  OutputNames names;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto path = PathText(items[i].arg);
    if (!path) continue;  // refused when its turn comes
    const std::string target = NativeText(DefaultBmpNameFor(*path, o.frame - 1));
    if (const auto other = names.Claim(target, i))
      return RefuseNameClash(kRenderUsage, target, items[*other].arg, items[i].arg, "");
  }
  return std::nullopt;
}

}  // namespace

int RunRender(const std::vector<std::string>& argv) {
  RenderRequest o;
  if (const auto exit = ParseRender(argv, o)) return *exit;
  int worst = kExitOk;
  const std::vector<BatchItem> items = ListContainers(o.batch, worst);
  if (const auto exit = ClaimRenderNames(o, items)) return *exit;
  BatchRun run;
  run.jobs = o.batch.jobs;
  run.label = [&](std::size_t i) { return items[i].arg; };
  run.after = SameFileOrder(items);
  const BatchOutcome done = RunBatch(items.size(), run, [&](std::size_t i) {
    RenderPlan p;
    p.arg = items[i].arg;
    if (const auto exit = PlanRender(o, p)) return *exit;
    return RunRenderPlan(o, p);
  });
  if (o.batch.Many()) PrintBatchSummary(items.size(), done);
  return std::max(worst, done.worst);
}

}  // namespace vask::cli
