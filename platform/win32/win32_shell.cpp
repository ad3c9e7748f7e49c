#include "platform/win32/win32_shell.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas_block.h"
#include "platform/win32_text.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
// clang-format on

// windows.h names the A or W function MessageBox; here it is the Ui member.
#undef MessageBox

namespace vask {

namespace {

using ostring = std::basic_string<TCHAR>;

// The build's text is the text the generic (A or W) functions take: CP932
// bytes in the code-page build, UTF-16 units in the other.
static_assert(sizeof(tchar) == sizeof(TCHAR), "the build's text must be the API's text");
const TCHAR* Os(const tchar* text) { return reinterpret_cast<const TCHAR*>(text); }

// Class names are ASCII.
ostring AsciiName(const char* name) {
  ostring out;
  for (const char* p = name; p != nullptr && *p != 0; ++p) out += static_cast<TCHAR>(*p);
  return out;
}

int MessageBoxOs(HWND owner, const TCHAR* text, const TCHAR* caption, UINT flags) {
#if defined(UNICODE)
  return ::MessageBoxW(owner, text, caption, flags);
#else
  return ::MessageBoxA(owner, text, caption, flags);
#endif
}

constexpr UINT_PTR kStatusBarChildId = 200;

struct PaneRecord {
  WindowId id = kNoWindow;
  int paneIndex = 0;
  int zoom = 1;
};

}  // namespace

struct Win32Shell::Impl {
  Impl(Win32Shell& s, HINSTANCE i, const ShellLayout& l, ShellHandlers& h)
      : shell(s), instance(i), layout(l), handlers(h) {}

  Win32Shell& shell;
  HINSTANCE instance;
  ShellLayout layout;
  ShellHandlers& handlers;
  HWND main = nullptr;
  HWND status = nullptr;
  std::map<WindowId, HWND> paneWindows;
  std::map<HWND, PaneRecord> panes;
  std::vector<HBRUSH> brushes;  // made for pane classes, freed at the end
  WindowId nextPane = 1000;
  bool created = false;
  // The program's watched files by watch id: the changes of each one's
  // folder, read as they come (ReadDirectoryChangesW into `buffer`, its
  // event waited for by the message loop on this thread), which also shows
  // a file renamed over the watched one, its deletion and its return.
  struct FileWatch {
    std::wstring name;  // the file's name in its folder
    HANDLE folder = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    alignas(DWORD) std::uint8_t buffer[8192];
    FileWatch() = default;
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
  };
  std::map<int, std::unique_ptr<FileWatch>> watches;

  HWND Window(WindowId id) const {
    if (id == kMainWindow) return main;
    if (id == kStatusBar) return status;
    auto it = paneWindows.find(id);
    return it == paneWindows.end() ? nullptr : it->second;
  }

  // After a watch's event: whether its changes touch the watched name; the
  // folder is read again for the next ones.
  bool WatchFired(int watchId);
  bool RegisterClasses();
  LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT PaneProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void DropFiles(HDROP drop);
  static void SetStatusParts(HWND bar, std::span<const int> layoutEdges);
};

namespace {

// One shell per process: the window procedures find it here.
Win32Shell::Impl* g_shell = nullptr;

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (g_shell == nullptr) return DefWindowProc(hwnd, msg, wp, lp);
  return g_shell->MainProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK PaneWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (g_shell == nullptr) return DefWindowProc(hwnd, msg, wp, lp);
  return g_shell->PaneProc(hwnd, msg, wp, lp);
}

HBRUSH PaneBrush(std::uint32_t rgb, std::vector<HBRUSH>& made) {
  if (rgb == 0x000000) return static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  if (rgb == 0xFFFFFF) return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  HBRUSH b = CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  made.push_back(b);
  return b;
}

}  // namespace

