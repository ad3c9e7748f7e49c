// The Win32 shell against the real window system (Wine under Xvfb in
// scripts/check-windows-gui): messages reach the handlers translated as the
// Qt shell translates them, panes paint their canvas pixel for pixel, and
// the bars accept what the programs' own scroll model says they accept.
// Without a display no window can be made and the suite skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/textconv.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32_text.h"
#include "viewer/resources.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on
#undef MessageBox

namespace vask {
namespace {

// A canvas block as the programs keep it: a whole 24-bit BMP file.
std::vector<std::uint8_t> Canvas(int width, int height, bool topDown, std::uint32_t (*colour)(int x, int y)) {
  // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes (15 +
  // 3) & ~3 = 16. With 4 rows the file has 54 + 64 = 118 bytes.
  const int stride = (width * 3 + 3) & ~3;
  std::vector<std::uint8_t> file(54 + static_cast<std::size_t>(stride * height), 0);
  // BMP header fields are little-endian, so the lowest byte goes first.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size()));
  // The pixels start at byte 54, after the 14-byte file header and the 40-byte info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  // A negative height marks a BMP whose first stored row is the top one.
  put32(22, static_cast<std::uint32_t>(topDown ? -height : height));
  file[26] = 1;
  file[28] = 24;
  for (int y = 0; y < height; ++y) {
    // A bottom-up file stores the top row last: with height 4, y = 0 goes to row 3. The colour
    // function sees top-down coordinates either way, so both layouts show the same picture.
    const int row = topDown ? y : height - 1 - y;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = colour(x, y);
      const std::size_t p = 54 + static_cast<std::size_t>(row * stride + x * 3);
      // Colours are 0xRRGGBB and BMP stores blue first, so the low byte leads.
      file[p] = static_cast<std::uint8_t>(c);
      file[p + 1] = static_cast<std::uint8_t>(c >> 8);
      file[p + 2] = static_cast<std::uint8_t>(c >> 16);
    }
  }
  return file;
}

// Red grows with x and green with y, so a shifted, flipped or swapped pixel shows. On the 5 by 4
// canvas the largest value is 0xD04430 at (4, 3) and no channel carries into its neighbour; from x
// = 5 on, red would overflow its byte.
std::uint32_t Pattern(int x, int y) { return static_cast<std::uint32_t>(0x102030 + x * 0x300000 + y * 0x000C00); }

// Turns each handler call it records into one line of text, so a test can compare what arrived,
// and in which order, with plain strings. It also supplies the canvas that panes paint, and can
// end the message loop from inside a handler.
struct Recorder : ShellHandlers {
  std::vector<std::string> events;
  std::vector<std::uint8_t> canvas;
  int OnCreate(Ui&) override { return 0; }
  void OnKeyDown(Ui&, int vk) override { events.push_back("key " + std::to_string(vk)); }
  void OnCommand(Ui&, int id) override { events.push_back("command " + std::to_string(id)); }
  void OnTimer(Ui&, int id) override {
    events.push_back("timer " + std::to_string(id));
    // PostQuitMessage makes Run return. The count is tested before it is lowered, so at 0 the
    // timer is recorded and does not end the loop.
    if (id == kSafetyTimer && quitAfterTicks > 0 && --quitAfterTicks == 0) PostQuitMessage(0);
  }
  void OnFileChanged(Ui&, int id) override {
    events.push_back("file " + std::to_string(id));
    if (quitOnFileChange) PostQuitMessage(0);
  }
  // Has to differ from the timer ids 100 and 101 that the message cases send.
  static constexpr int kSafetyTimer = 77;
  int quitAfterTicks = 0;  // ticks of kSafetyTimer before the loop is ended
  bool quitOnFileChange = false;
  void OnScroll(Ui&, ScrollBarKind bar, int request, int thumb) override {
    events.push_back(std::string(bar == ScrollBarKind::horizontal ? "hscroll " : "vscroll ") + std::to_string(request) +
                     " " + std::to_string(thumb));
  }
  void OnWheel(Ui&, int delta, unsigned keys) override {
    events.push_back("wheel " + std::to_string(delta) + " " + std::to_string(keys));
  }
  void OnPanePointerMove(Ui&, WindowId, int pane, int x, int y) override {
    events.push_back("pointer " + std::to_string(pane) + " " + std::to_string(x) + " " + std::to_string(y));
  }
  void OnDropFiles(Ui&, std::span<const tchar* const> paths) override {
    std::string line = "drop";
    for (const tchar* p : paths) line += p == nullptr ? " (null)" : " " + ToUtf8Lossy(p);
    events.push_back(line);
  }
  // The span points into canvas, so assigning a new canvas makes spans handed out earlier invalid.
  std::span<const std::uint8_t> PaneCanvas(int) override { return canvas; }
};

// What the desktop hands a window when files are dropped on it.
HDROP DropOf(const std::vector<std::wstring>& paths) {
  std::size_t units = 1;
  for (const std::wstring& p : paths) units += p.size() + 1;
  // GMEM_FIXED makes the handle the block's own address, which the casts below rely on.
  // GMEM_ZEROINIT supplies the terminators, as the loop copies characters alone and steps over one
  // zero after each path.
  HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(DROPFILES) + units * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(block);
  // An offset in bytes from the start of the block, not a pointer.
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(block) + sizeof(DROPFILES));
  for (const std::wstring& p : paths) {
    std::copy(p.begin(), p.end(), text);
    text += p.size() + 1;
  }
  return static_cast<HDROP>(block);
}

