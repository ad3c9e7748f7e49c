#pragma once
// What the programs ask of a desktop. The behaviour code talks to this
// interface only; platform/qt/ is the real desktop and tests/support has a
// scripted one. Texts and paths cross it in the build's text type.
#include <cstddef>
#include <cstdint>
#include <span>

#include "text/text.h"

namespace vask {

// Windows are plain numbers; 0 is "no window".
using WindowId = int;
inline constexpr WindowId kNoWindow = 0;
inline constexpr WindowId kMainWindow = 1;
inline constexpr WindowId kStatusBar = 200;

// Message box flags and results, with the values the programs pass.
inline constexpr unsigned kMbOk = 0;
inline constexpr unsigned kMbOkCancel = 1;
inline constexpr unsigned kMbYesNoCancel = 3;
inline constexpr unsigned kMbYesNo = 4;
inline constexpr unsigned kMbIconError = 16;
inline constexpr unsigned kMbIconQuestion = 32;
inline constexpr unsigned kMbIconWarning = 48;
inline constexpr unsigned kMbIconInformation = 64;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

struct FileFilter {
  const tchar* description;
  const tchar* pattern;  // "*.spr"
};

// One Open or Save dialog. `buffer` holds the starting name on entry and the
// chosen full path on a true result, bounded by `capacity` units.
struct FileDialogRequest {
  WindowId owner = kMainWindow;
  std::span<const FileFilter> filters;
  int filterIndex = 1;
  const tchar* title = nullptr;  // null: the desktop's own title
  tchar* buffer = nullptr;
  std::size_t capacity = 0;
  bool mustExist = false;                   // Open: only existing files
  bool overwritePrompt = false;             // Save: ask before replacing
  const tchar* defaultExtension = nullptr;  // appended to a name typed without one
};

// Why a dialog that the user answered with a file still returns no path.
enum class ChosenPathFault {
  none,
  notRepresentable,  // the name holds a character the build's text cannot carry
  tooLong,           // the path does not fit the request's buffer
};

struct FileDialogResult {
  bool ok = false;
  int fileNamePosition = 0;   // index of the file name's first unit
  int extensionPosition = 0;  // index of the first unit after the last dot, 0 when none
  // With ok false: the file chosen that cannot be taken, and why; the buffer
  // is left as it was. tooLongPath holds the whole path for tooLong.
  ChosenPathFault fault = ChosenPathFault::none;
  tstring tooLongPath;
};

// A path a desktop's dialog returned, as every shell hands it on: a name the
// build's text cannot carry (`carried` false) or one too long for the
// request's buffer gets its fault; any other goes into the buffer, ok true,
// and the shell fills in the positions its dialog reports.
FileDialogResult TakeChosenPath(FileDialogRequest& request, bool carried, const tstring& path);

// Scroll-bar state, applied as range, page and position together.
struct ScrollRecord {
  int minimum = 0;
  int maximum = 0;
  int page = 0;
  int position = 0;
  bool disableNoScroll = false;  // keep the bar visible but disabled when it cannot scroll
};

// The position a bar accepts: clamped to minimum … max(minimum, maximum - page + 1).
// A page of 0 allows the whole range; a negative page allows only the minimum.
int AcceptedScrollPosition(const ScrollRecord& r);

enum class ScrollBarKind { horizontal, vertical };

// A pane's child window: where it sits and which canvas block it paints.
struct PaneWindowLayout {
  const char* className = "img_data";
  WindowId parent = kMainWindow;
  int x = 10, y = 10, width = 0, height = 0;
  // Index of the pane the window paints (0 left/only pane, 1 right pane).
  int paneIndex = 0;
};

// Controls of a modal dialog, as its procedure sees them.
class DialogControls {
 public:
  virtual ~DialogControls() = default;
  virtual void SetItemText(int controlId, const tchar* text) = 0;
  virtual void SetCheck(int controlId, bool checked) = 0;
  // Applies the record to a scroll-bar control and returns the accepted position.
  virtual int SetScrollInfo(int controlId, const ScrollRecord& record, bool redraw) = 0;
  virtual void EndDialog(int result) = 0;
};

// A dialog procedure in plain code. Each handler returns whether it handled
// the message. Scroll request codes are those of the scroll bars: 0 line
// left, 1 line right, 2 page left, 3 page right, 4 thumb position, 5 thumb
// track, 6 to the start, 7 to the end, 8 end of scrolling.
class DialogProc {
 public:
  virtual ~DialogProc() = default;
  virtual bool OnInit(DialogControls& controls) = 0;
  // `param` is the command's whole first parameter: id in the low half,
  // notification code in the high half.
  virtual bool OnCommand(DialogControls& controls, std::uint32_t param) = 0;
  // `controlId` 0 means the message names no scroll-bar control.
  virtual bool OnHScroll(DialogControls&, int /*controlId*/, int /*request*/, int /*thumbPosition*/) { return false; }
};

class Ui {
 public:
  virtual ~Ui() = default;