bool Win32Shell::Impl::RegisterClasses() {
  // No class styles, no extra bytes, icon group 101 large and small, the
  // arrow cursor; the main class carries the menu "main_menu".
  HICON icon = LoadIcon(instance, MAKEINTRESOURCE(layout.icon.id));
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  const ostring mainName = AsciiName("img_main");
  const ostring menuName = AsciiName("main_menu");
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.hCursor = arrow;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszMenuName = menuName.c_str();
  wc.lpszClassName = mainName.c_str();
  if (RegisterClassEx(&wc) == 0) return false;
  for (const PaneClassLayout& c : layout.paneClasses) {
    const ostring name = AsciiName(c.className);
    WNDCLASSEX pc{};
    pc.cbSize = sizeof pc;
    pc.lpfnWndProc = PaneWindowProc;
    pc.hInstance = instance;
    pc.hIcon = icon;
    pc.hIconSm = icon;
    pc.hCursor = arrow;
    pc.hbrBackground = PaneBrush(c.background, brushes);
    pc.lpszClassName = name.c_str();
    if (RegisterClassEx(&pc) == 0) return false;
  }
  return true;
}

void Win32Shell::Impl::DropFiles(HDROP drop) {
  // Names come as UTF-16 and are turned into the build's text; a name the
  // build cannot carry goes as null, so the program can say so.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<tstring> paths(count);
  std::vector<bool> carried(count, false);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring wide(length + 1, L'\0');
    DragQueryFileW(drop, i, wide.data(), length + 1);
    wide.resize(length);
    carried[i] = win32::WideToText(wide, paths[i]);
  }
  DragFinish(drop);
  if (count == 0) return;
  std::vector<const tchar*> list;
  for (UINT i = 0; i < count; ++i) list.push_back(carried[i] ? paths[i].c_str() : nullptr);
  handlers.OnDropFiles(shell, list);
}