// One shell and its main window serve the whole suite, so windows, menu state and timers outlast a
// test, and a test has to undo what would disturb the next. The recorded events are cleared before
// each test.
class Win32ShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    layout_ = ViewerShellLayout();
    shell_ = new Win32Shell(GetModuleHandle(nullptr), layout_, recorder_);
    created_ = shell_->Create();
    // The tests send raw messages and read the window back through the Windows API, so they need
    // its HWND, found here by class name.
    main_ = FindWindow(TEXT("img_main"), nullptr);
  }
  static void TearDownTestSuite() {
    delete shell_;
    shell_ = nullptr;
  }
  void SetUp() override {
    // Skipping happens here because SetUp runs before each test and a skip in it keeps the test
    // body from running.
    if (!created_ || main_ == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
    recorder_.events.clear();
  }

  static ShellLayout layout_;
  static Recorder recorder_;
  static Win32Shell* shell_;
  static bool created_;
  static HWND main_;
};

ShellLayout Win32ShellTest::layout_;
Recorder Win32ShellTest::recorder_;
Win32Shell* Win32ShellTest::shell_ = nullptr;
bool Win32ShellTest::created_ = false;
HWND Win32ShellTest::main_ = nullptr;

TEST_F(Win32ShellTest, MessagesReachTheHandlersTranslated) {
  struct Case {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    const char* event;
  };
  // Of the wheel's key flags, Shift (4) and Control (8) are expected to arrive: MK_CONTROL |
  // MK_LBUTTON is 9 and comes through as 8. A tilt changes its sign and adds Shift, so -120 with
  // Control becomes 120 with 8 | 4 = 12. The WORD casts keep a negative delta from spilling out of
  // the high word.
  const Case cases[] = {
      {WM_KEYDOWN, VK_RIGHT, 0, "key 39"},
      {WM_KEYDOWN, VK_ADD, 0, "key 107"},
      {WM_KEYDOWN, VK_OEM_PLUS, 0, "key 187"},
      {WM_KEYDOWN, VK_OEM_6, 0, "key 221"},
      {WM_KEYDOWN, VK_SPACE, 0, "key 32"},
      {WM_COMMAND, MAKEWPARAM(40012, 1), 0, "command 40012"},
      {WM_TIMER, 100, 0, "timer 100"},
      {WM_TIMER, 101, 0, "timer 101"},
      {WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 300), 0, "hscroll 5 300"},
      {WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0, "vscroll 1 0"},
      {WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL | MK_LBUTTON, static_cast<WORD>(-120)), 0, "wheel -120 8"},
      {WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, 60), 0, "wheel 60 4"},
      // A tilt to the right scrolls right: Shift with the wheel turned back.
      {WM_MOUSEHWHEEL, MAKEWPARAM(0, 120), 0, "wheel -120 4"},
      {WM_MOUSEHWHEEL, MAKEWPARAM(MK_SHIFT, static_cast<WORD>(-30)), 0, "wheel 30 4"},
      {WM_MOUSEHWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-120)), 0, "wheel 120 12"},
  };
  for (const Case& c : cases) {
    recorder_.events.clear();
    // SendMessage returns after the window procedure has handled the message, so the event can be
    // checked at once without running a loop.
    EXPECT_EQ(SendMessage(main_, c.msg, c.wp, c.lp), 0) << c.event;
    ASSERT_EQ(recorder_.events.size(), 1u) << c.event;
    EXPECT_EQ(recorder_.events[0], c.event);
  }
}

