// Vaskview's Windows entry: --help, command line, the two strings, the
// window classes, the main window, the loop. The UTF-16 build enters through
// wWinMain, the code-page build through WinMain with the command line in the
// system's code page.
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/win32/win32_help.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32_text.h"
#include "viewer/command_line.h"
#include "viewer/main_window.h"
#include "viewer/resources.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#undef MessageBox

namespace {

// `--open PATH` as the first argument opens the container without the
// dialog; the arguments are read as UTF-16 in both builds and the path
// turned into the build's text.
vask::OpenOption OpenOptionFromCommandLine() {
  vask::OpenOption o;
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return o;
  if (argc >= 2 && std::wstring_view(argv[1]) == L"--open") {
    o.given = true;
    if (argc >= 3) {
      o.hasPath = true;
      o.carried = vask::win32::WideToText(argv[2], o.path);
      if (!o.carried) o.path.clear();
    }
  }
  LocalFree(argv);
  return o;
}

int Run(HINSTANCE instance, const vask::tchar* commandLine) {
  vask::PrepareProcess();
  if (vask::win32::AskedForHelp()) {
    vask::win32::ShowHelp(vask::ViewerHelpText(), L"Vaskview");
    return 0;
  }
  // The state holds the 2 MiB blocks' owners and the paths; keep it off the stack.
  auto app = std::make_unique<vask::ViewerApp>();
  const vask::OpenOption open = OpenOptionFromCommandLine();
  if (open.given) {
    app->openGiven = open.hasPath;
    app->openPathCarried = open.carried;
    app->openPath = open.path;
  } else {
    vask::ParseCommandLine(commandLine, app->state, app->startKind);
  }
  // Strings 1 and 2 of the resources.
  LoadString(instance, 1, reinterpret_cast<LPTSTR>(app->state.versionText),
             static_cast<int>(vask::kVersionTextCapacity));
  LoadString(instance, 2, reinterpret_cast<LPTSTR>(app->authorAddress), static_cast<int>(vask::kAuthorAddressCapacity));

  const vask::ShellLayout layout = vask::ViewerShellLayout();
  vask::ViewerShellHandlers handlers(*app);
  vask::Win32Shell shell(instance, layout, handlers);
  if (!shell.Create()) return 0;
  return shell.Run();
}

}  // namespace

#if defined(UNICODE)
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
  return Run(instance, reinterpret_cast<const vask::tchar*>(commandLine));
}
#else
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) { return Run(instance, commandLine); }
#endif
