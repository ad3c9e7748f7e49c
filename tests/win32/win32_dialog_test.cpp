// The Win32 shell's file dialogs in both text builds, answered from another
// thread as a user would: the name typed into the name box, then OK. The
// code-page build takes a chosen name only when its text holds the name
// exactly; Windows' own ANSI dialog would hand back a look-alike (café.gra as
// cafe.gra), which may be another file. Needs a display (Wine under Xvfb in
// scripts/check-windows-gui); without one the suite skips.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/textconv.h"
#include "platform/win32/win32_shell.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"

// clang-format off
#include <windows.h>
// clang-format on
#undef MessageBox

namespace vask {
namespace {

std::wstring Wide(const std::string& utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

template <typename String>
String Backslashed(String path) {
  for (auto& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Types `name` into the next file dialog of this process and presses OK.
class DialogAnswer {
 public:
  explicit DialogAnswer(std::wstring name)
      : thread_([this, name = std::move(name)] {
          for (int i = 0; i < 500 && !done_; ++i) {
            HWND dialog = ::FindWindowW(L"#32770", nullptr);
            DWORD pid = 0;
            if (dialog != nullptr) ::GetWindowThreadProcessId(dialog, &pid);
            if (dialog != nullptr && pid == ::GetCurrentProcessId() && ::IsWindowVisible(dialog)) {
              // The name box: a combo box in the Explorer-style dialog, an
              // edit control in the older one.
              if (!::SetDlgItemTextW(dialog, 0x047C, name.c_str())) ::SetDlgItemTextW(dialog, 0x0480, name.c_str());
              ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
              answered_ = true;
              return;
            }
            ::Sleep(20);
          }
        }) {}
  ~DialogAnswer() {
    done_ = true;
    thread_.join();
  }
  DialogAnswer(const DialogAnswer&) = delete;
  DialogAnswer& operator=(const DialogAnswer&) = delete;
  bool Answered() const { return answered_; }

 private:
  std::atomic<bool> done_{false}, answered_{false};
  std::thread thread_;
};

struct NoHandlers : ShellHandlers {
  int OnCreate(Ui&) override { return 0; }
  std::span<const std::uint8_t> PaneCanvas(int) override { return {}; }
};

class Win32DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HWND probe = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (probe == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
    ::DestroyWindow(probe);
    shell_ = std::make_unique<Win32Shell>(::GetModuleHandleW(nullptr), layout_, handlers_);
  }

  // The Open dialog over a buffer of `capacity` starting in the folder,
  // answered with `name` in it.
  FileDialogResult Choose(const std::string& name, std::size_t capacity, tstring& buffer) {
    buffer = T(dir_.path() + "/");
    buffer.resize(capacity, 0);
    const FileFilter filters[] = {{TX("GRAファイル(*.gra)"), TX("*.gra")}};
    FileDialogRequest request;
    request.filters = filters;
    request.buffer = buffer.data();
    request.capacity = capacity;
    request.mustExist = true;
    const DialogAnswer answer(Backslashed(Wide(dir_.File(name))));
    const FileDialogResult r = shell_->OpenFileDialog(request);
    EXPECT_TRUE(answer.Answered());
    return r;
  }

  TempDir dir_;
  ShellLayout layout_;
  NoHandlers handlers_;
  std::unique_ptr<Win32Shell> shell_;
};

TEST_F(Win32DialogTest, AChosenNameComesBackOnlyWhenTheBuildHoldsItExactly) {
  // café_é.gra and its best-fit look-alike cafe_e.gra side by side.
  const std::string cafe = "caf\xC3\xA9_\xC3\xA9.gra", japanese = "\xE7\x94\xBB\xE5\x83\x8F.gra";
  for (const std::string& name : {cafe, std::string("cafe_e.gra"), japanese}) WriteBytes(dir_.File(name), {1, 2, 3});

  tstring buffer;
  FileDialogResult r = Choose(cafe, 1024, buffer);
  if (kCodePageBuild) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.fault, ChosenPathFault::notRepresentable);
    EXPECT_EQ(tstring(buffer.c_str()), T(dir_.path() + "/")) << "the buffer stays as it was";
  } else {
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(tstring(buffer.c_str()), Backslashed(T(dir_.File(cafe))));
  }

  // A name both builds hold: the path in the build's text, the positions
  // counted in its units (bytes in the code-page build).
  r = Choose(japanese, 1024, buffer);
  ASSERT_TRUE(r.ok);
  const tstring path = buffer.c_str();
  EXPECT_EQ(path, Backslashed(T(dir_.File(japanese))));
  const tstring folder = T(dir_.path()) + TX("\\");
  EXPECT_EQ(r.fileNamePosition, static_cast<int>(folder.size()));
  EXPECT_EQ(r.extensionPosition, static_cast<int>(path.size() - 3));
}

TEST_F(Win32DialogTest, APathLongerThanTheBuffersUnitsIsTooLong) {
  // Six bytes in the code-page build, two UTF-16 units: the dialog takes it
  // into a buffer of its length in units, the build's buffer may not.
  const std::string name = "\xE7\x94\xBB\xE5\x83\x8F.gra";
  WriteBytes(dir_.File(name), {1});
  const std::size_t units = Backslashed(Wide(dir_.File(name))).size();
  tstring buffer;
  const FileDialogResult r = Choose(name, units + 2, buffer);
  if (kCodePageBuild) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.fault, ChosenPathFault::tooLong);
    EXPECT_EQ(r.tooLongPath.size(), units + 2);
  } else {
    EXPECT_TRUE(r.ok);
  }
}

}  // namespace
}  // namespace vask
