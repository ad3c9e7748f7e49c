// vask: the work of Vaskview and Vaskmend without a window.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/vask/cli.h"
#include "tools/vask/commands.h"

namespace vask::cli {

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"info", "show a container's kind, frames, canvas and frame table", RunInfo},
      {"render", "write one frame as the viewer's F1 BMP", RunRender},
      {"export", "write every frame (or a range, or eft layers) as BMP or PNG", RunExport},
      {"import", "put BMP or PNG pictures in place of frames, as Vaskmend does", RunImport},
      {"check", "lint containers: one line per structural problem", RunCheck},
  };
  return commands;
}

namespace {

void PrintHelp(std::FILE* to) {
  std::fprintf(to,
               "usage: vask COMMAND [ARGS]\n       vask --version\n\n"
               "Works with the sprite containers (.spr, .gra, .eft) of Vaskview and Vaskmend.\n\ncommands:\n");
  for (const Command& c : Commands()) std::fprintf(to, "  %-8s %s\n", c.name, c.summary);
  std::fprintf(to,
               "\n'vask COMMAND --help' tells more about a command.\n"
               "Exit codes: 0 ok, 1 refused input or a problem found, 2 usage.\n");
}

}  // namespace
}  // namespace vask::cli

int main(int argc, char** argv) {
  using namespace vask::cli;
  std::setlocale(LC_ALL, "");
  if (argc < 2) {
    PrintHelp(stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintHelp(stdout);
    return kExitOk;
  }
  if (name == "--version") {
    std::printf("vask %s\n", kVersion);
    return kExitOk;
  }
  for (const Command& c : Commands()) {
    if (name == c.name) return c.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "vask: unknown command %s\n", name.c_str());
  PrintHelp(stderr);
  return kExitUsage;
}
