#pragma once
// The desktop shell on Qt 6 Widgets: one main window built from a ShellLayout
// (menu bar of commands, black client area, status bar with fixed parts,
// optionally the window's own two scroll bars), pane windows that paint
// canvas blocks, the periodic timer, and the Ui of platform/ui.h over all
// of it. The program plugs in through ShellHandlers; nothing of its
// behaviour lives here.
//
// Use from a program entry (which then needs no Qt header of its own):
//   QtApplication app(argc, argv, layout);
//   QtShell shell(layout, handlers);
//   shell.Create();          // OnCreate, show, OnShown
//   return shell.Run();      // timer on, event loop, timer off
//
// This header includes no Qt header: the code-page build compiles the
// programs' texts to CP932, which Qt's headers cannot be compiled with.
#include <memory>
#include <string>

#include "platform/shell.h"
#include "platform/ui.h"

class QApplication;
class QFont;
class QIcon;
class QWidget;

namespace vask {

// The Qt application object, set up by QtShell::PrepareApplication. Qt
// sees only the arguments before a "--": what follows it is the program's
// own, never one of Qt's options (-platform, -style, ...).
class QtApplication {
 public:
  QtApplication(int argc, char** argv, const ShellLayout& layout);
  ~QtApplication();
  QtApplication(const QtApplication&) = delete;
  QtApplication& operator=(const QtApplication&) = delete;

  // How many of the arguments Qt is given: those before the first "--".
  static int QtArgumentCount(int argc, const char* const* argv);

 private:
  int argc_;  // Qt keeps a reference to it for the application's life
  std::unique_ptr<QApplication> app_;
};

class QtShell : public Ui {
 public:
  QtShell(const ShellLayout& layout, ShellHandlers& handlers);
  ~QtShell() override;
  QtShell(const QtShell&) = delete;
  QtShell& operator=(const QtShell&) = delete;

  // Application-wide settings every program wants: a Japanese font for all
  // widgets, Qt's Japanese texts for its own dialogs where installed, the
  // desktop file name and the program icon.
  static void PrepareApplication(QApplication& app, const ShellLayout& layout);
  // The face used for every text; "IPAPGothic" when present.
  static QFont JapaneseFont(int pixelSize);
  static QIcon MakeIcon(const IconLayout& icon);

  // Builds the main window, calls OnCreate, shows the window, calls OnShown.
  // A command OnCreate returns is posted and runs once the loop does.
  void Create();
  // Starts the timer, runs the event loop until the main window closes,
  // stops the timer. Returns the loop's exit value.
  int Run();
  // Queues a command for the handlers, as if it came from the menu.
  void PostCommand(int commandId);
  // The periodic timer on its own, for hosts that run their own loop.
  void StartTimer();
  void StopTimer();

  // For tests and tools: the widgets behind window ids (kMainWindow is the
  // top-level window, kStatusBar the status bar, pane ids as created).
  QWidget* Widget(WindowId window) const;
  QWidget* ClientArea() const;
  std::string StatusTextUtf8(int part) const;
  // The message across the status bar; empty when the parts show.
  std::string StatusMessageUtf8() const;
  bool TimerActive() const;

  // Ui
  FileDialogResult OpenFileDialog(FileDialogRequest& request) override;
  FileDialogResult SaveFileDialog(FileDialogRequest& request) override;
  int MessageBox(WindowId owner, const tchar* text, const tchar* caption, unsigned flags) override;
  void SetWindowTitle(WindowId window, const tchar* title) override;
  void SetStatusText(int part, const tchar* text) override;
  void ShowStatusBar(bool visible) override;
  void StatusBarSizeChanged() override;
  void RepaintWindow(WindowId window) override;
  WindowId CreatePaneWindow(const PaneWindowLayout& layout) override;
  void DestroyWindow(WindowId window) override;
  void MoveWindow(WindowId window, int x, int y, int width, int height, bool repaint) override;
  bool GetClientSize(WindowId window, int& width, int& height) override;
  int SetScrollInfo(ScrollBarKind bar, const ScrollRecord& record) override;
  void SetMenuItemEnabled(int commandId, bool enabled) override;
  int RunModalDialog(int templateId, WindowId owner, DialogProc& proc) override;
  bool IsKeyHeld(int virtualKey) override;
  void StartTimer(int timerId, int intervalMs) override;
  void StopTimer(int timerId) override;
  void SetPaneZoom(WindowId pane, int factor) override;
  void WatchFile(int watchId, const tchar* path) override;
  void SetStatusMessage(const tchar* text) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vask
