// Vaskview in the browser: the viewer's handlers on the web shell. The page
// calls these entries; everything they do goes through the same handlers
// as a key, a timer tick or a dropped file on the desktop.
#include <emscripten/emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <map>
#include <memory>
#include <vector>

#include "core/colouring.h"
#include "core/open.h"
#include "core/render.h"
#include "pictures/animation.h"
#include "pictures/composite.h"
#include "viewer/main_window.h"
#include "viewer/resources.h"
#include "web/png_web.h"
#include "web/web_shell.h"

namespace {

// The folder the page puts its files in: the opened containers under their
// own names, and whatever the viewer saves.
constexpr const char* kFilesFolder = "/files";

struct WebViewer {
  vask::ViewerApp app;
  vask::ShellLayout layout = vask::ViewerShellLayout();
  vask::ViewerShellHandlers handlers{app};
  vask::WebShell shell{layout, handlers};
};

WebViewer* viewer = nullptr;

// A picture for the page to save: the file and the name it goes under.
struct Picture {
  std::vector<std::uint8_t> bytes;
  std::u16string name;
};
Picture picture;

// PNGs the browser is still compressing, by number. Each holds the frame
// and switches of the moment it was asked for, whatever keys come before
// the browser is done.
struct PendingPng {
  vask::PngDraft draft;
  std::u16string name;
};
std::map<int, PendingPng> pendingPngs;
int lastPng = 0;

// The frame on screen as `vask export --format png --alpha` writes it: drawn
// in phase 0 with the view's scheme, mask and translucency, transparent
// where no run draws (eft layers composited by their weights).
bool DraftFramePng(const vask::ViewerApp& app, vask::PngDraft& draft) {
  const vask::ViewerState& s = app.state;
  if (!s.pane.HasCanvas()) return false;
  const vask::DrawMode mode = vask::ViewerDrawMode(s.file.kind, s.view, 0);
  const std::span<const std::uint8_t> frame = vask::FrameBytes(s.file, s.view.currentFrame);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(s.geometry.imageBytes));
  vask::DrawFrame(pixels, s.geometry, frame, mode);
  std::vector<std::uint8_t> rows;
  vask::pictures::PictureRows(pixels, s.geometry, frame, mode, true, rows);
  return vask::DraftPng(rows, s.geometry.width, s.geometry.height, true, draft);
}

// Every frame as `vask export --animate NAME.gif --alpha` writes them, at
// the playback speed: each drawn as the PNG is.
bool FramesGif(const vask::ViewerApp& app, std::vector<std::uint8_t>& out) {
  const vask::ViewerState& s = app.state;
  if (!s.pane.HasCanvas()) return false;
  const vask::DrawMode mode = vask::ViewerDrawMode(s.file.kind, s.view, 0);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(s.geometry.imageBytes));
  vask::pictures::AnimationSource source;
  source.width = s.geometry.width;
  source.height = s.geometry.height;
  source.frames = s.file.frameCount;
  source.draw = [&](int index, std::vector<std::uint8_t>& rgba) {
    const std::span<const std::uint8_t> frame = vask::FrameBytes(s.file, index);
    vask::DrawFrame(pixels, s.geometry, frame, mode);
    vask::pictures::PictureRows(pixels, s.geometry, frame, mode, true, rgba);
  };
  std::string error;
  return vask::pictures::EncodeGif(source, true, app.playbackFps, out, error);
}

// The default BMP name with the picture's own extension.
std::u16string PictureName(const vask::ViewerState& s, std::u16string_view extension) {
  std::u16string name(s.defaultBmpName, vask::TextLength(s.defaultBmpName, std::size(s.defaultBmpName)));
  const std::size_t slash = name.find_last_of(u"/\\");
  name.erase(0, slash == std::u16string::npos ? 0 : slash + 1);
  const std::size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos) name.erase(dot);
  return name + u"." + std::u16string(extension);
}

