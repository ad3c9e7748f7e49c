// Vaskmend's entry: the version string, the main window, the loop. The
// command line is not used.
#include <clocale>
#include <memory>

#include "editor/main_window.h"
#include "editor/resources.h"
#include "platform/qt/qt_shell.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // The four 2 MiB blocks live in the state; keep it off the stack.
  auto app = std::make_unique<vask::EditorApp>();
  vask::LoadEditorStrings(*app);

  const vask::ShellLayout layout = vask::EditorShellLayout();
  vask::QtApplication qt(argc, argv, layout);
  vask::EditorShellHandlers handlers(*app);
  vask::QtShell shell(layout, handlers);
  shell.Create();
  return shell.Run();
}