  virtual FileDialogResult OpenFileDialog(FileDialogRequest& request) = 0;
  virtual FileDialogResult SaveFileDialog(FileDialogRequest& request) = 0;
  // Modal; returns the button chosen: kIdOk, kIdCancel, kIdYes or kIdNo.
  // Closing a box that has a cancel button counts as cancel; closing a
  // yes/no box without one counts as no.
  virtual int MessageBox(WindowId owner, const tchar* text, const tchar* caption, unsigned flags) = 0;

  virtual void SetWindowTitle(WindowId window, const tchar* title) = 0;
  virtual void SetStatusText(int part, const tchar* text) = 0;
  virtual void ShowStatusBar(bool visible) = 0;
  // The status bar docks itself along the main window's new bottom edge.
  virtual void StatusBarSizeChanged() = 0;

  // Invalidate the whole client area and paint at once; kNoWindow is ignored.
  virtual void RepaintWindow(WindowId window) = 0;
  virtual WindowId CreatePaneWindow(const PaneWindowLayout& layout) = 0;
  virtual void DestroyWindow(WindowId window) = 0;
  virtual void MoveWindow(WindowId window, int x, int y, int width, int height, bool repaint) = 0;
  // Client area size of a window; false when it cannot be measured.
  virtual bool GetClientSize(WindowId window, int& width, int& height) = 0;
  // Applies a record to one of the main window's own scroll bars; returns the accepted position.
  virtual int SetScrollInfo(ScrollBarKind bar, const ScrollRecord& record) = 0;

  // Enables or grays one menu item by command id and redraws the menu bar.
  virtual void SetMenuItemEnabled(int commandId, bool enabled) = 0;

  // Runs dialog `templateId` (102 help, 104 transparent colour) modally.
  virtual int RunModalDialog(int templateId, WindowId owner, DialogProc& proc) = 0;

  // Whether a key is held down right now (the handlers ask for Ctrl and
  // Shift while they handle a key). A desktop that cannot tell says no.
  virtual bool IsKeyHeld(int /*virtualKey*/) { return false; }
  // A timer of the program's own besides the shell's periodic one: ticks
  // reach ShellHandlers::OnTimer with `timerId` every `intervalMs`. Starting
  // a running timer again restarts it with the new interval.
  virtual void StartTimer(int /*timerId*/, int /*intervalMs*/) {}
  virtual void StopTimer(int /*timerId*/) {}
  // A pane window paints its canvas enlarged `factor` times, each canvas
  // pixel a square of factor × factor screen pixels (never smoothed). The
  // window's size is the program's to set; pointer positions stay in the
  // window's own pixels.
  virtual void SetPaneZoom(WindowId /*pane*/, int /*factor*/) {}

  // Follows what the name `path` stands for, under `watchId`: a write into
  // the file, another file renamed over it, its deletion and a file made
  // under its name again each reach ShellHandlers::OnFileChanged(watchId)
  // soon after, on the thread of every other event, also after a rename has
  // put a new file in the old one's place. One change may arrive as several
  // events, and events may arrive for changes that leave the file as it was
  // (another file of its folder): the program looks at the file itself.
  // Watching again under an id replaces its path; a null path ends it.
  virtual void WatchFile(int /*watchId*/, const tchar* /*path*/) {}
  // Milliseconds on a steady clock that is never set back, for the waits
  // the programs time themselves.
  virtual std::int64_t NowMilliseconds();
  // One text across the whole status bar, over its parts, until the next
  // one or null; the parts keep their texts underneath and come back.
  virtual void SetStatusMessage(const tchar* /*text*/) {}
};

// Key flags that come with a wheel notch.
inline constexpr unsigned kWheelShift = 0x0004;
inline constexpr unsigned kWheelControl = 0x0008;
// One notch of the wheel; finer wheels send parts of it.
inline constexpr int kWheelNotch = 120;

// A desktop that shows nothing: dialogs cancel, boxes answer OK. For the
// command-line tool, which works without a window.
class NullUi : public Ui {
 public:
  FileDialogResult OpenFileDialog(FileDialogRequest&) override { return {}; }
  FileDialogResult SaveFileDialog(FileDialogRequest&) override { return {}; }
  int MessageBox(WindowId, const tchar*, const tchar*, unsigned) override { return kIdOk; }
  void SetWindowTitle(WindowId, const tchar*) override {}
  void SetStatusText(int, const tchar*) override {}
  void ShowStatusBar(bool) override {}
  void StatusBarSizeChanged() override {}
  void RepaintWindow(WindowId) override {}
  WindowId CreatePaneWindow(const PaneWindowLayout&) override { return kNoWindow; }
  void DestroyWindow(WindowId) override {}
  void MoveWindow(WindowId, int, int, int, int, bool) override {}
  bool GetClientSize(WindowId, int&, int&) override { return false; }
  int SetScrollInfo(ScrollBarKind, const ScrollRecord& r) override { return AcceptedScrollPosition(r); }
  void SetMenuItemEnabled(int, bool) override {}
  int RunModalDialog(int, WindowId, DialogProc&) override { return kIdOk; }
};

}  // namespace vask
