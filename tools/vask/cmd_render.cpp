// vask render: one frame written exactly as the viewer's F1 (or the editor's
// left pane) would write it.
#include <cstdio>
#include <string>
#include <vector>

#include "core/export.h"
#include "core/frame_read.h"
#include "core/open.h"
#include "editor/open.h"
#include "viewer/open.h"
#include "core/render.h"
#include "platform/files.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"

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
    "vask render FILE [--kind K] [--frame N] [--scheme S] [--phase 0|1] [--mask] [--opaque] [--editor] [-o OUT.bmp]";
}  // namespace

int RunRender(const std::vector<std::string>& argv) {
  const Args a =
      Parse(argv, {"--kind", "--frame", "--scheme", "--phase", "-o", "--output"}, {"--mask", "--opaque", "--editor"});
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
        "                container, e.g. abc_01.bmp, made from the whole path; a link\n"
        "                under that name is replaced, OUT is followed through a link)\n\n"
        "An output that is FILE itself (the same file under any name) is refused.\n\n"
        "Exit codes: 0 written, 1 input refused or the file could not be written, 2 usage.\n",
        kRenderUsage);
    return kExitOk;
  }
  if (!a.error.empty()) return Usage(kRenderUsage, a.error);
  if (a.positional.size() != 1)
    return Usage(kRenderUsage, a.positional.empty() ? "no file given" : "one file at a time");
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
  const auto pathText = PathText(pathArg);
  if (!pathText) return RefuseName(pathArg);
  const tstring& path = *pathText;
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
  std::optional<std::string> out = a.Value("-o");
  if (!out) out = a.Value("--output");
  std::optional<tstring> outText;
  if (out) {
    outText = PathText(*out);
    if (!outText) return RefuseName(*out);
  }
  // Only what the frame needs: the open's checks on the header and frame
  // table, the one frame's bytes, and a canvas of the frame's size drawn the
  // way the imitated program draws it, none of it cleared first.
  const int frameLimit = editor ? kEditorFrameLimit : kViewerFrameLimit;
  ContainerFrameReader reader;
  const ProbeResult r = OpenFrameReader(path.c_str(), *kind, frameLimit, reader);
  if (r.failure != OpenFailure::none) return RefusedAsName(pathArg, r.errorCode) ? kExitRefused : refuse(r.failure);
  const int frames = r.header.frameCount;
  if (frame > frames) return Usage(kRenderUsage, "the container has " + std::to_string(frames) + " frames");
  PageBlock frameBuffer;
  std::span<const std::uint8_t> frameBytes;
  FileError readError = FileError::none;
  if (!ReadFrameBytes(reader, frame - 1, frameBuffer, frameBytes, &readError)) return refuse(OpenFailure::readFailed);
  reader.file.Close();
  ViewState view;
  view.colouringIndex = scheme;
  view.maskOn = a.Has("--mask") ? 1 : 0;
  view.translucentOn = a.Has("--opaque") ? 0 : 1;
  const CanvasGeometry geometry = MakeCanvasGeometry(r.header.width, r.header.height);
  PageBlock canvas = MakeBmpBlock(geometry);
  if (canvas.empty()) {
    Error("out of memory for the canvas");
    return kExitRefused;
  }
  DrawFrame(canvas.Bytes().subspan(kBmpHeaderBytes), geometry, frameBytes,
            editor ? EditorDrawMode(*kind, view, phase) : ViewerDrawMode(*kind, view, phase));
  const tstring target = outText ? *outText : DefaultBmpNameFor(path, frame - 1);
  // A name of our making is replaced as a folder entry; a name the user
  // gave is followed where a link sends it.
  WriteOptions options;
  options.replaceLink = !outText;
  if (SameFile(path, target, !options.replaceLink)) {
    Error(NativeText(target) + " is the input " + pathArg + " itself; nothing written");
    return kExitRefused;
  }
  const FileResult err = WriteFileAtomic(target.c_str(), canvas.Bytes(), options);
  if (!err.Ok()) {
    std::string native;
    WriteFailed(ToNativePath(target.c_str(), native) ? native : Utf8(target), err);
    return kExitRefused;
  }
  std::printf("%s\n", NativeText(target).c_str());
  return kExitOk;
}

}  // namespace vask::cli
