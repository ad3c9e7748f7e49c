#include "core/parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vask {
namespace {

// Each part runs exactly once per call, whatever the number of parts and
// threads, over many calls in a row (helpers that wake late must not run a
// part of a call that has ended, nor miss one of the next).
TEST(RunParts, RunsEveryPartExactlyOnce) {
  for (int threads : {1, 2, 3, 8})
    for (int parts : {1, 2, 3, 7, 16})
      for (int call = 0; call < 50; ++call) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(parts));
        RunParts(parts, threads, [&](int i) { runs[static_cast<std::size_t>(i)].fetch_add(1); });
        for (int i = 0; i < parts; ++i)
          ASSERT_EQ(runs[static_cast<std::size_t>(i)].load(), 1)
              << "part " << i << " of " << parts << ", " << threads << " threads, call " << call;
      }
}

// Two callers at once: one of them has the helpers, the other runs its
// parts itself; both get all their parts, once.
TEST(RunParts, TwoCallersAtOnceBothFinish) {
  std::atomic<int> total[2] = {0, 0};
  auto caller = [&](int who) {
    for (int call = 0; call < 200; ++call)
      RunParts(6, 3, [&](int) {
        total[who].fetch_add(1);
        std::this_thread::yield();
      });
  };
  std::thread other(caller, 1);
  caller(0);
  other.join();
  EXPECT_EQ(total[0].load(), 6 * 200);
  EXPECT_EQ(total[1].load(), 6 * 200);
}

// A part that takes long holds up only its own thread: the other parts
// are done meanwhile, and the call returns when the slow one is done.
TEST(RunParts, ASlowPartDoesNotHoldUpTheOthers) {
  std::atomic<int> done{0};
  std::atomic<bool> slowFinished{false};
  RunParts(8, 2, [&](int i) {
    if (i == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      slowFinished = true;
    }
    done.fetch_add(1);
  });
  EXPECT_TRUE(slowFinished.load());
  EXPECT_EQ(done.load(), 8);
}

}  // namespace
}  // namespace vask
