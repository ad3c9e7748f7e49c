// Vaskview's Windows entry: --help, command line, the two strings, the
// window classes, the main window, the loop. The UTF-16 build enters through
// wWinMain, the code-page build through WinMain; both read the command line
// as UTF-16.
#include <algorithm>
#include <memory>
#include <string>

#include "core/export.h"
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

// `--open PATH` (or `--open -- PATH`) as the first arguments, behind a
// --no-follow if given, opens the container without the dialog; the
// arguments are read as UTF-16 in both builds and the path turned into the
// build's text.
vask::OpenOption OpenOptionFromCommandLine(bool& noFollow) {
  vask::OpenOption o;
  int argc = 0;
  LPWSTR* all = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (all == nullptr) return o;
  LPWSTR* argv = all;
  noFollow = vask::TakeNoFollow(argc, argv);
  const int at = vask::OpenPathIndex(argc, argv);
  if (at > 0) {
    o.given = true;
    if (at < argc) {
      o.hasPath = true;
      o.carried = vask::win32::WideToText(argv[at], o.path);
      if (!o.carried) o.path.clear();
    }
  }
  LocalFree(all);
  return o;
}

#if !defined(UNICODE)
// The command line after the program name, as Windows cuts it for WinMain,
// from its UTF-16 form: WinMain's own copy is the system's best-fit version
// (café.gra as cafe.gra), which may name another file. The text is the
// build's exactly when `exact`; else the same best-fit look-alike, for the
// command line's rules to judge.
vask::tstring CommandLineText(bool& exact) {
  std::wstring_view line = GetCommandLineW();
  std::size_t at = 0;
  if (!line.empty() && line[0] == L'"') {
    const std::size_t close = line.find(L'"', 1);
    at = close == std::wstring_view::npos ? line.size() : close + 1;
  } else {
    while (at < line.size() && line[at] != L' ' && line[at] != L'\t') ++at;
  }
  while (at < line.size() && (line[at] == L' ' || line[at] == L'\t')) ++at;
  line.remove_prefix(at);
  vask::tstring text;
  exact = vask::win32::WideToText(line, text);
  if (exact || line.empty()) return text;
  const int n = WideCharToMultiByte(vask::win32::kCodePage932, 0, line.data(), static_cast<int>(line.size()), nullptr,
                                    0, nullptr, nullptr);
  text.assign(static_cast<std::size_t>(std::max(n, 0)), '\0');
  WideCharToMultiByte(vask::win32::kCodePage932, 0, line.data(), static_cast<int>(line.size()), text.data(), n, nullptr,
                      nullptr);
  return text;
}
#endif

int Run(HINSTANCE instance, const vask::tchar* commandLine) {
  vask::PrepareProcess();
  if (vask::win32::AskedForHelp()) {
    vask::win32::ShowHelp(vask::ViewerHelpText(), L"Vaskview");
    return 0;
  }
  // The state holds the 2 MiB blocks' owners and the paths; keep it off the stack.
  auto app = std::make_unique<vask::ViewerApp>();
  bool noFollow = false;
  const vask::OpenOption open = OpenOptionFromCommandLine(noFollow);
  app->follow = !noFollow;
  if (open.given) {
    app->openGiven = open.hasPath;
    app->openPathCarried = open.carried;
    app->openPath = open.path;
  } else {
    bool exact = true;
#if !defined(UNICODE)
    const vask::tstring text = CommandLineText(exact);
    commandLine = text.c_str();
#endif
    bool skipped = false;
    const vask::tchar* rest = vask::SkipEndOfOptions(vask::SkipNoFollow(commandLine, skipped));
    if (!vask::ParseGivenCommandLine(rest, exact, app->state, app->startKind)) {
      // The start shows the box --open shows for such a name.
      app->openGiven = true;
      app->openPathCarried = false;
    }
  }
  // Strings 1 and 2 of the resources.
  LoadString(instance, 1, reinterpret_cast<LPTSTR>(app->state.versionText),
             static_cast<int>(vask::kVersionTextCapacity));
  LoadString(instance, 2, reinterpret_cast<LPTSTR>(app->authorAddress), static_cast<int>(vask::kAuthorAddressCapacity));

  const vask::ShellLayout layout = vask::ViewerShellLayout();
  vask::ViewerShellHandlers handlers(*app);
  vask::Win32Shell shell(instance, layout, handlers);
  // A write in place found unfinished is told in a box from here on.
  const vask::RollbackBoxes rollbacks(shell, app->state.mainWindow);
  if (!shell.Create()) return 0;
  return shell.Run();
}

}  // namespace

#if defined(UNICODE)
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
  return Run(instance, reinterpret_cast<const vask::tchar*>(commandLine));
}
#else
// The code-page build reads its command line as UTF-16 (CommandLineText).
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return Run(instance, nullptr); }
#endif
