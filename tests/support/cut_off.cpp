/*
 * Points XDG_CACHE_HOME at a temporary folder, and stops a file write partway by killing the
 * process that does it. The write runs in a forked child, whose fault hook reports the chosen step
 * through a pipe and then sleeps, while the parent waits for that byte and sends the signal. On
 * Windows none of this is compiled.
 */
#include "tests/support/cut_off.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/files_testing.h"
#include "tests/support/scripted_ui.h"

namespace vask::testing {

JournalHome::JournalHome() {
  ::chmod(home_.path().c_str(), 0755);  // other users' homes lie inside
  if (const char* old = std::getenv("XDG_CACHE_HOME"); old != nullptr) {
    // Kept apart from old_, so that a variable that was set but empty is not unset afterwards.
    hadOld_ = true;
    old_ = old;
  }
  ::setenv("XDG_CACHE_HOME", home_.path().c_str(), 1);
}

JournalHome::~JournalHome() {
  if (hadOld_)
    ::setenv("XDG_CACHE_HOME", old_.c_str(), 1);
  else
    ::unsetenv("XDG_CACHE_HOME");
}

std::string JournalHome::HomeFor(unsigned uid) const {
  std::string home = home_.path() + "/user" + std::to_string(uid);
  ::mkdir(home.c_str(), 0700);
  if (::chown(home.c_str(), uid, uid) != 0) {
    // Not root: the folder stays this user's, which is the user that runs.
  }
  return home;
}

bool CutOffWriteInPlace(const std::string& path, const std::vector<std::uint8_t>& bytes, const char* step, int count,
                        int sig) {
  int ready[2];
  if (::pipe(ready) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::close(ready[0]);
    int calls = 0;
    SetFileFaultHookForTesting([&](const char* s, const std::string&) {
      if (std::strcmp(s, "create") == 0) return FileError::accessDenied;  // the folder takes no new file
      if (std::strcmp(s, step) == 0 && ++calls == count) {
        (void)::write(ready[1], "r", 1);
        // pause returns after a handled signal, so the loop holds the child here until a signal
        // ends it.
        for (;;) ::pause();
      }
      return FileError::none;
    });
    (void)WriteFileAtomic(T(path).c_str(), bytes);
    ::_exit(3);  // finished before the step: not what the test wanted
  }
  ::close(ready[1]);
  char c = 0;
  // A child that exits early closes the last write end, so read gives 0 and not 1.
  const bool reached = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  ::kill(child, reached ? sig : SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return reached && WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

}  // namespace vask::testing

#endif