TEST_F(Win32ShellTest, DroppedFilesArriveInOrderAsTheBuildsText) {
  const HDROP drop = DropOf({L"C:\\sprites\\勇者.gra", L"C:\\b.bmp"});
  EXPECT_EQ(SendMessage(main_, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0), 0);
  ASSERT_EQ(recorder_.events.size(), 1u);
  EXPECT_EQ(recorder_.events[0], "drop C:\\sprites\\勇者.gra C:\\b.bmp");
}

TEST_F(Win32ShellTest, PanesPaintTheirCanvasPixelForPixelAndZoomed) {
  for (bool topDown : {false, true}) {
    recorder_.canvas = Canvas(5, 4, topDown, Pattern);
    // The size leaves room for the 5 by 4 canvas at zoom 2, which covers 10 by 8 pixels.
    const WindowId pane = shell_->CreatePaneWindow({"img_data", kMainWindow, 10, 10, 10, 8, 0});
    ASSERT_NE(pane, kNoWindow);
    HWND w = FindWindowEx(main_, nullptr, TEXT("img_data"), nullptr);
    ASSERT_NE(w, nullptr);
    for (int zoom : {1, 2}) {
      shell_->SetPaneZoom(pane, zoom);
      // The pixels are read back from the window itself, so it has to be painted again at the new
      // zoom first.
      shell_->RepaintWindow(pane);
      HDC dc = GetDC(w);
      for (int y = 0; y < 4 * zoom; ++y)
        for (int x = 0; x < 5 * zoom; ++x) {
          // Integer division maps a window pixel to its canvas pixel: at zoom 2, columns 6 and 7
          // both show canvas column 3.
          const std::uint32_t c = Pattern(x / zoom, y / zoom);
          // COLORREF keeps red in its low byte, the reverse of the pattern's 0xRRGGBB, so the
          // channels are taken apart and passed to RGB.
          EXPECT_EQ(GetPixel(dc, x, y), RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF))
              << "top-down " << topDown << " zoom " << zoom << " at " << x << "," << y;
        }
      ReleaseDC(w, dc);
    }
    recorder_.events.clear();
    SendMessage(w, WM_MOUSEMOVE, 0, MAKELPARAM(3, 2));
    ASSERT_EQ(recorder_.events.size(), 1u);
    EXPECT_EQ(recorder_.events[0], "pointer 0 3 2");
    // The pane goes before the next round replaces the canvas it paints from, and so that
    // FindWindowEx finds the new pane and not this one.
    shell_->DestroyWindow(pane);
  }
}

TEST_F(Win32ShellTest, WheelOverAPaneReachesTheMainWindow) {
  recorder_.canvas = Canvas(5, 4, false, Pattern);
  const WindowId pane = shell_->CreatePaneWindow({"img_data", kMainWindow, 10, 10, 10, 8, 0});
  ASSERT_NE(pane, kNoWindow);
  HWND w = FindWindowEx(main_, nullptr, TEXT("img_data"), nullptr);
  ASSERT_NE(w, nullptr);
  recorder_.events.clear();
  // Sent to the pane's own window, yet expected as the same wheel events that the main window
  // reports, with the tilt translated in the same way.
  SendMessage(w, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  SendMessage(w, WM_MOUSEHWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"wheel -120 0", "wheel -120 4"}));
  shell_->DestroyWindow(pane);
}

TEST_F(Win32ShellTest, BarsAcceptWhatTheScrollModelSays) {
  const ScrollRecord records[] = {
      {0, 800, 480, 500, true}, {0, 800, 480, 0, true}, {0, 600, 0, 900, true},  {0, 1, 740, 0, true},
      {0, 64, -20, 30, true},   {0, 0, 0, 5, true},     {0, 255, 0, 128, false}, {0, 600, 601, 3, true},
  };
  // The expected value comes from the programs' scroll model, not from fixed numbers, so this
  // checks that the model and the real bars agree. The records include positions beyond the range
  // and a negative page.
  for (const ScrollRecord& r : records) {
    for (ScrollBarKind bar : {ScrollBarKind::horizontal, ScrollBarKind::vertical})
      EXPECT_EQ(shell_->SetScrollInfo(bar, r), AcceptedScrollPosition(r))
          << r.maximum << " page " << r.page << " position " << r.position;
  }
}

