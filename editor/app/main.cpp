// Vaskmend's entry: the version string, the main window, the loop. The
// command line is not used, but for --help and --no-follow.
#include <clocale>
#include <cstdio>
#include <memory>
#include <string_view>

#include "editor/main_window.h"
#include "editor/resources.h"
#include "core/export.h"
#include "core/follow.h"
#include "platform/files.h"
#include "platform/qt/qt_shell.h"

int main(int argc, char** argv) {
  vask::PrepareProcess();
  std::setlocale(LC_ALL, "");
  const bool noFollow = vask::TakeNoFollow(argc, argv);
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(vask::EditorHelpText().c_str(), stdout);
    return 0;
  }
  // The four 2 MiB blocks live in the state; keep it off the stack.
  auto app = std::make_unique<vask::EditorApp>();
  app->follow = !noFollow;
  vask::LoadEditorStrings(*app);

  const vask::ShellLayout layout = vask::EditorShellLayout();
  vask::QtApplication qt(argc, argv, layout);
  vask::EditorShellHandlers handlers(*app);
  vask::QtShell shell(layout, handlers);
  // A write in place found unfinished is told in a box from here on.
  const vask::RollbackBoxes rollbacks(shell, app->state.mainWindow);
  shell.Create();
  return shell.Run();
}
