/*
 * Appends threads running one shared task to the caller's vector, ending at the first refusal; the
 * caller must join them.
 */
#include "tools/vask/workers.h"

#include <system_error>

#include "platform/files.h"

namespace vask::cli {

void StartWorkers(unsigned count, const std::function<void()>& work, std::vector<std::thread>& threads) {
  StartWithoutEndingSignals([&] {
    for (unsigned i = 0; i < count; ++i) {
      try {
        threads.emplace_back(work);
      } catch (const std::system_error&) {
        break;
      }
    }
  });
}

}  // namespace vask::cli