namespace {

// The window's DPI: Windows 10's per-window call where there is one, else
// the screen's.
UINT DpiOf(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr) {
    if (const UINT dpi = getDpiForWindow(window); dpi != 0) return dpi;
  }
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace

// The layout's part edges are pixels at 96 DPI; the bar's font grows with
// the DPI (the programs are DPI aware, so Windows does not stretch them), and
// the parts grow with it, so each text fits its part as it does at 100 %.
void Win32Shell::Impl::SetStatusParts(HWND bar, std::span<const int> layoutEdges) {
  const UINT dpi = DpiOf(GetParent(bar));
  std::vector<int> edges;
  for (const int e : layoutEdges)
    edges.push_back(e < 0 ? e : MulDiv(e, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI));
  SendMessage(bar, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

LRESULT Win32Shell::Impl::MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      main = hwnd;
      status = CreateWindowEx(0, STATUSCLASSNAME, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | SBARS_SIZEGRIP, 0, 0, 0,
                              0, hwnd, reinterpret_cast<HMENU>(kStatusBarChildId), instance, nullptr);
      SetStatusParts(status, layout.statusPartEdges);
      const int posted = handlers.OnCreate(shell);
      if (posted != 0) PostMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(posted), 0);
      created = true;
      DragAcceptFiles(hwnd, TRUE);
      return 0;
    }
    case WM_DESTROY:
      handlers.OnDestroy(shell);
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      if (!handlers.OnCloseRequest(shell)) return 0;
      break;
    case WM_SIZE:
      if (created) handlers.OnSize(shell);
      return 0;
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale: the size Windows suggests,
      // and parts that fit the status bar's font there. The canvas keeps
      // one of its pixels to one of the screen's.
      SetStatusParts(status, layout.statusPartEdges);
      const RECT* suggested = reinterpret_cast<const RECT*>(lp);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      // The window's own bars only; the main window has no bar controls.
      if (lp == 0)
        handlers.OnScroll(shell, msg == WM_HSCROLL ? ScrollBarKind::horizontal : ScrollBarKind::vertical, LOWORD(wp),
                          HIWORD(wp));
      return 0;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE: handlers.OnPointerMoveMain(shell); return 0;
    case WM_KEYDOWN: handlers.OnKeyDown(shell, static_cast<int>(wp)); return 0;
    case WM_COMMAND: handlers.OnCommand(shell, LOWORD(wp)); return 0;
    case WM_TIMER: handlers.OnTimer(shell, static_cast<int>(wp)); return 0;
    case WM_MOUSEWHEEL:
      handlers.OnWheel(shell, GET_WHEEL_DELTA_WPARAM(wp), GET_KEYSTATE_WPARAM(wp) & (MK_SHIFT | MK_CONTROL));
      return 0;
    case WM_MOUSEHWHEEL:
      // Tilting right scrolls right, as Shift with the wheel turned back does.
      handlers.OnWheel(shell, -GET_WHEEL_DELTA_WPARAM(wp),
                       (GET_KEYSTATE_WPARAM(wp) & (MK_SHIFT | MK_CONTROL)) | kWheelShift);
      return 0;
    case WM_DROPFILES: DropFiles(reinterpret_cast<HDROP>(wp)); return 0;
    default: break;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

LRESULT Win32Shell::Impl::PaneProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto it = panes.find(hwnd);
  if (it == panes.end()) return DefWindowProc(hwnd, msg, wp, lp);
  const PaneRecord pane = it->second;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (const std::optional<CanvasBlockView> v = ViewCanvasBlock(handlers.PaneCanvas(pane.paneIndex))) {
        // The block's own info header describes its rows, either order.
        const auto* info = reinterpret_cast<const BITMAPINFO*>(v->infoHeader.data());
        if (pane.zoom == 1) {
          SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(v->width), static_cast<DWORD>(v->height), 0, 0, 0,
                            static_cast<UINT>(v->height), v->rows, info, DIB_RGB_COLORS);
        } else {
          // Each canvas pixel a square of zoom × zoom, never smoothed.
          SetStretchBltMode(dc, COLORONCOLOR);
          StretchDIBits(dc, 0, 0, v->width * pane.zoom, v->height * pane.zoom, 0, 0, v->width, v->height, v->rows, info,
                        DIB_RGB_COLORS, SRCCOPY);
        }
      }
      EndPaint(hwnd, &ps);
      handlers.OnPanePainted(shell, pane.id, pane.paneIndex);
      return 0;
    }
    case WM_MOUSEMOVE: handlers.OnPanePointerMove(shell, pane.id, pane.paneIndex, LOWORD(lp), HIWORD(lp)); return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      // The wheel over a pane scrolls the window it lies in. Passed up
      // here: Wine's DefWindowProc leaves a tilt (WM_MOUSEHWHEEL) with the
      // child.
      return SendMessage(GetParent(hwnd), msg, wp, lp);
    default: break;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

Win32Shell::Win32Shell(void* instance, const ShellLayout& layout, ShellHandlers& handlers)
    : impl_(std::make_unique<Impl>(*this, static_cast<HINSTANCE>(instance), layout, handlers)) {
  g_shell = impl_.get();
}

Win32Shell::~Win32Shell() {
  for (HBRUSH b : impl_->brushes) DeleteObject(b);
  impl_->watches.clear();
  if (g_shell == impl_.get()) g_shell = nullptr;
}

bool Win32Shell::Create() {
  Impl& d = *impl_;
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  if (!d.RegisterClasses()) return false;
  DWORD style = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
  if (d.layout.scrollBars) style |= WS_VSCROLL | WS_HSCROLL;
  const ostring mainName = AsciiName("img_main");
  // The title is the program's to set while it is created.
  HWND w = CreateWindowEx(0, mainName.c_str(), TEXT(""), style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, nullptr, nullptr, d.instance, nullptr);
  if (w == nullptr) return false;
  d.handlers.OnShown(*this);
  return true;
}

