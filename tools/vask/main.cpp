// vask: the work of Vaskview and Vaskmend without a window.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"
#include "tools/vask/messages.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/win32_text.h"
#endif

namespace vask::cli {

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
    {"info", "show a container's kind, frames, canvas and frame table", RunInfo},
    {"render", "write one frame as the viewer's F1 BMP", RunRender},
#if defined(_WIN32)
    {"export", "write frames as BMP or PNG files, or as one GIF animation", RunExport},
#else
    {"export", "write frames as BMP or PNG files, or as one GIF or WebP animation", RunExport},
#endif
    {"import", "put BMP or PNG pictures in place of frames, as Vaskmend does", RunImport},
    {"check", "lint containers: one line per structural problem", RunCheck},
    {"thumbnail", "write frame 1 as a PNG fitted to N x N, for file managers", RunThumbnail},
    {"schemes", "list the colouring schemes with their numbers and names", RunSchemes},
  };
  return commands;
}

namespace {

void PrintHelp(std::FILE* to) {
  std::fprintf(to,
               "usage: vask COMMAND [ARGS]\n       vask --version\n\n"
               "Works with the sprite containers (.spr, .gra, .eft) of Vaskview and Vaskmend.\n\ncommands:\n");
  for (const Command& c : Commands()) std::fprintf(to, "  %-9s %s\n", c.name, c.summary);
  std::fprintf(to,
               "\n'vask COMMAND --help' tells more about a command.\n"
               "Exit codes: 0 ok, 1 refused input, a problem found, output that could\n"
               "not be written (standard output too) or memory that ran out, 2 usage.\n"
               "When standard output is a pipe whose reader has gone, vask ends as a\n"
               "filter does: by SIGPIPE (141 in a shell; 1 where SIGPIPE is ignored),\n"
               "its temporary files removed.\n");
}

int Dispatch(int argc, char** argv) {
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
  std::fprintf(stderr, "vask: unknown command %s\n", Shown(name).c_str());
  PrintHelp(stderr);
  return kExitUsage;
}

// Whatever a command printed is part of its result: a script that reads a
// listing or a JSON document cut short by a full disk or a closed file must
// not see success.
int FinishStandardOutput(int code) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int err = errno;
  if (flushed && !std::ferror(stdout)) return code;
  std::string cause = "the output was lost";
  if (!flushed && err != 0) cause = std::strerror(err);
  std::fprintf(stderr, "vask: cannot write to standard output: %s\n", cause.c_str());
  return code == kExitUsage ? kExitUsage : kExitRefused;
}

// Output to a file or pipe goes out in pieces of this size: a help text or a
// JSON document of up to that size is written at the end in one go, so a
// failure to write it is seen with its cause. A terminal keeps its lines.
void BufferStandardOutput() {
  static char buffer[16 * 1024];
  if (!IsTerminal(stdout)) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

}  // namespace
}  // namespace vask::cli

#if defined(_WIN32)

// Windows gives the arguments in UTF-16; the commands take every path in
// the file layer's bytes of it, and print UTF-8 (the console is told so).
// Standard output carries bytes as they are, without CR before LF.
int wmain(int argc, wchar_t** argv) {
  using namespace vask::cli;
  vask::PrepareProcess();
  EndOnTerminateWithoutMemory();
  std::setlocale(LC_ALL, "");
  ::SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  BufferStandardOutput();
  return FinishStandardOutput(RunGuarded([&] {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(vask::win32::WideToWtf8(argv[i]));
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    return Dispatch(argc, pointers.data());
  }));
}

#else

int main(int argc, char** argv) {
  using namespace vask::cli;
  vask::PrepareProcess();
  EndOnTerminateWithoutMemory();
  std::setlocale(LC_ALL, "");
  BufferStandardOutput();
  return FinishStandardOutput(RunGuarded([&] { return Dispatch(argc, argv); }));
}

#endif
