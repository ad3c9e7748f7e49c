#pragma once
// The desktop shell on the Win32 API: the window classes of a ShellLayout
// ("img_main" with the class menu "main_menu", the pane classes), the status
// bar (child 200), the main window's own scroll bars, the pane windows that
// copy their canvas blocks to the screen, timer 100 and the program's own
// timers, and the Ui of platform/ui.h over all of it. Menus, dialogs, strings
// and the icon come from the program's resource script. The UTF-16 build
// calls the W functions, the code-page build the A functions.
//
// Use from a program entry:
//   Win32Shell shell(instance, layout, handlers);
//   if (!shell.Create()) return 0;   // classes, main window, OnCreate, OnShown
//   return shell.Run();              // timer on, message loop, timer off
//
// This header includes no Windows header: windows.h defines MessageBox as a
// macro, which would rename the Ui member of that name.
#include <memory>

#include "platform/shell.h"
#include "platform/ui.h"

namespace vask {

class Win32Shell : public Ui {
 public:
  // `instance` is the program's HINSTANCE.
  Win32Shell(void* instance, const ShellLayout& layout, ShellHandlers& handlers);
  ~Win32Shell() override;
  Win32Shell(const Win32Shell&) = delete;
  Win32Shell& operator=(const Win32Shell&) = delete;

  // Registers the classes and creates the main window (its creation runs
  // OnCreate; a command it returns is posted), then calls OnShown. False
  // when a class cannot be registered or the window cannot be made.
  bool Create();
  // Starts the layout's timer, runs the message loop until the quit
  // message, stops the timer. Returns the quit message's value.
  int Run();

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