int Win32Shell::Run() {
  Impl& d = *impl_;
  SetTimer(d.main, static_cast<UINT_PTR>(d.layout.timerId), static_cast<UINT>(d.layout.timerIntervalMs), nullptr);
  // The messages as GetMessage would take them, and between them the
  // folders' changes, so a change reaches the program on the thread of
  // every other event.
  int result = 0;
  for (bool running = true; running;) {
    std::vector<HANDLE> events;
    std::vector<int> ids;
    for (const auto& [id, watch] : d.watches) {
      events.push_back(watch->overlapped.hEvent);
      ids.push_back(id);
    }
    const DWORD n = static_cast<DWORD>(events.size());
    const DWORD woke = MsgWaitForMultipleObjectsEx(n, events.data(), INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke < WAIT_OBJECT_0 + n) {
      const int id = ids[woke - WAIT_OBJECT_0];
      if (d.WatchFired(id)) d.handlers.OnFileChanged(*this, id);
      continue;
    }
    if (woke != WAIT_OBJECT_0 + n) d.watches.clear();  // a failed wait: the loop goes on without watches
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        result = static_cast<int>(msg.wParam);
        running = false;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  KillTimer(d.main, static_cast<UINT_PTR>(d.layout.timerId));
  return result;
}

namespace {

constexpr DWORD kWatchedChanges =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

bool ReadChanges(HANDLE folder, std::uint8_t* buffer, DWORD size, OVERLAPPED& overlapped) {
  return ReadDirectoryChangesW(folder, buffer, size, FALSE, kWatchedChanges, nullptr, &overlapped, nullptr) != 0;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

Win32Shell::Impl::FileWatch::~FileWatch() {
  if (folder == INVALID_HANDLE_VALUE) return;
  CancelIoEx(folder, &overlapped);
  DWORD unused = 0;
  GetOverlappedResult(folder, &overlapped, &unused, TRUE);  // the buffer stays ours until the read has ended
  CloseHandle(folder);
  CloseHandle(overlapped.hEvent);
}

bool Win32Shell::Impl::WatchFired(int watchId) {
  FileWatch& w = *watches.at(watchId);
  DWORD bytes = 0;
  const bool read = GetOverlappedResult(w.folder, &w.overlapped, &bytes, FALSE) != 0;
  // A change of the watched name, or more changes than the buffer held
  // (nothing to tell them apart by): the program looks at the file itself.
  bool ours = !read || bytes == 0;
  for (DWORD at = 0; read && at + sizeof(FILE_NOTIFY_INFORMATION) <= bytes;) {
    const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(w.buffer + at);
    if (SameName(std::wstring_view(info->FileName, info->FileNameLength / sizeof(wchar_t)), w.name)) ours = true;
    if (info->NextEntryOffset == 0) break;
    at += info->NextEntryOffset;
  }
  ResetEvent(w.overlapped.hEvent);
  if (!ReadChanges(w.folder, w.buffer, sizeof(w.buffer), w.overlapped)) {
    watches.erase(watchId);  // the folder is gone: nothing more will come
    return true;
  }
  return ours;
}

void Win32Shell::WatchFile(int watchId, const tchar* path) {
  Impl& d = *impl_;
  d.watches.erase(watchId);
  std::wstring wide;
  if (path == nullptr || !win32::TextToWide(tstring_view(path, TextLength(path)), wide)) return;
  const std::size_t slash = wide.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : wide.substr(0, slash + 1);
  auto w = std::make_unique<Impl::FileWatch>();
  w->name = slash == std::wstring::npos ? wide : wide.substr(slash + 1);
  w->folder = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (w->folder == INVALID_HANDLE_VALUE) return;
  w->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (w->overlapped.hEvent == nullptr || !ReadChanges(w->folder, w->buffer, sizeof(w->buffer), w->overlapped)) {
    if (w->overlapped.hEvent != nullptr) CloseHandle(w->overlapped.hEvent);
    CloseHandle(w->folder);
    w->folder = INVALID_HANDLE_VALUE;
    return;
  }
  d.watches[watchId] = std::move(w);
}

void Win32Shell::SetStatusMessage(const tchar* text) {
  HWND bar = impl_->status;
  if (bar == nullptr) return;
  // The simple mode shows one text over the whole bar and keeps the parts'.
  const bool shown = text != nullptr && *text != 0;
  SendMessage(bar, SB_SIMPLE, shown ? TRUE : FALSE, 0);
  if (shown) SendMessage(bar, SB_SETTEXT, SB_SIMPLEID, reinterpret_cast<LPARAM>(text));
}

namespace {

tstring FilterText(std::span<const FileFilter> filters) {
  tstring out;
  for (const FileFilter& f : filters) {
    out += f.description;
    out += tchar(0);
    out += f.pattern;
    out += tchar(0);
  }
  out += tchar(0);
  return out;
}

std::wstring Wide(const tchar* text) {
  std::wstring out;
  if (text != nullptr) win32::TextToWide(tstring_view(text, TextLength(text)), out);
  return out;
}

// The dialogs run on UTF-16 in both builds: the ANSI dialog of the
// code-page build would hand back the system's look-alike of a name it
// cannot spell (café.gra as cafe.gra), a file that may exist and is not the
// one chosen. The chosen name comes back only when the build's text holds
// it exactly.
FileDialogResult RunFileDialog(HWND owner, FileDialogRequest& request, bool save) {
  if (request.buffer == nullptr || request.capacity == 0) return {};
  const tstring filter = FilterText(request.filters);
  std::wstring wideFilter;
  win32::TextToWide(filter, wideFilter);
  const std::wstring title = Wide(request.title), defaultExtension = Wide(request.defaultExtension);
  // The name the dialog starts from; the buffer is told its true capacity,
  // in UTF-16 units (a name that fits them but not the build's buffer is
  // too long below).
  std::wstring file = Wide(request.buffer);
  file.resize(std::max(request.capacity, file.size() + 1), L'\0');
  wchar_t fileTitle[256] = {};
  OPENFILENAMEW ofn{};
  // The structure without the fields later versions added.
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = request.filters.empty() ? nullptr : wideFilter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(request.filterIndex);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(request.capacity);
  ofn.lpstrFileTitle = fileTitle;
  ofn.nMaxFileTitle = static_cast<DWORD>(std::size(fileTitle));
  ofn.lpstrTitle = request.title == nullptr ? nullptr : title.c_str();
  ofn.lpstrDefExt = request.defaultExtension == nullptr ? nullptr : defaultExtension.c_str();
  if (save) {
    ofn.Flags = request.overwritePrompt ? OFN_OVERWRITEPROMPT : 0;
  } else {
    ofn.Flags = OFN_HIDEREADONLY | (request.mustExist ? OFN_FILEMUSTEXIST : 0);
  }
  const BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!chosen) return {};
  const std::wstring_view path(file.c_str());
  tstring text, name;
  const bool carried = win32::WideToText(path, text) && win32::WideToText(path.substr(0, ofn.nFileOffset), name);
  FileDialogResult r = TakeChosenPath(request, carried, text);
  if (!r.ok) return r;
  r.fileNamePosition = static_cast<int>(name.size());
  // A name without an extension reports the terminator's place; the
  // programs want 0 then.
  const std::size_t ext = ofn.nFileExtension;
  if (ext > 0 && ext <= path.size() && path[ext - 1] == L'.') {
    tstring before;
    win32::WideToText(path.substr(0, ext), before);
    r.extensionPosition = static_cast<int>(before.size());
  }
  return r;
}

// Range, page and position together. A negative page (a client area
// smaller than its margins) is a page as large as the whole range, which is
// what Windows makes of it as an unsigned number; Wine would take it as 0.
SCROLLINFO ScrollInfoOf(const ScrollRecord& r) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | (r.disableNoScroll ? SIF_DISABLENOSCROLL : 0);
  si.nMin = r.minimum;
  si.nMax = r.maximum;
  const long long whole = static_cast<long long>(r.maximum) - r.minimum + 1;
  si.nPage = r.page >= 0 ? static_cast<UINT>(r.page) : static_cast<UINT>(whole > 0 ? whole : 0);
  si.nPos = r.position;
  return si;
}

// The modal dialogs' procedure: the program's DialogProc over the dialog's
// controls.
class Win32DialogControls final : public DialogControls {
 public:
  explicit Win32DialogControls(DialogProc& proc) : proc_(proc) {}
  DialogProc& proc() { return proc_; }
  void Attach(HWND dialog) { dialog_ = dialog; }

  void SetItemText(int controlId, const tchar* text) override { SetDlgItemText(dialog_, controlId, Os(text)); }
  void SetCheck(int controlId, bool checked) override {
    CheckDlgButton(dialog_, controlId, checked ? BST_CHECKED : BST_UNCHECKED);
  }
  int SetScrollInfo(int controlId, const ScrollRecord& r, bool redraw) override {
    const SCROLLINFO si = ScrollInfoOf(r);
    return ::SetScrollInfo(GetDlgItem(dialog_, controlId), SB_CTL, &si, redraw ? TRUE : FALSE);
  }
  void EndDialog(int result) override { ::EndDialog(dialog_, result); }

 private:
  DialogProc& proc_;
  HWND dialog_ = nullptr;
};

INT_PTR CALLBACK TemplateDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto* controls = reinterpret_cast<Win32DialogControls*>(lp);
    SetWindowLongPtr(dialog, DWLP_USER, lp);
    controls->Attach(dialog);
    return controls->proc().OnInit(*controls) ? TRUE : FALSE;
  }
  auto* controls = reinterpret_cast<Win32DialogControls*>(GetWindowLongPtr(dialog, DWLP_USER));
  if (controls == nullptr) return FALSE;
  switch (msg) {
    case WM_COMMAND: return controls->proc().OnCommand(*controls, static_cast<std::uint32_t>(wp)) ? TRUE : FALSE;
    case WM_HSCROLL: {
      const int id = lp != 0 ? GetDlgCtrlID(reinterpret_cast<HWND>(lp)) : 0;
      return controls->proc().OnHScroll(*controls, id, LOWORD(wp), HIWORD(wp)) ? TRUE : FALSE;
    }
    default: return FALSE;
  }
}

}  // namespace

