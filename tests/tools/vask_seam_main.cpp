// vask with a hand on the file layer, for tests that need a real second
// process caught at a given step of its work:
//
//   vask_seam STEP SUFFIX ACTION COMMAND [ARGS...]
//
// At file step STEP ("read", "create", "write", "sync", "rename", ...) on a
// path that ends with SUFFIX, ACTION is done:
//   hold:READY:RELEASE  the first time: create the file READY, then wait
//                       until the file RELEASE exists, then go on
//   stop:READY          create READY and wait for a signal, for ever
//   fail:CODE           fail the step with that error code
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files_testing.h"
#include "tools/vask/commands.h"

namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void Touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  vask::PrepareProcess();
  std::setlocale(LC_ALL, "");
  if (argc < 5) {
    std::fprintf(stderr, "usage: vask_seam STEP SUFFIX ACTION COMMAND [ARGS...]\n");
    return 2;
  }
  const std::string step = argv[1], suffix = argv[2], action = argv[3], command = argv[4];
  bool done = false;
  vask::SetFileFaultHookForTesting([=](const char* s, const std::string& path) mutable {
    if (step != s || !EndsWith(path, suffix)) return vask::FileError::none;
    if (action.rfind("fail:", 0) == 0) return vask::FileError{std::atoi(action.c_str() + 5)};
    if (done) return vask::FileError::none;
    done = true;
    const std::size_t colon = action.find(':');
    const std::size_t second = action.find(':', colon + 1);
    const std::string ready =
        action.substr(colon + 1, second == std::string::npos ? std::string::npos : second - colon - 1);
    Touch(ready);
    if (action.rfind("stop:", 0) == 0)
      for (;;) ::pause();
    const std::string release = action.substr(second + 1);
    while (::access(release.c_str(), F_OK) != 0) ::usleep(10 * 1000);
    return vask::FileError::none;
  });
  const std::vector<std::string> args(argv + 5, argv + argc);
  using vask::cli::RunGuarded;
  if (command == "import") return RunGuarded([&] { return vask::cli::RunImport(args); });
  if (command == "export") return RunGuarded([&] { return vask::cli::RunExport(args); });
  if (command == "render") return RunGuarded([&] { return vask::cli::RunRender(args); });
  std::fprintf(stderr, "vask_seam: unknown command %s\n", command.c_str());
  return 2;
}
