/*
 * Answers the program's file dialogs, message boxes and modal dialogs from queues and keeps what
 * was asked of it, so that a test can play the user and check the result. Each of the three calls
 * EnterModal before it records or takes an answer, so whatever the handler shows is recorded first
 * and uses up the front answers first. An empty queue never blocks. Panes are plain records, and
 * time is the number in now, which RunTimers steps from one due timer to the next.
 */
#include "tests/support/scripted_ui.h"

#include <algorithm>

#include "platform/textconv.h"

namespace vask::testing {

namespace {

// Controls for one run of a dialog. Texts and checks go straight to the ScriptedUi's maps, while
// ended and result live here, so that each run starts open.
class RecordingControls : public DialogControls {
 public:
  explicit RecordingControls(ScriptedUi& ui) : ui_(ui) {}
  void SetItemText(int id, const tchar* text) override { ui_.dialogTexts[id] = text; }
  void SetCheck(int id, bool checked) override { ui_.dialogChecks[id] = checked; }
  int SetScrollInfo(int, const ScrollRecord& record, bool) override { return AcceptedScrollPosition(record); }
  // Only notes the answer; the caller carries on, and RunModalDialog looks at ended once control
  // is back.
  void EndDialog(int code) override {
    ended = true;
    result = code;
  }
  bool ended = false;
  int result = 0;