FileDialogResult Win32Shell::OpenFileDialog(FileDialogRequest& request) {
  return RunFileDialog(impl_->Window(request.owner), request, false);
}

FileDialogResult Win32Shell::SaveFileDialog(FileDialogRequest& request) {
  return RunFileDialog(impl_->Window(request.owner), request, true);
}

int Win32Shell::MessageBox(WindowId owner, const tchar* text, const tchar* caption, unsigned flags) {
  return MessageBoxOs(impl_->Window(owner), Os(text), Os(caption), flags);
}

void Win32Shell::SetWindowTitle(WindowId window, const tchar* title) {
  if (HWND w = impl_->Window(window)) SetWindowText(w, Os(title));
}

void Win32Shell::SetStatusText(int part, const tchar* text) {
  if (impl_->status) SendMessage(impl_->status, SB_SETTEXT, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text));
}

void Win32Shell::ShowStatusBar(bool visible) {
  if (impl_->status) ShowWindow(impl_->status, visible ? SW_SHOW : SW_HIDE);
}

void Win32Shell::StatusBarSizeChanged() {
  if (impl_->status) SendMessage(impl_->status, WM_SIZE, 0, 0);
}

void Win32Shell::RepaintWindow(WindowId window) {
  if (HWND w = impl_->Window(window)) {
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
  }
}

