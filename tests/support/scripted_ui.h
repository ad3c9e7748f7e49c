#pragma once
// A desktop for tests: file dialogs and message boxes answer from queues,
// and every call is recorded for exact assertions on captions, texts, icons,
// titles, status texts and menu states.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "text/text.h"

namespace vask::testing {

struct BoxRecord {
  WindowId owner;
  tstring text;
  tstring caption;
  unsigned flags;
};

struct FileDialogRecord {
  bool save;
  tstring startName;  // buffer contents when the dialog opened
  tstring title;      // empty when the desktop's own title shows
  std::vector<std::pair<tstring, tstring>> filters;
  std::size_t capacity;
  bool mustExist;
  bool overwritePrompt;
  tstring defaultExtension;
};

struct PaneWindowRecord {
  WindowId id;
  PaneWindowLayout layout;
  bool alive;
};

struct ScrollCall {
  ScrollBarKind bar;
  ScrollRecord record;
  int accepted;
};

// One scripted action on a modal dialog, run after OnInit.
using DialogScript = std::function<void(DialogProc& proc, DialogControls& controls)>;

class ScriptedUi : public Ui {
 public:
  // --- answers -----------------------------------------------------------
  // The next file dialog returns this path (nullopt: the user cancels). The
  // dialog reports the file name and extension positions as a desktop would
  // ('/' or '\\' separate folders; extension after the last dot of the name).
  void QueueFile(std::optional<tstring> path) { files_.push_back(std::move(path)); }
  // The next file dialog is answered with a name the build's text cannot
  // carry (a character outside code page 932 in that build).
  void QueueUnrepresentableFile() { files_.emplace_back(tstring(1, kUnrepresentable)); }
  // The next message box returns this button (boxes answer OK when the queue is empty).
  void QueueButton(int button) { buttons_.push_back(button); }
  // The next modal dialog runs these actions and then closes as by OK.
  void QueueDialog(std::vector<DialogScript> script) { dialogs_.push_back(std::move(script)); }

  // --- records -------------------------------------------------------------
  std::vector<BoxRecord> boxes;
  std::vector<FileDialogRecord> fileDialogs;
  std::map<WindowId, tstring> titles;
  std::map<int, tstring> status;  // part -> text
  std::vector<std::pair<int, tstring>> statusLog;
  std::map<int, bool> menuEnabled;  // command id -> enabled
  std::vector<PaneWindowRecord> windows;
  std::vector<WindowId> repaints;
  std::vector<ScrollCall> scrollCalls;
  std::map<ScrollBarKind, ScrollRecord> scrollBars;
  std::vector<int> dialogsRun;         // template ids
  std::map<int, tstring> dialogTexts;  // last dialog's control texts
  std::map<int, bool> dialogChecks;
  bool statusBarVisible = true;
  std::vector<bool> statusBarShows;  // every ShowStatusBar call
  int statusBarSizeNotices = 0;
  int clientWidth = 800;
  int clientHeight = 600;
  std::set<int> heldKeys;            // virtual keys IsKeyHeld answers yes for
  std::map<int, int> timers;         // running timers: id -> interval
  std::map<WindowId, int> paneZoom;  // last SetPaneZoom per window
  std::map<int, tstring> watches;    // watched files: watch id -> path
  // The steady clock the programs read; tests move it themselves.
  std::int64_t now = 1000000;
  tstring statusMessage;                  // shown across the bar now; empty when none
  std::vector<tstring> statusMessageLog;  // every message shown, in order
  // Runs inside every modal loop (file dialog, box, dialog) as it opens, as
  // the desktop's timers and file events would.
  std::function<void()> whileModal;

  const BoxRecord& LastBox() const { return boxes.back(); }
  tstring Title() const {
    auto it = titles.find(kMainWindow);
    return it == titles.end() ? tstring() : it->second;
  }
  tstring Status(int part) const {
    auto it = status.find(part);
    return it == status.end() ? tstring() : it->second;
  }
  bool MenuEnabled(int id) const {
    auto it = menuEnabled.find(id);
    return it != menuEnabled.end() && it->second;
  }
  const PaneWindowRecord* Window(WindowId id) const;
  int LiveWindowCount() const;
  bool QueuesEmpty() const { return files_.empty() && buttons_.empty() && dialogs_.empty(); }

  // --- Ui ------------------------------------------------------------------
  FileDialogResult OpenFileDialog(FileDialogRequest& request) override;
  FileDialogResult SaveFileDialog(FileDialogRequest& request) override;
  int MessageBox(WindowId owner, const tchar* text, const tchar* caption, unsigned flags) override;
  void SetWindowTitle(WindowId window, const tchar* title) override;
  void SetStatusText(int part, const tchar* text) override;
  void ShowStatusBar(bool visible) override;
  void StatusBarSizeChanged() override { ++statusBarSizeNotices; }
  void RepaintWindow(WindowId window) override;
  WindowId CreatePaneWindow(const PaneWindowLayout& layout) override;
  void DestroyWindow(WindowId window) override;
  void MoveWindow(WindowId window, int x, int y, int width, int height, bool repaint) override;
  bool GetClientSize(WindowId window, int& width, int& height) override;
  int SetScrollInfo(ScrollBarKind bar, const ScrollRecord& record) override;
  void SetMenuItemEnabled(int commandId, bool enabled) override;
  int RunModalDialog(int templateId, WindowId owner, DialogProc& proc) override;
  bool IsKeyHeld(int virtualKey) override { return heldKeys.count(virtualKey) != 0; }
  void StartTimer(int timerId, int intervalMs) override {
    timers[timerId] = intervalMs;
    timerDue_[timerId] = now + intervalMs;
  }
  void StopTimer(int timerId) override {
    timers.erase(timerId);
    timerDue_.erase(timerId);
  }
  // Moves the clock on by `ms`, firing every running timer through `fire`
  // at each of its times in turn, as the desktop's loop would.
  void RunTimers(int ms, const std::function<void(int timerId)>& fire);
  void SetPaneZoom(WindowId pane, int factor) override { paneZoom[pane] = factor; }
  void WatchFile(int watchId, const tchar* path) override;
  std::int64_t NowMilliseconds() override { return now; }
  void SetStatusMessage(const tchar* text) override;

 private:
  FileDialogResult RunFileDialog(FileDialogRequest& request, bool save);
  void EnterModal();
  static constexpr tchar kUnrepresentable = 0x01;
  std::deque<std::optional<tstring>> files_;
  std::deque<int> buttons_;
  std::deque<std::vector<DialogScript>> dialogs_;
  std::map<int, std::int64_t> timerDue_;
  WindowId nextWindow_ = 1000;
};

// The file-name and extension positions a desktop's dialog reports for a path.
FileDialogResult DialogPositions(const tstring& path);

// Text built from UTF-8 at run time (for paths of temporary files).
tstring T(const std::string& utf8);
std::string U8(const tstring& text);

}  // namespace vask::testing

// The tests live in namespace vask and use these by their short names.
namespace vask {
using testing::ScriptedUi;
using testing::T;
using testing::U8;
}  // namespace vask
