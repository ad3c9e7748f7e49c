// The top level of every command: the failures no command can report
// itself become a message and exit 1.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <new>
#include <system_error>

#include "platform/files.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"

namespace vask::cli {

const char* const kInPlaceWriteHelp =
    "In a folder that takes no new file, a file that exists and may be written is\n"
    "written in place instead: its old bytes first go to a rollback journal in\n"
#if defined(_WIN32)
    "%LOCALAPPDATA%\\Vask, removed once the new bytes are on\n"
#else
    "$XDG_CACHE_HOME/vask (else ~/.cache/vask), removed once the new bytes are on\n"
#endif
    "disk, so hard links of the file keep sharing it and see the new bytes. A write\n"
    "cut off half-way (a kill, a power cut) is put back by the next vask command or\n"
    "program that opens or writes the file, which says so; where no journal can be\n"
    "written, the file is not written (exit 1).\n\n";

namespace {

// std::terminate with no exception in flight comes, in this program, from
// the C++ runtime finding no memory even for the exception it was to throw
// (every thread catches what it throws): that is running out of memory too,
// not a crash. Anything else in flight is a fault and aborts as before.
[[noreturn]] void EndOnTerminate() {
  bool outOfMemory = true;
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
    } catch (...) {
      outOfMemory = false;
    }
  }
  vask::RemoveTemporariesInFlight();
  if (!outOfMemory) std::abort();
  std::fputs("vask: out of memory\n", stderr);
  std::_Exit(kExitRefused);
}

}  // namespace

void EndOnTerminateWithoutMemory() { std::set_terminate(EndOnTerminate); }

int RunGuarded(const std::function<int()>& command) {
  try {
    return command();
  } catch (const std::bad_alloc&) {
    // Printed without making a string: there may be no memory for one.
    std::fputs("vask: out of memory\n", stderr);
  } catch (const std::system_error& e) {
    // A thread or a lock the system refused, in its own words.
    std::fprintf(stderr, "vask: %s\n", e.what());
  }
  return kExitRefused;
}

}  // namespace vask::cli
