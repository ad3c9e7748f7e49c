#include "web/web_shell.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/canvas_block.h"

// What the page provides, as `Module.page` (web/page/viewer.js). Texts
// cross as UTF-16, the build's own text.
// clang-format off
EM_JS(void, page_set_title, (const char16_t* title), { Module.page.setTitle(UTF16ToString(title)); });
EM_JS(void, page_set_status, (int part, const char16_t* text), { Module.page.setStatus(part, UTF16ToString(text)); });
EM_JS(void, page_show_status, (int visible), { Module.page.showStatus(visible !== 0); });
EM_JS(void, page_message_box, (const char16_t* text, const char16_t* caption, unsigned flags), {
  Module.page.messageBox(UTF16ToString(text), UTF16ToString(caption), flags);
});
EM_JS(void, page_pane, (int shown, int x, int y, int width, int height), {
  Module.page.placePane(shown !== 0, x, y, width, height);
});
EM_JS(void, page_zoom, (int factor), { Module.page.setZoom(factor); });
EM_JS(void, page_paint, (const std::uint8_t* rgba, int width, int height), {
  Module.page.paint(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(int, page_client_size, (int* width, int* height), {
  const size = Module.page.clientSize();
  HEAP32[width >> 2] = size[0];
  HEAP32[height >> 2] = size[1];
  return 1;
});
EM_JS(void, page_timer, (int timerId, int intervalMs), { Module.page.timer(timerId, intervalMs); });
EM_JS(void, page_pick_file, (const char16_t* pattern), { Module.page.pickFile(UTF16ToString(pattern)); });
EM_JS(void, page_saved, (const char16_t* name), { Module.page.saved(UTF16ToString(name)); });
EM_JS(void, page_dialog_begin, (int id, const char16_t* title, int width, int height), {
  Module.page.dialogBegin(id, UTF16ToString(title), width, height);
});
EM_JS(void, page_dialog_control, (int kind, int id, int x, int y, int width, int height, const char16_t* text,
                                  unsigned style), {
  Module.page.dialogControl(kind, id, x, y, width, height, text ? UTF16ToString(text) : "", style);
});
EM_JS(void, page_dialog_text, (int id, const char16_t* text), { Module.page.dialogText(id, UTF16ToString(text)); });
EM_JS(void, page_dialog_show, (void), { Module.page.dialogShow(); });
EM_JS(void, page_dialog_end, (void), { Module.page.dialogEnd(); });
// clang-format on

namespace vask {

namespace {

constexpr WindowId kPaneWindow = 300;

// The pane's controls as the page shows them. The page cannot hold a handler
// while a dialog is up, so a dialog's procedure gets its initialisation
// here, and its one way out (cancel or Esc, all the viewer's help dialog
// knows) is the page's to take.
class WebDialogControls : public DialogControls {
 public:
  void SetItemText(int controlId, const tchar* text) override { page_dialog_text(controlId, text); }
  void SetCheck(int, bool) override {}
  int SetScrollInfo(int, const ScrollRecord& record, bool) override { return AcceptedScrollPosition(record); }
  void EndDialog(int) override { page_dialog_end(); }
};

// A canvas block as the page's canvas takes it: top row first, red, green,
// blue and an opaque alpha a pixel.
bool CanvasToRgba(std::span<const std::uint8_t> bmp, std::vector<std::uint8_t>& rgba, int& width, int& height) {
  const std::optional<CanvasBlockView> view = ViewCanvasBlock(bmp);
  if (!view) return false;
  width = view->width;
  height = view->height;
  rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  std::uint8_t* out = rgba.data();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = view->Row(y);
    for (int x = 0; x < width; ++x, in += 3, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = 255;
    }
  }
  return true;
}

}  // namespace

void WebShell::Event(unsigned held, const std::function<void()>& f) {
  held_ = held;
  f();
  held_ = 0;
  if (!saved_.empty()) {
    const tstring name = std::move(saved_);
    saved_.clear();
    page_saved(name.c_str());
  }
}

void WebShell::Start() {
  Event(0, [this] {
    const int command = handlers_.OnCreate(*this);
    handlers_.OnShown(*this);
    if (command != 0) handlers_.OnCommand(*this, command);
  });
}

void WebShell::Key(int virtualKey, unsigned held) {
  Event(held, [&] { handlers_.OnKeyDown(*this, virtualKey); });
}

void WebShell::Command(int commandId) {
  Event(0, [&] { handlers_.OnCommand(*this, commandId); });
}

void WebShell::Timer(int timerId) {
  Event(0, [&] { handlers_.OnTimer(*this, timerId); });
}

void WebShell::Resized() {
  Event(0, [&] { handlers_.OnSize(*this); });
}

void WebShell::Wheel(int delta, unsigned held) {
  unsigned keys = 0;
  if (held & kHeldControl) keys |= kWheelControl;
  if (held & kHeldShift) keys |= kWheelShift;
  Event(held, [&] { handlers_.OnWheel(*this, delta, keys); });
}

void WebShell::PointerOverPane(int x, int y) {
  if (pane_ == kNoWindow) return;
  Event(0, [&] { handlers_.OnPanePointerMove(*this, pane_, paneIndex_, x, y); });
}

void WebShell::PointerOverMain() {
  Event(0, [&] { handlers_.OnPointerMoveMain(*this); });
}

void WebShell::Drop(std::span<const tchar* const> paths) {
  Event(0, [&] { handlers_.OnDropFiles(*this, paths); });
}

FileDialogResult WebShell::OpenFileDialog(FileDialogRequest& request) {
  // The page's file picker answers later, as a drop; the dialog itself ends
  // as a cancel, which opens nothing.
  page_pick_file(request.filters.empty() ? TX("") : request.filters.front().pattern);
  return {};
}

FileDialogResult WebShell::SaveFileDialog(FileDialogRequest& request) {
  // A browser saves to its downloads: the starting name is the answer, and
  // the page takes the file once it has been written.
  FileDialogResult r;
  if (request.buffer == nullptr || request.capacity == 0) return r;
  const tstring_view name(request.buffer, TextLength(request.buffer, request.capacity));
  if (name.empty()) return r;
  const std::size_t slash = name.find_last_of(TX("/\\"));
  const std::size_t start = slash == tstring_view::npos ? 0 : slash + 1;
  const std::size_t dot = name.find_last_of('.');
  r.ok = true;
  r.fileNamePosition = static_cast<int>(start);
  r.extensionPosition = dot != tstring_view::npos && dot >= start ? static_cast<int>(dot + 1) : 0;
  saved_ = tstring(name);
  return r;
}

int WebShell::MessageBox(WindowId, const tchar* text, const tchar* caption, unsigned flags) {
  page_message_box(text, caption != nullptr ? caption : TX(""), flags);
  // Every box the viewer shows has one button; the page keeps it up until
  // the user has read it.
  return kIdOk;
}

void WebShell::SetWindowTitle(WindowId window, const tchar* title) {
  if (window == kMainWindow) page_set_title(title);
}

void WebShell::SetStatusText(int part, const tchar* text) { page_set_status(part, text); }

void WebShell::ShowStatusBar(bool visible) { page_show_status(visible ? 1 : 0); }

void WebShell::RepaintWindow(WindowId window) {
  if (window == kNoWindow || window != pane_) return;
  Paint();
}

void WebShell::Paint() {
  int width = 0, height = 0;
  if (CanvasToRgba(handlers_.PaneCanvas(paneIndex_), rgba_, width, height)) page_paint(rgba_.data(), width, height);
  handlers_.OnPanePainted(*this, pane_, paneIndex_);
}

WindowId WebShell::CreatePaneWindow(const PaneWindowLayout& layout) {
  pane_ = kPaneWindow;
  paneIndex_ = layout.paneIndex;
  paneWidth_ = layout.width;
  paneHeight_ = layout.height;
  page_pane(1, layout.x, layout.y, layout.width, layout.height);
  Paint();
  return pane_;
}

void WebShell::DestroyWindow(WindowId window) {
  if (window != pane_ || pane_ == kNoWindow) return;
  pane_ = kNoWindow;
  page_pane(0, 0, 0, 0, 0);
}

void WebShell::MoveWindow(WindowId window, int x, int y, int width, int height, bool repaint) {
  if (window != pane_ || pane_ == kNoWindow) return;
  paneWidth_ = width;
  paneHeight_ = height;
  page_pane(1, x, y, width, height);
  if (repaint) Paint();
}

bool WebShell::GetClientSize(WindowId window, int& width, int& height) {
  if (window == pane_ && pane_ != kNoWindow) {
    width = paneWidth_;
    height = paneHeight_;
    return true;
  }
  if (window == kMainWindow) return page_client_size(&width, &height) != 0;
  if (window == kStatusBar) {
    // The status line sits below the picture, not over it: nothing to leave out.
    width = 0;
    height = 0;
    return true;
  }
  return false;
}

int WebShell::SetScrollInfo(ScrollBarKind, const ScrollRecord& record) {
  // The page scrolls the picture itself; the bars are never shown.
  return AcceptedScrollPosition(record);
}

int WebShell::RunModalDialog(int templateId, WindowId, DialogProc& proc) {
  const auto it = std::find_if(layout_.dialogs.begin(), layout_.dialogs.end(),
                               [templateId](const DialogTemplateLayout& d) { return d.id == templateId; });
  if (it == layout_.dialogs.end()) return kIdCancel;
  page_dialog_begin(it->id, it->title != nullptr ? it->title : TX(""), it->width, it->height);
  for (const DialogControlLayout& c : it->controls)
    page_dialog_control(static_cast<int>(c.kind), c.id, c.x, c.y, c.width, c.height, c.text, c.style);
  WebDialogControls controls;
  proc.OnInit(controls);
  page_dialog_show();
  return 1;
}

bool WebShell::IsKeyHeld(int virtualKey) {
  if (virtualKey == 17) return (held_ & kHeldControl) != 0;
  if (virtualKey == 16) return (held_ & kHeldShift) != 0;
  return false;
}

void WebShell::StartTimer(int timerId, int intervalMs) { page_timer(timerId, std::max(intervalMs, 1)); }

void WebShell::StopTimer(int timerId) { page_timer(timerId, 0); }

void WebShell::SetPaneZoom(WindowId pane, int factor) {
  if (pane == pane_ && pane_ != kNoWindow) page_zoom(factor);
}

}  // namespace vask
