// The top level of every command: the failures no command can report
// itself become a message and exit 1.
#include <cstdio>
#include <functional>
#include <new>
#include <system_error>

#include "tools/vask/cli.h"
#include "tools/vask/commands.h"

namespace vask::cli {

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