WindowId Win32Shell::CreatePaneWindow(const PaneWindowLayout& layout) {
  Impl& d = *impl_;
  HWND parent = d.Window(layout.parent);
  if (parent == nullptr) return kNoWindow;
  const WindowId id = d.nextPane++;
  // Its first paint comes through the message loop, after the record exists.
  const ostring name = AsciiName(layout.className);
  HWND w = CreateWindowEx(0, name.c_str(), nullptr, WS_CHILD | WS_VISIBLE, layout.x, layout.y, layout.width,
                          layout.height, parent, nullptr, d.instance, nullptr);
  if (w == nullptr) return kNoWindow;
  d.panes[w] = PaneRecord{id, layout.paneIndex, 1};
  d.paneWindows[id] = w;
  return id;
}

void Win32Shell::DestroyWindow(WindowId window) {
  Impl& d = *impl_;
  auto it = d.paneWindows.find(window);
  if (it == d.paneWindows.end()) return;
  HWND w = it->second;
  d.paneWindows.erase(it);
  d.panes.erase(w);
  ::DestroyWindow(w);
}

void Win32Shell::MoveWindow(WindowId window, int x, int y, int width, int height, bool repaint) {
  if (window == kMainWindow) return;
  if (HWND w = impl_->Window(window)) ::MoveWindow(w, x, y, width, height, repaint ? TRUE : FALSE);
}