TEST_F(Win32ShellTest, MenuStatusBarAndTitleFollowTheUi) {
  shell_->SetMenuItemEnabled(40013, false);
  EXPECT_TRUE(GetMenuState(GetMenu(main_), 40013, MF_BYCOMMAND) & MF_GRAYED);
  shell_->SetMenuItemEnabled(40013, true);
  EXPECT_FALSE(GetMenuState(GetMenu(main_), 40013, MF_BYCOMMAND) & MF_GRAYED);

  HWND status = GetDlgItem(main_, 200);
  ASSERT_NE(status, nullptr);
  shell_->SetStatusText(3, TX("graの着色方法"));
  // SB_GETTEXTW is given no buffer length, so the array has to be larger than the text set above.
  wchar_t text[64] = {};
  SendMessageW(status, SB_GETTEXTW, 3, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::wstring(text), L"graの着色方法");
  int edges[8] = {};
  // The reply is the number of parts the bar has, which may be less than the 8 edges asked for;
  // the last of the 6 is edges[5].
  EXPECT_EQ(SendMessage(status, SB_GETPARTS, 8, reinterpret_cast<LPARAM>(edges)), 6);
  EXPECT_EQ(edges[5], 670);

  // A message over the whole bar keeps the parts' texts for when it goes.
  shell_->SetStatusMessage(TX("hero.gra を読み込み直しました。 reloaded"));
  EXPECT_TRUE(SendMessage(status, SB_ISSIMPLE, 0, 0));
  shell_->SetStatusMessage(nullptr);
  EXPECT_FALSE(SendMessage(status, SB_ISSIMPLE, 0, 0));
  SendMessageW(status, SB_GETTEXTW, 3, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::wstring(text), L"graの着色方法");

  shell_->SetWindowTitle(kMainWindow, TX("　●~ - Vaskview version 0.14"));
  wchar_t title[64] = {};
  GetWindowTextW(main_, title, 64);
  EXPECT_EQ(std::wstring(title), L"　●~ - Vaskview version 0.14");
}

// Creates the file or empties an existing one, and closes it before returning so that the test can
// rename or delete it. The ASSERT needs a void function and leaves this helper alone, not the
// calling test.
void WriteWide(const std::wstring& path, const char* bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, bytes, static_cast<DWORD>(std::strlen(bytes)), &written, nullptr);
  CloseHandle(f);
}

// A watched file's changes arrive through the message loop (Run), each as
// one or more OnFileChanged of its watch: a file renamed over it, a write
// in place, its deletion; and nothing once the watch has ended.
TEST_F(Win32ShellTest, FileChangesReachTheHandlersThroughTheMessageLoop) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps two runs at the same time out of each other's folder.
  const std::wstring folder = std::wstring(temp) + L"vask-watch-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring file = folder + L"\\watched.gra";
  WriteWide(file, "old");
  tstring path;
  ASSERT_TRUE(win32::WideToText(file, path));
  shell_->WatchFile(5, path.c_str());

  // Runs the loop until a change of watch 5 arrives, or two seconds pass.
  const auto changed = [&] {
    recorder_.events.clear();
    recorder_.quitOnFileChange = true;
    // 100 ticks of 20 ms make the two seconds. The count is set anew on each call, since a change
    // that arrives early leaves part of it unused.
    recorder_.quitAfterTicks = 100;
    shell_->StartTimer(Recorder::kSafetyTimer, 20);
    // Returns once a handler has posted the quit message, either for the file change or for the
    // last tick.
    shell_->Run();
    shell_->StopTimer(Recorder::kSafetyTimer);
    recorder_.quitOnFileChange = false;
    // One write may be reported more than once, so at least one event is enough.
    return std::count(recorder_.events.begin(), recorder_.events.end(), "file 5") > 0;
  };

  WriteWide(file + L".new", "new");
  // The new contents are written under another name first, so the watched name changes in a single
  // rename.
  ASSERT_TRUE(MoveFileExW((file + L".new").c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_TRUE(changed()) << "renamed over";
  WriteWide(file, "written in place");
  EXPECT_TRUE(changed()) << "written again: the notification was armed again";
  ASSERT_TRUE(DeleteFileW(file.c_str()));
  EXPECT_TRUE(changed()) << "deleted";

  shell_->WatchFile(5, nullptr);
  WriteWide(file, "back");
  // With no event to end the loop, this call waits the full two seconds.
  EXPECT_FALSE(changed()) << "no watch, no event";
  // RemoveDirectoryW removes empty folders alone, so the file has to go first.
  DeleteFileW(file.c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace vask
