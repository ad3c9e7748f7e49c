#pragma once
// Vaskview's main window and image window as plain handlers over one struct:
// keys, menu commands, the blink timer, size changes, scrolling and the
// pointer. Everything reaches the desktop through Ui only.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/program.h"
#include "platform/qt/shell_layout.h"
#include "platform/ui.h"
#include "viewer/resources.h"

namespace vask {

// Virtual-key codes of the keys the viewer knows.
inline constexpr int kVkLeft = 37;
inline constexpr int kVkUp = 38;
inline constexpr int kVkRight = 39;
inline constexpr int kVkDown = 40;
inline constexpr int kVkF1 = 112;
inline constexpr int kVkF2 = 113;
inline constexpr int kVkF3 = 114;
inline constexpr int kVkF4 = 115;

// Scroll request codes.
inline constexpr int kScrollLineLeft = 0;
inline constexpr int kScrollLineRight = 1;
inline constexpr int kScrollPageLeft = 2;
inline constexpr int kScrollPageRight = 3;
inline constexpr int kScrollThumbPosition = 4;
inline constexpr int kScrollThumbTrack = 5;
inline constexpr int kScrollTop = 6;
inline constexpr int kScrollBottom = 7;
inline constexpr int kScrollEnd = 8;

inline constexpr int kImageMargin = 10;
inline constexpr int kLastColouringIndex = 40;

// Everything Vaskview keeps for its whole run.
struct ViewerApp {
  ViewerState state;
  tchar authorAddress[kAuthorAddressBuffer]{};
  int startKind = 0;
  int statusBarHeight = 20;  // measured once the status bar exists
  int clientWidth = 0;
  int clientHeight = 0;
  int imageWidth = 0;
  int imageHeight = 0;
  int hScrollPos = 0;
  int vScrollPos = 0;
  // Each bar's record keeps its values between uses.
  ScrollRecord hScroll{0, 0, 0, 0, true};
  ScrollRecord vScroll{0, 0, 0, 0, true};
  bool statusBarHidden = false;
  bool thumbTracking = false;
};

// String 1 into versionText, string 2 into authorAddress.
void LoadViewerStrings(ViewerApp& app);

// Creation: status-bar height, the two blocks and the pane. Returns the open
// command the command line asks for (posted, so it runs once the loop does),
// or 0.
int OnCreate(ViewerApp& app, Ui& ui);
// Once the window is shown: title, client size, both bars at their start-up
// state (range 0 to 1, nothing to scroll).
void OnStartUp(ViewerApp& app, Ui& ui);
void OnDestroy(ViewerApp& app);

void OnKeyDown(ViewerApp& app, Ui& ui, int virtualKey);
void OnCommand(ViewerApp& app, Ui& ui, int commandId);
void OnTimer(ViewerApp& app, Ui& ui);
// Pointer over the main window itself: the position text goes.
void OnPointerMoveMain(Ui& ui);

void OnSize(ViewerApp& app, Ui& ui);
// `fromControl`: the request names a scroll-bar control, not the window's own bar.
void OnHScroll(ViewerApp& app, Ui& ui, int request, int thumbPosition, bool fromControl = false);
void OnVScroll(ViewerApp& app, Ui& ui, int request, int thumbPosition, bool fromControl = false);

// The image window: made after every successful open, at the margin, with
// both bars reset for the new canvas.
void CreateImageWindow(ViewerApp& app, Ui& ui);
// After the canvas has been copied to the screen: the status bar, which the
// image may overlap, is drawn again on top.
void OnImagePainted(Ui& ui);
// "(%3d,%3d)" of the pointer in the image window, into status part 2.
void OnImagePointerMove(Ui& ui, int x, int y);

// Help dialog 102: the author's address into its edit box; button 2 or Esc
// closes it.
class HelpDialogProc : public DialogProc {
 public:
  explicit HelpDialogProc(const tchar* address) : address_(address) {}
  bool OnInit(DialogControls& controls) override;
  bool OnCommand(DialogControls& controls, std::uint32_t param) override;

 private:
  const tchar* address_;
};

// The viewer's side of the desktop shell: forwards the shell's events to the
// handlers above.
class ViewerShellHandlers : public ShellHandlers {
 public:
  explicit ViewerShellHandlers(ViewerApp& app) : app_(app) {}
  int OnCreate(Ui& ui) override { return vask::OnCreate(app_, ui); }
  void OnShown(Ui& ui) override { OnStartUp(app_, ui); }
  void OnDestroy(Ui&) override { vask::OnDestroy(app_); }
  void OnKeyDown(Ui& ui, int virtualKey) override { vask::OnKeyDown(app_, ui, virtualKey); }
  void OnCommand(Ui& ui, int commandId) override { vask::OnCommand(app_, ui, commandId); }
  void OnTimer(Ui& ui, int) override { vask::OnTimer(app_, ui); }
  void OnSize(Ui& ui) override { vask::OnSize(app_, ui); }
  void OnScroll(Ui& ui, ScrollBarKind bar, int request, int thumbPosition) override;
  void OnPointerMoveMain(Ui& ui) override { vask::OnPointerMoveMain(ui); }
  std::span<const std::uint8_t> PaneCanvas(int paneIndex) override;
  void OnPanePainted(Ui& ui, WindowId, int) override { OnImagePainted(ui); }
  void OnPanePointerMove(Ui& ui, WindowId, int, int x, int y) override { OnImagePointerMove(ui, x, y); }

 private:
  ViewerApp& app_;
};

}  // namespace vask
