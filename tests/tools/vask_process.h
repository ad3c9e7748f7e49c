#pragma once
// Runs the vask program as a user would and collects what it says.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/export.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"

namespace vask::testing {

struct VaskRun {
  int code = -1;
  std::string out;
  std::string err;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// `args` is shell text (quote paths with Quote); stderr goes through a file
// in `dir`. With `inDir`, vask runs in `dir`, so relative names are there.
inline VaskRun RunVaskIn(const std::string& dir, const std::string& args, bool inDir = false) {
  const std::string errFile = dir + "/.vask-stderr";
  const std::string cmd =
      (inDir ? "cd " + Quote(dir) + " && " : std::string()) + Quote(VASK_BIN) + " " + args + " 2>" + Quote(errFile);
  VaskRun r;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto e = ReadBytes(errFile);
  r.err.assign(e.begin(), e.end());
  return r;
}

// What vask says when it cannot write `path`: the English line with the
// cause, then the programs' write-error text for the error code.
inline std::string WriteFailureText(const std::string& path, const std::string& cause, FileError code,
                                    const std::string& what = "cannot be written") {
  return "vask: " + path + ": " + what + ": " + cause + "\n" + U8(WriteErrorText(code)) + "\n";
}

// vask run with a terminal (a pseudo-terminal) as its standard input and
// output, as a user at a prompt runs it: `args` is shell text, run in `dir`;
// `out` is what the terminal showed. Standard error goes to a file.
inline VaskRun RunVaskOnTerminal(const std::string& dir, const std::string& args) {
  VaskRun r;
  const std::string errFile = dir + "/.vask-stderr";
  const std::string cmd = "cd " + Quote(dir) + " && exec " + Quote(VASK_BIN) + " " + args + " 2>" + Quote(errFile);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return r;
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::array<char, 4096> buf{};
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0) break;
    const ssize_t n = ::read(master, buf.data(), buf.size());
    if (n <= 0) break;  // EIO once the program has gone
    r.out.append(buf.data(), static_cast<std::size_t>(n));
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto e = ReadBytes(errFile);
  r.err.assign(e.begin(), e.end());
  return r;
}

// The names in a folder.
inline std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

inline bool WaitForFile(const std::string& path, int ms) {
  for (int i = 0; i < ms / 10; ++i) {
    if (::access(path.c_str(), F_OK) == 0) return true;
    ::usleep(10 * 1000);
  }
  return false;
}

// A program started in the background with the signals' default actions;
// stderr goes to a file, stdout to `outFd` or else nowhere. `inChild` runs
// in the new process before the program starts (to change user, say).
struct Background {
  pid_t pid = -1;
  std::string err;

  Background(const std::vector<std::string>& argv, const std::string& errFile, int outFd = -1,
             const std::function<void()>& inChild = {})
      : err(errFile) {
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
      for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(sig, SIG_DFL);
      const int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int out = outFd >= 0 ? outFd : ::open("/dev/null", O_WRONLY);
      ::dup2(e, 2);
      ::dup2(out, 1);
      if (inChild) inChild();
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  bool Running() const { return ::waitpid(pid, nullptr, WNOHANG) == 0; }
  // The exit code, or minus the signal that ended it.
  int Wait() {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1000;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  std::string Err() const {
    const auto b = ReadBytes(err);
    return std::string(b.begin(), b.end());
  }
  ~Background() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
};

#ifdef VASK_SEAM_BIN
// vask_seam's command line: COMMAND ARGS with STEP, SUFFIX and ACTION on its file steps.
inline std::vector<std::string> Seam(const std::string& step, const std::string& suffix, const std::string& action,
                                     std::vector<std::string> args) {
  std::vector<std::string> all = {VASK_SEAM_BIN, step, suffix, action};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}
#endif

}  // namespace vask::testing

// The tests live in namespace vask and use these by their short names.
namespace vask {
using testing::Background;
using testing::Entries;
using testing::Quote;
using testing::RunVaskIn;
using testing::RunVaskOnTerminal;
using testing::VaskRun;
using testing::WaitForFile;
using testing::WriteFailureText;
#ifdef VASK_SEAM_BIN
using testing::Seam;
#endif
}  // namespace vask
