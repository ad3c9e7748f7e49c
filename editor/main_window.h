#pragma once
// Vaskmend's main window and its two panes as plain handlers over one struct:
// keys, menu commands, the blink timer, size changes and the pointer.
// Everything reaches the desktop through Ui only.
#include <cstdint>
#include <span>

#include "core/follow.h"
#include "core/program.h"
#include "editor/resources.h"
#include "platform/shell.h"
#include "platform/ui.h"

namespace vask {

// Virtual-key codes of the keys the editor knows.
inline constexpr int kVkLeft = 37;
inline constexpr int kVkUp = 38;
inline constexpr int kVkRight = 39;
inline constexpr int kVkDown = 40;
inline constexpr int kVkF1 = 112;
inline constexpr int kVkF2 = 113;

inline constexpr int kLastColouringIndex = 40;

// Following the files on disk: the desktop's watches of the container and
// of the imported BMP, the timers that look at a changing file, and the one
// that ends a message (the shell's blink timer is 100).
inline constexpr int kContainerWatchId = 1;
inline constexpr int kBmpWatchId = 2;
inline constexpr int kContainerFollowTimerId = 102;
inline constexpr int kFollowMessageTimerId = 103;
inline constexpr int kBmpFollowTimerId = 104;

// Everything Vaskmend keeps for its whole run. The status bar, the menu and
// the windows belong to the desktop; the panes' records and blocks live in
// the editor state.
struct EditorApp {
  EditorState state;

  // The files followed on disk; `--no-follow` clears `follow`.
  bool follow = true;
  FollowedFile followedContainer{kContainerWatchId, kContainerFollowTimerId};
  FollowedFile followedBmp{kBmpWatchId, kBmpFollowTimerId};
  // Handlers under way that may run a modal loop (FollowHold).
  int holds = 0;
};

// String 1 with its suffix into versionText.
void LoadEditorStrings(EditorApp& app);

// Creation: the title, the four blocks and both pane records, and the menu
// items at their start states (only the openers and Help can be chosen).
void OnCreate(EditorApp& app, Ui& ui);
// The user asks to close the window: true when it may close (unsaved
// replacements saved or dropped on the user's word).
bool OnCloseRequest(EditorApp& app, Ui& ui);
// Destruction: both canvases, both pane records, the four blocks.
void OnDestroy(EditorApp& app);

// Every key is consumed; only the table's keys do something.
void OnKeyDown(EditorApp& app, Ui& ui, int virtualKey);
void OnCommand(EditorApp& app, Ui& ui, int commandId);
// The blink timer: both panes change phase together.
void OnTimer(EditorApp& app, Ui& ui);
// The status bar docks along the new bottom edge; nothing else moves.
void OnSize(Ui& ui);
// Pointer over the main window itself (client area or frame): the position text goes.
void OnPointerMoveMain(Ui& ui);

// After a pane has copied its canvas to the screen: the status bar again.
void OnPanePainted(Ui& ui);
// "(%3d,%3d)" of the pointer in a pane window, into status part 2.
void OnPanePointerMove(Ui& ui, int x, int y);

// Help dialog 102: everything is in the template; button 2 or Esc closes it.
class EditorHelpDialogProc : public DialogProc {
 public:
  bool OnInit(DialogControls&) override { return false; }
  bool OnCommand(DialogControls& controls, std::uint32_t param) override;
};

// The editor's side of the desktop shell: forwards the shell's events to
// the handlers above.
class EditorShellHandlers : public ShellHandlers {
 public:
  explicit EditorShellHandlers(EditorApp& app) : app_(app) {}
  int OnCreate(Ui& ui) override {
    vask::OnCreate(app_, ui);
    return 0;
  }
  bool OnCloseRequest(Ui& ui) override { return vask::OnCloseRequest(app_, ui); }
  void OnDestroy(Ui&) override { vask::OnDestroy(app_); }
  void OnKeyDown(Ui& ui, int virtualKey) override { vask::OnKeyDown(app_, ui, virtualKey); }
  void OnCommand(Ui& ui, int commandId) override { vask::OnCommand(app_, ui, commandId); }
  void OnTimer(Ui& ui, int timerId) override;
  void OnSize(Ui& ui) override { vask::OnSize(ui); }
  void OnPointerMoveMain(Ui& ui) override { vask::OnPointerMoveMain(ui); }
  std::span<const std::uint8_t> PaneCanvas(int paneIndex) override;
  void OnPanePainted(Ui& ui, WindowId, int) override { vask::OnPanePainted(ui); }
  void OnPanePointerMove(Ui& ui, WindowId, int, int x, int y) override { vask::OnPanePointerMove(ui, x, y); }
  void OnDropFiles(Ui& ui, std::span<const tchar* const> paths) override;
  void OnFileChanged(Ui& ui, int watchId) override;

 private:
  EditorApp& app_;
};

}  // namespace vask