 private:
  ScriptedUi& ui_;
};

}  // namespace

// For C:/x/abc.gra the name starts at 5 and the extension at 9. In a.b/c the dot lies before the
// name, so the extension position is 0; a dot that ends the path gives the path's length, which is
// not 0.
FileDialogResult DialogPositions(const tstring& path) {
  FileDialogResult r;
  r.ok = true;
  std::size_t name = 0;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (path[i] == '/' || path[i] == '\\') name = i + 1;
  r.fileNamePosition = static_cast<int>(name);
  const std::size_t dot = path.find_last_of('.');
  r.extensionPosition = (dot != tstring::npos && dot >= name) ? static_cast<int>(dot + 1) : 0;
  return r;
}

tstring T(const std::string& utf8) { return FromUtf8Lossy(utf8); }
std::string U8(const tstring& text) { return ToUtf8Lossy(text); }

// Finds destroyed panes too, with alive false. The pointer goes into a vector, so the next
// CreatePaneWindow may invalidate it.
const PaneWindowRecord* ScriptedUi::Window(WindowId id) const {
  for (const auto& w : windows)
    if (w.id == id) return &w;
  return nullptr;
}

int ScriptedUi::LiveWindowCount() const {
  return static_cast<int>(std::count_if(windows.begin(), windows.end(), [](const auto& w) { return w.alive; }));
}

void ScriptedUi::EnterModal() {
  if (!whileModal) return;
  // Not again from inside itself: a box that the handler shows stays one.
  const std::function<void()> hook = std::move(whileModal);
  whileModal = nullptr;
  hook();
  // A handler that installed a successor keeps it; otherwise the same one is armed again for the
  // next modal call.
  if (!whileModal) whileModal = hook;
}

// A 10 ms timer started at 1000 fires at 1010 and 1020 in RunTimers(25), which leaves now at 1025
// and the timer due at 1030.
void ScriptedUi::RunTimers(int ms, const std::function<void(int timerId)>& fire) {
  const std::int64_t end = now + ms;
  for (;;) {
    auto next = timerDue_.end();
    // On a tie the lowest id wins: the map runs in id order and only a strictly earlier time
    // replaces the pick.
    for (auto it = timerDue_.begin(); it != timerDue_.end(); ++it)
      if (it->second <= end && (next == timerDue_.end() || it->second < next->second)) next = it;
    if (next == timerDue_.end()) break;
    const int id = next->first;
    now = next->second;
    // Set before the call, because fire may stop this timer and so invalidate next. The step of at
    // least 1 keeps an interval of 0 from firing at one instant without end.
    next->second += std::max(1, timers[id]);
    fire(id);
  }
  now = end;
}

void ScriptedUi::WatchFile(int watchId, const tchar* path) {
  if (path == nullptr)
    watches.erase(watchId);
  else
    watches[watchId] = path;
}

void ScriptedUi::SetStatusMessage(const tchar* text) {
  statusMessage = text != nullptr ? text : TX("");
  if (!statusMessage.empty()) statusMessageLog.push_back(statusMessage);
}

FileDialogResult ScriptedUi::RunFileDialog(FileDialogRequest& request, bool save) {
  EnterModal();
  FileDialogRecord rec;
  rec.save = save;
  rec.startName = request.buffer ? tstring(request.buffer, TextLength(request.buffer, request.capacity)) : tstring();
  rec.title = request.title ? tstring(request.title) : tstring();
  for (const FileFilter& f : request.filters) rec.filters.emplace_back(f.description, f.pattern);
  rec.capacity = request.capacity;
  rec.mustExist = request.mustExist;
  rec.overwritePrompt = request.overwritePrompt;
  rec.defaultExtension = request.defaultExtension ? tstring(request.defaultExtension) : tstring();
  fileDialogs.push_back(rec);
  // No queued answer counts as a cancel, like a queued nullopt.
  if (files_.empty()) return {};
  std::optional<tstring> answer = std::move(files_.front());
  files_.pop_front();
  if (!answer) return {};
  FileDialogResult refused;
  if (*answer == tstring(1, kUnrepresentable)) {
    refused.fault = ChosenPathFault::notRepresentable;
    return refused;
  }
  tstring path = *answer;
  FileDialogResult r = DialogPositions(path);
  // A name typed without an extension gets the default one, as a desktop does.
  if (save && r.extensionPosition == 0 && request.defaultExtension) {
    path += TX(".");
    path += request.defaultExtension;
    r = DialogPositions(path);
  }
  // The 1 is for the terminator, and the default extension is already counted: abc with gra added
  // needs a capacity of 8. A refusal leaves the caller's buffer as it was.
  if (path.size() + 1 > request.capacity) {  // the desktop refuses a path its buffer cannot hold
    refused.fault = ChosenPathFault::tooLong;
    refused.tooLongPath = path;
    return refused;
  }
  CopyText(request.buffer, request.capacity, path);
  return r;
}

FileDialogResult ScriptedUi::OpenFileDialog(FileDialogRequest& request) { return RunFileDialog(request, false); }
FileDialogResult ScriptedUi::SaveFileDialog(FileDialogRequest& request) { return RunFileDialog(request, true); }

int ScriptedUi::MessageBox(WindowId owner, const tchar* text, const tchar* caption, unsigned flags) {
  EnterModal();
  boxes.push_back({owner, text ? text : TX(""), caption ? caption : TX(""), flags});
  if (buttons_.empty()) return kIdOk;
  const int b = buttons_.front();
  buttons_.pop_front();
  return b;
}

void ScriptedUi::SetWindowTitle(WindowId window, const tchar* title) { titles[window] = title ? title : TX(""); }

void ScriptedUi::SetStatusText(int part, const tchar* text) {
  status[part] = text ? text : TX("");
  statusLog.emplace_back(part, status[part]);
}

void ScriptedUi::ShowStatusBar(bool visible) {
  statusBarVisible = visible;
  statusBarShows.push_back(visible);
}

void ScriptedUi::RepaintWindow(WindowId window) {
  if (window != kNoWindow) repaints.push_back(window);
}

WindowId ScriptedUi::CreatePaneWindow(const PaneWindowLayout& layout) {
  const WindowId id = nextWindow_++;
  windows.push_back({id, layout, true});
  return id;
}

// The record stays, so ids are not reused and a test can still read the last layout.
void ScriptedUi::DestroyWindow(WindowId window) {
  for (auto& w : windows)
    if (w.id == window) w.alive = false;
}

void ScriptedUi::MoveWindow(WindowId window, int x, int y, int width, int height, bool repaint) {
  for (auto& w : windows)
    if (w.id == window) {
      w.layout.x = x;
      w.layout.y = y;
      w.layout.width = width;
      w.layout.height = height;
    }
  if (repaint) RepaintWindow(window);
}

bool ScriptedUi::GetClientSize(WindowId window, int& width, int& height) {
  if (window == kMainWindow) {
    width = clientWidth;
    height = clientHeight;
    return true;
  }
  for (const auto& w : windows)
    if (w.id == window && w.alive) {
      width = w.layout.width;
      height = w.layout.height;
      return true;
    }
  return false;
}

// The two records differ on purpose: scrollBars holds the position as accepted, scrollCalls the
// request as made.
int ScriptedUi::SetScrollInfo(ScrollBarKind bar, const ScrollRecord& record) {
  ScrollRecord applied = record;
  applied.position = AcceptedScrollPosition(record);
  scrollBars[bar] = applied;
  scrollCalls.push_back({bar, record, applied.position});
  return applied.position;
}

void ScriptedUi::SetMenuItemEnabled(int commandId, bool enabled) { menuEnabled[commandId] = enabled; }

int ScriptedUi::RunModalDialog(int templateId, WindowId, DialogProc& proc) {
  EnterModal();
  dialogsRun.push_back(templateId);
  dialogTexts.clear();
  dialogChecks.clear();
  RecordingControls controls(*this);
  proc.OnInit(controls);
  if (!dialogs_.empty()) {
    std::vector<DialogScript> script = std::move(dialogs_.front());
    // Taken off the queue before its steps run, so that a dialog opened by a step gets the next
    // script.
    dialogs_.pop_front();
    for (auto& step : script) {
      if (controls.ended) break;
      step(proc, controls);
    }
  }
  // Skipped when OnInit or a step has already ended the dialog, since a second command could
  // replace its result.
  if (!controls.ended) proc.OnCommand(controls, static_cast<std::uint32_t>(kIdOk));
  return controls.ended ? controls.result : kIdOk;
}

}  // namespace vask::testing
