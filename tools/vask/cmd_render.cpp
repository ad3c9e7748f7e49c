// vask render: one frame written exactly as the viewer's F1 (or the editor's
// left pane) would write it.
#include <cstdio>
#include <memory>
#include <string>

#include "core/export.h"
#include "core/open.h"
#include "core/render.h"
#include "platform/files.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"

namespace vask::cli {

namespace {
constexpr const char* kRenderUsage =
    "vask render FILE [--kind K] [--frame N] [--scheme S] [--phase 0|1] [--mask] [--opaque] [--editor] [-o OUT.bmp]";
}

int RunRender(const std::vector<std::string>& argv) {
  const Args a = Parse(argv, {"--kind", "--frame", "--scheme", "--phase", "-o", "--output"},
                       {"--mask", "--opaque", "--editor"});
  if (a.help) {
    std::printf(
        "usage: %s\n\n"
        "Writes one frame as a 24-bit BMP, byte for byte what Vaskview's F1 saves for\n"
        "the same frame and display switches.\n\n"
        "  --kind K      open as spr, gra or eft (default: from the file's extension)\n"
        "  --frame N     frame number, 1-based (default 1)\n"
        "  --scheme S    colouring scheme 0-40 for gra frames (default 0, none)\n"
        "  --phase P     blink background: 0 dark grey (default), 1 mid grey\n"
        "  --mask        the mask display: opaque pixels white (eft: layer colours) on black\n"
        "  --opaque      eft layers drawn without translucency\n"
        "  --editor      the bytes of Vaskmend's left pane (padding keeps the background;\n"
        "                spr and gra only, at most 49 frames)\n"
        "  -o OUT.bmp    where to write (default: the viewer's default name beside the\n"
        "                container, e.g. abc_01.bmp)\n\n"
        "Exit codes: 0 written, 1 input refused or the file could not be written, 2 usage.\n",
        kRenderUsage);
    return kExitOk;
  }
  if (!a.error.empty()) return Usage(kRenderUsage, a.error);
  if (a.positional.size() != 1) return Usage(kRenderUsage, a.positional.empty() ? "no file given" : "one file at a time");
  const std::string& pathArg = a.positional[0];
  const auto kindOption = a.Value("--kind");
  if (kindOption && !KindFor("", kindOption)) return Usage(kRenderUsage, "unknown kind " + *kindOption);
  int frame = 1, scheme = 0, phase = 0;
  if (auto v = a.Value("--frame")) {
    auto n = ParseInt(*v, 1, kViewerFrameLimit);
    if (!n) return Usage(kRenderUsage, "--frame takes a number from 1 to 124");
    frame = *n;
  }
  if (auto v = a.Value("--scheme")) {
    auto n = ParseInt(*v, 0, 40);
    if (!n) return Usage(kRenderUsage, "--scheme takes a number from 0 to 40");
    scheme = *n;
  }
  if (auto v = a.Value("--phase")) {
    auto n = ParseInt(*v, 0, 1);
    if (!n) return Usage(kRenderUsage, "--phase takes 0 or 1");
    phase = *n;
  }
  const bool editor = a.Has("--editor");
  const tstring path = PathText(pathArg);
  const auto kind = KindFor(pathArg, kindOption);
  auto refuse = [&](OpenFailure f) {
    Refusal(editor ? EditorRefusalText(f, path.c_str()) : ViewerRefusalText(f, path.c_str()));
    return kExitRefused;
  };
  if (!kind) return refuse(OpenFailure::extension);
  if (editor && *kind == SpriteKind::eft) {
    Error("the editor does not open eft containers");
    return kExitRefused;
  }
  NullUi ui;
  const ImagePane* pane = nullptr;
  tchar defaultName[kDialogPathCapacity];
  int frames = 0;
  auto viewer = std::make_unique<ViewerState>();
  auto mend = std::make_unique<EditorState>();
  if (!editor) {
    ViewerState& s = *viewer;
    s.Create();
    s.view.colouringIndex = scheme;
    s.view.maskOn = a.Has("--mask") ? 1 : 0;
    s.view.translucentOn = a.Has("--opaque") ? 0 : 1;
    const ProbeResult r = LoadViewerContainer(s, ui, path.c_str(), *kind);
    if (r.failure != OpenFailure::none) return refuse(r.failure);
    frames = s.file.frameCount;
    if (frame > frames) return Usage(kRenderUsage, "the container has " + std::to_string(frames) + " frames");
    s.view.currentFrame = frame - 1;
    RenderFrame(s, ui, phase);
    pane = &s.pane;
    CopyText(defaultName, std::size(defaultName), s.defaultBmpName);
  } else {
    EditorState& s = *mend;
    s.Create();
    s.view.colouringIndex = scheme;
    const ProbeResult r = LoadEditorContainer(s, ui, path.c_str(), *kind);
    if (r.failure != OpenFailure::none) return refuse(r.failure);
    frames = s.file.frameCount;
    if (frame > frames) return Usage(kRenderUsage, "the container has " + std::to_string(frames) + " frames");
    s.view.currentFrame = frame - 1;
    RenderLeftPane(s, ui, phase);
    pane = &s.panes[0];
    MakeDefaultBmpName(defaultName, std::size(defaultName), s.file.containerPath, s.file.extensionPosition,
                       s.view.currentFrame);
  }
  if (!pane->HasCanvas()) {
    Error("out of memory for the canvas");
    return kExitRefused;
  }
  std::optional<std::string> out = a.Value("-o");
  if (!out) out = a.Value("--output");
  const tstring target = out ? PathText(*out) : tstring(defaultName);
  const int err = WriteCanvasBmp(*pane, target.c_str());
  if (err != 0) {
    std::string native;
    WriteFailed(ToNativePath(target.c_str(), native) ? native : Utf8(target), err);
    return kExitRefused;
  }
  std::printf("%s\n", Utf8(target).c_str());
  return kExitOk;
}

}  // namespace vask::cli
