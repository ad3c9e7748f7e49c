#pragma once
// The browser as a desktop: a Ui whose windows, status line, boxes and
// timers are parts of the page (web/page/viewer.js), driving a program's
// ShellHandlers as the Qt and Win32 shells do. The page hands over plain
// events (keys as virtual-key codes, timer ticks, files it has put into the
// module's file system); everything the program decides stays in its
// handlers.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/shell.h"
#include "platform/ui.h"

namespace vask {

// Key flags the page sends with a key or wheel event.
inline constexpr unsigned kHeldControl = 1u << 0;
inline constexpr unsigned kHeldShift = 1u << 1;

class WebShell : public Ui {
 public:
  WebShell(const ShellLayout& layout, ShellHandlers& handlers) : layout_(layout), handlers_(handlers) {}

  // OnCreate, the posted command if any, then OnShown; the page starts the
  // layout's periodic timer after this.
  void Start();

  // Runs one event of the page with the keys held that came with it, then
  // hands the page what a Save dialog chose on the way, once it is written.
  void Event(unsigned held, const std::function<void()>& f);

  void Key(int virtualKey, unsigned held);
  void Command(int commandId);
  void Timer(int timerId);
  void Resized();
  void Wheel(int delta, unsigned held);
  void PointerOverPane(int x, int y);
  void PointerOverMain();
  // Files the page has written into the module's file system, by name.
  void Drop(std::span<const tchar* const> paths);

  // Ui
  FileDialogResult OpenFileDialog(FileDialogRequest& request) override;
  FileDialogResult SaveFileDialog(FileDialogRequest& request) override;
  int MessageBox(WindowId owner, const tchar* text, const tchar* caption, unsigned flags) override;
  void SetWindowTitle(WindowId window, const tchar* title) override;
  void SetStatusText(int part, const tchar* text) override;
  void ShowStatusBar(bool visible) override;
  void StatusBarSizeChanged() override {}
  void RepaintWindow(WindowId window) override;
  WindowId CreatePaneWindow(const PaneWindowLayout& layout) override;
  void DestroyWindow(WindowId window) override;
  void MoveWindow(WindowId window, int x, int y, int width, int height, bool repaint) override;
  bool GetClientSize(WindowId window, int& width, int& height) override;
  int SetScrollInfo(ScrollBarKind bar, const ScrollRecord& record) override;
  void SetMenuItemEnabled(int, bool) override {}
  int RunModalDialog(int templateId, WindowId owner, DialogProc& proc) override;
  bool IsKeyHeld(int virtualKey) override;
  void StartTimer(int timerId, int intervalMs) override;
  void StopTimer(int timerId) override;
  void SetPaneZoom(WindowId pane, int factor) override;

 private:
  void Paint();

  const ShellLayout& layout_;
  ShellHandlers& handlers_;
  unsigned held_ = 0;
  WindowId pane_ = kNoWindow;
  int paneIndex_ = 0;
  int paneWidth_ = 0;
  int paneHeight_ = 0;
  std::vector<std::uint8_t> rgba_;  // what the page puts on its canvas: top row first, four bytes a pixel
  tstring saved_;                   // the name a Save dialog answered, until the page has it
};

}  // namespace vask