bool Win32Shell::GetClientSize(WindowId window, int& width, int& height) {
  HWND w = impl_->Window(window);
  if (w == nullptr) return false;
  RECT r;
  // The status bar is measured by its window rectangle: its height is what
  // it takes from the client area.
  const BOOL ok = window == kStatusBar ? GetWindowRect(w, &r) : GetClientRect(w, &r);
  if (!ok) return false;
  width = r.right - r.left;
  height = r.bottom - r.top;
  return true;
}

int Win32Shell::SetScrollInfo(ScrollBarKind bar, const ScrollRecord& r) {
  const SCROLLINFO si = ScrollInfoOf(r);
  if (impl_->main == nullptr || !impl_->layout.scrollBars) return AcceptedScrollPosition(r);
  return ::SetScrollInfo(impl_->main, bar == ScrollBarKind::horizontal ? SB_HORZ : SB_VERT, &si, TRUE);
}

void Win32Shell::SetMenuItemEnabled(int commandId, bool enabled) {
  HWND w = impl_->main;
  if (w == nullptr) return;
  EnableMenuItem(GetMenu(w), static_cast<UINT>(commandId), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  DrawMenuBar(w);
}

int Win32Shell::RunModalDialog(int templateId, WindowId owner, DialogProc& proc) {
  Win32DialogControls controls(proc);
  return static_cast<int>(DialogBoxParam(impl_->instance, MAKEINTRESOURCE(templateId), impl_->Window(owner),
                                         TemplateDialogProc, reinterpret_cast<LPARAM>(&controls)));
}

bool Win32Shell::IsKeyHeld(int virtualKey) { return GetKeyState(virtualKey) < 0; }

void Win32Shell::StartTimer(int timerId, int intervalMs) {
  if (impl_->main)
    SetTimer(impl_->main, static_cast<UINT_PTR>(timerId), static_cast<UINT>(intervalMs < 1 ? 1 : intervalMs), nullptr);
}

void Win32Shell::StopTimer(int timerId) {
  if (impl_->main) KillTimer(impl_->main, static_cast<UINT_PTR>(timerId));
}

void Win32Shell::SetPaneZoom(WindowId pane, int factor) {
  Impl& d = *impl_;
  HWND w = d.Window(pane);
  auto it = d.panes.find(w);
  if (it == d.panes.end()) return;
  it->second.zoom = factor < 1 ? 1 : factor;
  InvalidateRect(w, nullptr, TRUE);
}

}  // namespace vask
