#pragma once
// What a program tells the desktop shell about itself: its menu bar, its
// status-bar parts, whether its main window scrolls, its dialog templates and
// icon, and the handlers that receive its events. Plain data and a plain
// interface: no desktop here, so the programs' resources and handlers stay
// testable without a display. platform/qt/qt_shell.h and
// platform/win32/win32_shell.h turn a ShellLayout into windows.
#include <cstdint>
#include <span>

#include "platform/ui.h"
#include "text/text.h"

namespace vask {

// One item of a menu bar. Every item is a command of its own; there are no
// drop-down menus.
struct MenuItemLayout {
  int id = 0;                   // command id; 0 for a separator
  const tchar* text = nullptr;  // with & before the mnemonic letter
  bool enabled = true;
  bool rightJustified = false;  // shown at the right end of the bar
  bool separator = false;
};

enum class DialogControlKind : std::uint8_t {
  staticText,
  blackFrame,
  edit,
  pushButton,
  checkBox,  // an automatic check box: it toggles its own mark
  horizontalScrollBar,
};

// Control style bits, as far as the shell needs them.
inline constexpr unsigned kCtlCentre = 1u << 0;       // text centred horizontally
inline constexpr unsigned kCtlVCentre = 1u << 1;      // text centred vertically
inline constexpr unsigned kCtlReadOnly = 1u << 2;     // edit box
inline constexpr unsigned kCtlAutoHScroll = 1u << 3;  // edit box scrolls horizontally
inline constexpr unsigned kCtlTabStop = 1u << 4;
inline constexpr unsigned kCtlGroup = 1u << 5;
inline constexpr unsigned kCtlDefault = 1u << 6;  // the default push button
inline constexpr unsigned kCtlHidden = 1u << 7;
inline constexpr unsigned kCtlDisabled = 1u << 8;

inline constexpr int kNoControlId = -1;

// Positions and sizes in dialog units: x × average char width / 4,
// y × char height / 8 of the dialog's font.
struct DialogControlLayout {
  DialogControlKind kind = DialogControlKind::staticText;
  int id = kNoControlId;
  int x = 0, y = 0, width = 0, height = 0;
  const tchar* text = nullptr;
  unsigned style = 0;
};

struct DialogTemplateLayout {
  int id = 0;
  const tchar* title = nullptr;
  int width = 0, height = 0;        // client size in dialog units
  const tchar* fontName = nullptr;  // the face the layout was made for; the shell uses a Japanese face it has
  int pointSize = 9;
  bool closeBox = false;
  std::span<const DialogControlLayout> controls;
};

// A small square picture drawn with one character per pixel; each character
// is looked up in `palette` ("c" + 0xRRGGBB pairs); '.' is transparent.
struct IconPaletteEntry {
  char key = '.';
  std::uint32_t rgb = 0;
};

struct IconLayout {
  int id = 0;  // the icon group number
  std::span<const char* const> rows;
  std::span<const IconPaletteEntry> palette;
};

// Background of a pane window class where no canvas covers it.
struct PaneClassLayout {
  const char* className = "img_data";
  std::uint32_t background = 0x000000;
};

struct ShellLayout {
  const char* desktopFileName = "";
  std::span<const MenuItemLayout> menu;
  std::span<const int> statusPartEdges;  // right edges in client pixels
  bool scrollBars = false;               // the main window's own two bars
  std::span<const PaneClassLayout> paneClasses;
  std::span<const DialogTemplateLayout> dialogs;
  IconLayout icon;
  int timerId = 100;
  int timerIntervalMs = 750;
  int initialWidth = 800;  // the main window's outer size at start
  int initialHeight = 600;
};

// The program side of the main window. The shell calls these on the one
// user-interface thread, in event order; `ui` is the shell itself.
class ShellHandlers {
 public:
  virtual ~ShellHandlers() = default;

  // The main window and its status bar exist but are not shown yet. Returns a
  // command id to post (handled once the event loop runs), or 0.
  virtual int OnCreate(Ui& ui) = 0;
  // The main window is shown and laid out; the timer starts right after.
  virtual void OnShown(Ui&) {}
  // The user asks to close the main window; false keeps it open.
  virtual bool OnCloseRequest(Ui&) { return true; }
  virtual void OnDestroy(Ui&) {}

  // Every key press of the main window, with its virtual-key code.
  virtual void OnKeyDown(Ui&, int /*virtualKey*/) {}
  virtual void OnCommand(Ui&, int /*commandId*/) {}
  virtual void OnTimer(Ui&, int /*timerId*/) {}
  virtual void OnSize(Ui&) {}
  // A scroll request of one of the main window's own bars: request codes as in
  // DialogProc (0 line left/up … 5 thumb track, 8 end of scrolling).
  virtual void OnScroll(Ui&, ScrollBarKind /*bar*/, int /*request*/, int /*thumbPosition*/) {}
  // The pointer moved over the main window itself (its empty client area,
  // menu bar or scroll bars), not over a pane or the status bar.
  virtual void OnPointerMoveMain(Ui&) {}

  // The wheel turned over the main window or a pane: `delta` in 1/120 notch,
  // positive away from the user; `keys` holds kWheelShift / kWheelControl.
  virtual void OnWheel(Ui&, int /*delta*/, unsigned /*keys*/) {}
  // Files dropped on the main window, in the order the desktop gives them. A
  // null entry is a file whose name the build's text cannot carry.
  virtual void OnDropFiles(Ui&, std::span<const tchar* const> /*paths*/) {}
  // Something may have changed about a file the program watches
  // (Ui::WatchFile).
  virtual void OnFileChanged(Ui&, int /*watchId*/) {}

  // The canvas block a pane window paints: a complete 24-bit BMP file in
  // memory. Empty: the pane shows its class background only.
  virtual std::span<const std::uint8_t> PaneCanvas(int paneIndex) = 0;
  // After a pane window has copied its canvas to the screen.
  virtual void OnPanePainted(Ui&, WindowId /*pane*/, int /*paneIndex*/) {}
  // Pointer position in the pane window's client coordinates.
  virtual void OnPanePointerMove(Ui&, WindowId /*pane*/, int /*paneIndex*/, int /*x*/, int /*y*/) {}
};

}  // namespace vask
