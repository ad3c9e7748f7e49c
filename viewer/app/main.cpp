// Vaskview's entry: command line, strings, the main window, the loop.
#include <clocale>
#include <cstdio>
#include <memory>

#include "core/export.h"
#include "platform/files.h"
#include "platform/qt/qt_shell.h"
#include "viewer/command_line.h"
#include "viewer/main_window.h"
#include "viewer/resources.h"

int main(int argc, char** argv) {
  vask::PrepareProcess();
  std::setlocale(LC_ALL, "");
  auto app = std::make_unique<vask::ViewerApp>();
  app->follow = !vask::TakeNoFollow(argc, argv);

  if (vask::WantsHelp(argc, argv)) {
    std::fputs(vask::ViewerHelpText().c_str(), stdout);
    return 0;
  }
  // The command line as given, before Qt takes its own options out of it.
  const vask::OpenOption open = vask::ParseOpenOption(argc, argv);
  if (open.given) {
    app->openGiven = open.hasPath;
    app->openPathCarried = open.carried;
    app->openPath = open.path;
  } else {
    bool exact = true;
    const vask::tstring commandLine = vask::CommandLineFromArgs(argc, argv, &exact);
    if (!vask::ParseGivenCommandLine(commandLine.c_str(), exact, app->state, app->startKind)) {
      // The start shows the box --open shows for such a name.
      app->openGiven = true;
      app->openPathCarried = false;
    }
  }
  vask::LoadViewerStrings(*app);

  const vask::ShellLayout layout = vask::ViewerShellLayout();
  vask::QtApplication qt(argc, argv, layout);
  vask::ViewerShellHandlers handlers(*app);
  vask::QtShell shell(layout, handlers);
  // A write in place found unfinished is told in a box from here on.
  const vask::RollbackBoxes rollbacks(shell, app->state.mainWindow);
  shell.Create();
  return shell.Run();
}
