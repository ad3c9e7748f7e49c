#pragma once
// Vaskview's main window and image window as plain handlers over one struct:
// keys, menu commands, the blink timer, size changes, scrolling and the
// pointer. Everything reaches the desktop through Ui only.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/follow.h"
#include "core/program.h"
#include "platform/shell.h"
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

// Keys of the desktop additions: Space plays, [ and ] change its speed;
// with Ctrl held, Plus/= zooms in, Minus out and 0 back to 1×.
inline constexpr int kVkControl = 17;
inline constexpr int kVkSpace = 32;
inline constexpr int kVk0 = '0';
inline constexpr int kVkNumpad0 = 0x60;
inline constexpr int kVkAdd = 0x6B;
inline constexpr int kVkSubtract = 0x6D;
inline constexpr int kVkOemPlus = 0xBB;   // the = / + key
inline constexpr int kVkOemMinus = 0xBD;  // the - / _ key
inline constexpr int kVkOemOpenBracket = 0xDB;
inline constexpr int kVkOemCloseBracket = 0xDD;

// Not on the menu: posted at creation for `--open PATH`.
inline constexpr int kCmdOpenGiven = 40090;
// The playback timer, beside the shell's 750 ms blink timer (100).
inline constexpr int kPlaybackTimerId = 101;
// Following the container on disk: the desktop's watch of its file, the
// timer that looks at a changing file, and the one that ends a message.
inline constexpr int kContainerWatchId = 1;
inline constexpr int kFollowTimerId = 102;
inline constexpr int kFollowMessageTimerId = 103;

inline constexpr int kMinZoom = 1;
inline constexpr int kMaxZoom = 8;
inline constexpr int kMinPlaybackFps = 1;
inline constexpr int kMaxPlaybackFps = 30;
inline constexpr int kDefaultPlaybackFps = 10;
// Lines a wheel notch scrolls, each a scroll bar's line step.
inline constexpr int kWheelLines = 3;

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

  // `--open PATH`, opened by kCmdOpenGiven once the loop runs.
  bool openGiven = false;
  bool openPathCarried = true;
  tstring openPath;
  int zoom = 1;  // screen pixels per canvas pixel, each way
  bool playing = false;
  int playbackFps = kDefaultPlaybackFps;
  // Wheel turns short of a notch, kept for the next turn (scroll, zoom).
  int wheelRest = 0;
  int zoomWheelRest = 0;

  // The container followed on disk; `--no-follow` clears `follow`.
  bool follow = true;
  FollowedFile followed{kContainerWatchId, kFollowTimerId};
  // Handlers under way that may run a modal loop (FollowHold).
  int holds = 0;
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
// Up and Down step the colouring scheme by one (never past 0 or 40); a list
// of the schemes picks one. The frame is drawn again either way, also when
// the scheme stays.
void SelectScheme(ViewerApp& app, Ui& ui, int index);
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
// The same from the image window's screen pixels: in canvas pixels at any zoom.
void OnImagePointerMove(const ViewerApp& app, Ui& ui, int x, int y);

// The wheel: scroll requests of three lines a notch (Shift: the horizontal
// bar), or with Ctrl one zoom step a notch.
void OnWheel(ViewerApp& app, Ui& ui, int delta, unsigned keys);
// Zoom factor, clamped to 1 … 8: the image window and the scroll ranges
// follow; the canvas itself stays at 1×.
void SetZoom(ViewerApp& app, Ui& ui, int factor);
// Playback: each tick is the Right key's step, from the last frame to the first.
void StartPlayback(ViewerApp& app, Ui& ui);
void StopPlayback(ViewerApp& app, Ui& ui);
void OnPlaybackTick(ViewerApp& app, Ui& ui);
// Files dropped on the window: the first opens as `--open` would.
void OnDropFiles(ViewerApp& app, Ui& ui, std::span<const tchar* const> paths);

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
  void OnTimer(Ui& ui, int timerId) override;
  void OnSize(Ui& ui) override { vask::OnSize(app_, ui); }
  void OnScroll(Ui& ui, ScrollBarKind bar, int request, int thumbPosition) override;
  void OnPointerMoveMain(Ui& ui) override { vask::OnPointerMoveMain(ui); }
  std::span<const std::uint8_t> PaneCanvas(int paneIndex) override;
  void OnPanePainted(Ui& ui, WindowId, int) override { OnImagePainted(ui); }
  void OnPanePointerMove(Ui& ui, WindowId, int, int x, int y) override { OnImagePointerMove(app_, ui, x, y); }
  void OnWheel(Ui& ui, int delta, unsigned keys) override { vask::OnWheel(app_, ui, delta, keys); }
  void OnDropFiles(Ui& ui, std::span<const tchar* const> paths) override { vask::OnDropFiles(app_, ui, paths); }
  void OnFileChanged(Ui& ui, int watchId) override;

 private:
  ViewerApp& app_;
};

}  // namespace vask