// Why the viewer refuses a file, for the English line the page adds to the
// box: the extension rule and the checks of the open, on the same file.
vask::OpenFailure FailureOf(const char16_t* name) {
  vask::SpriteKind kind = vask::SpriteKind::spr;
  if (!vask::KindFromExtension(name, kind)) return vask::OpenFailure::extension;
  std::vector<std::uint8_t> probe;
  return vask::ProbeContainerFileSized(name, kind, vask::kViewerFrameLimit, probe).failure;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void web_start() {
  if (viewer != nullptr) return;
  std::setlocale(LC_ALL, "C.UTF-8");
  (void)::mkdir(kFilesFolder, 0755);
  (void)::chdir(kFilesFolder);
  viewer = new WebViewer;
  vask::LoadViewerStrings(viewer->app);
  viewer->shell.Start();
}

EMSCRIPTEN_KEEPALIVE int web_timer_id() { return viewer->layout.timerId; }
EMSCRIPTEN_KEEPALIVE int web_timer_interval() { return viewer->layout.timerIntervalMs; }

EMSCRIPTEN_KEEPALIVE void web_key(int virtualKey, unsigned held) { viewer->shell.Key(virtualKey, held); }
EMSCRIPTEN_KEEPALIVE void web_command(int commandId) { viewer->shell.Command(commandId); }
EMSCRIPTEN_KEEPALIVE void web_timer(int timerId) { viewer->shell.Timer(timerId); }
EMSCRIPTEN_KEEPALIVE void web_resized() { viewer->shell.Resized(); }
EMSCRIPTEN_KEEPALIVE void web_wheel(int delta, unsigned held) { viewer->shell.Wheel(delta, held); }
EMSCRIPTEN_KEEPALIVE void web_pointer(int x, int y) { viewer->shell.PointerOverPane(x, y); }
EMSCRIPTEN_KEEPALIVE void web_pointer_main() { viewer->shell.PointerOverMain(); }

// `name`: a file the page has written into the files folder, in UTF-16.
EMSCRIPTEN_KEEPALIVE void web_open(const char16_t* name) {
  const char16_t* paths[] = {name};
  viewer->shell.Drop(paths);
}

// The English line the page puts under the box that refused `name`.
EMSCRIPTEN_KEEPALIVE const char16_t* web_refusal_line(const char16_t* name) {
  return vask::OpenFailureInEnglish(FailureOf(name));
}

// The right edges of the status line's parts, in pixels.
EMSCRIPTEN_KEEPALIVE int web_status_parts() { return static_cast<int>(viewer->layout.statusPartEdges.size()); }
EMSCRIPTEN_KEEPALIVE int web_status_edge(int part) {
  const auto& edges = viewer->layout.statusPartEdges;
  return part >= 0 && static_cast<std::size_t>(part) < edges.size() ? edges[static_cast<std::size_t>(part)] : 0;
}

// The list of schemes picks one directly.
EMSCRIPTEN_KEEPALIVE void web_select_scheme(int index) {
  viewer->shell.Event(0, [index] { vask::SelectScheme(viewer->app, viewer->shell, index); });
}

EMSCRIPTEN_KEEPALIVE int web_scheme_count() { return vask::kSchemeTotal; }
EMSCRIPTEN_KEEPALIVE const char16_t* web_scheme_name(int index) {
  if (index < 0 || index >= vask::kSchemeTotal) return u"";
  return vask::kSchemeNames[index];
}

// PNG: a draft of the frame on screen, by number (0: no frame), its
// scanlines for the page to compress, then the file from the compressed
// stream, which ends the draft.
EMSCRIPTEN_KEEPALIVE int web_png_begin() {
  PendingPng png;
  if (!DraftFramePng(viewer->app, png.draft)) return 0;
  png.name = PictureName(viewer->app.state, u"png");
  pendingPngs[++lastPng] = std::move(png);
  return lastPng;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_png_scanlines(int id) {
  const auto it = pendingPngs.find(id);
  return it == pendingPngs.end() ? nullptr : it->second.draft.scanlines.data();
}
EMSCRIPTEN_KEEPALIVE int web_png_scanline_bytes(int id) {
  const auto it = pendingPngs.find(id);
  return it == pendingPngs.end() ? 0 : static_cast<int>(it->second.draft.scanlines.size());
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_png_end(int id, const std::uint8_t* zlib, int size) {
  const auto it = pendingPngs.find(id);
  picture = Picture{};
  if (it == pendingPngs.end()) return nullptr;
  picture.bytes = vask::FinishPng(it->second.draft, {zlib, static_cast<std::size_t>(std::max(size, 0))});
  picture.name = std::move(it->second.name);
  pendingPngs.erase(it);
  return picture.bytes.data();
}
// GIF: every frame of the container, written whole.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_gif() {
  picture = Picture{};
  if (!FramesGif(viewer->app, picture.bytes)) return nullptr;
  const vask::SpriteFile& f = viewer->app.state.file;
  std::u16string name(f.containerPath + f.fileNamePosition);
  const std::size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos) name.erase(dot);
  picture.name = name + u".gif";
  return picture.bytes.data();
}
EMSCRIPTEN_KEEPALIVE int web_picture_size() { return static_cast<int>(picture.bytes.size()); }
EMSCRIPTEN_KEEPALIVE const char16_t* web_picture_name() { return picture.name.c_str(); }

// What the page's buttons show: frame, frames, scheme, blink, mask,
// translucency, zoom, playing, playback speed, kind, width, height.
EMSCRIPTEN_KEEPALIVE const int* web_view() {
  static int out[12];
  const vask::ViewerApp& a = viewer->app;
  const vask::ViewState& v = a.state.view;
  const bool shown = a.state.pane.HasCanvas();
  const int values[12] = {v.currentFrame,
                          shown ? a.state.file.frameCount : 0,
                          v.colouringIndex,
                          v.blinkOn,
                          v.maskOn,
                          v.translucentOn,
                          a.zoom,
                          a.playing ? 1 : 0,
                          a.playbackFps,
                          shown ? static_cast<int>(a.state.file.kind) : -1,
                          shown ? a.state.file.width : 0,
                          shown ? a.state.file.height : 0};
  std::copy(std::begin(values), std::end(values), out);
  return out;
}

}  // extern "C"
