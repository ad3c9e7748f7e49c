// Vaskmend's Windows entry: the version string, the window classes, the
// main window, the loop. The command line is not used, but for --help and
// --no-follow.
#include <algorithm>
#include <memory>

#include "editor/main_window.h"
#include "editor/resources.h"
#include "core/export.h"
#include "core/follow.h"
#include "platform/files.h"
#include "platform/win32/win32_help.h"
#include "platform/win32/win32_shell.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#undef MessageBox

namespace {

// --no-follow as the first argument, read as UTF-16 in both builds.
bool NoFollowGiven() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return false;
  LPWSTR* args = argv;
  const bool given = vask::TakeNoFollow(argc, args);
  LocalFree(argv);
  return given;
}

int Run(HINSTANCE instance) {
  vask::PrepareProcess();
  if (vask::win32::AskedForHelp()) {
    vask::win32::ShowHelp(vask::EditorHelpText(), L"Vaskmend");
    return 0;
  }
  // The four 2 MiB blocks live in the state; keep it off the stack.
  auto app = std::make_unique<vask::EditorApp>();
  app->follow = !NoFollowGiven();
  // String 1 of the resources with the suffix appended directly.
  LoadString(instance, 1, reinterpret_cast<LPTSTR>(app->state.versionText),
             static_cast<int>(vask::kEditorVersionLoadCapacity));
  vask::AppendText(app->state.versionText, std::min(vask::kVersionCapacity, vask::kEditorVersionAppendCapacity),
                   vask::kEditorVersionSuffix);

  const vask::ShellLayout layout = vask::EditorShellLayout();
  vask::EditorShellHandlers handlers(*app);
  vask::Win32Shell shell(instance, layout, handlers);
  // A write in place found unfinished is told in a box from here on.
  const vask::RollbackBoxes rollbacks(shell, app->state.mainWindow);
  if (!shell.Create()) return 0;
  return shell.Run();
}

}  // namespace

#if defined(UNICODE)
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) { return Run(instance); }
#else
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return Run(instance); }
#endif
