#include "format/parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vask {
namespace {

// Each part runs exactly once per call, whatever the number of parts and
// threads, over many calls in a row (helpers that wake late must not run a
// part of a call that has ended, nor miss one of the next).
TEST(PartPool, RunsEveryPartExactlyOnce) {
  PartPool pool;
  for (int threads : {1, 2, 3, 8})
    for (int parts : {1, 2, 3, 7, 16})
      for (int call = 0; call < 50; ++call) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(parts));
        pool.Run(parts, threads, [&](int i) { runs[static_cast<std::size_t>(i)].fetch_add(1); });
        for (int i = 0; i < parts; ++i)
          ASSERT_EQ(runs[static_cast<std::size_t>(i)].load(), 1)
              << "part " << i << " of " << parts << ", " << threads << " threads, call " << call;
      }
}

// Two callers at once: one of them has the helpers, the other runs its
// parts itself; both get all their parts, once.
TEST(PartPool, TwoCallersAtOnceBothFinish) {
  PartPool pool;
  std::atomic<int> total[2] = {0, 0};
  auto caller = [&](int who) {
    for (int call = 0; call < 200; ++call)
      pool.Run(6, 3, [&](int) {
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
TEST(PartPool, ASlowPartDoesNotHoldUpTheOthers) {
  PartPool pool;
  std::atomic<int> done{0};
  std::atomic<bool> slowFinished{false};
  pool.Run(8, 2, [&](int i) {
    if (i == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      slowFinished = true;
    }
    done.fetch_add(1);
  });
  EXPECT_TRUE(slowFinished.load());
  EXPECT_EQ(done.load(), 8);
}

// The meter spreads while spreading is clearly cheaper, keeps trying the
// other way now and then, and follows a machine that gets busy (spreading
// then costs more) and idle again.
TEST(SpreadMeter, SpreadsOnlyWhileItPaysAndFollowsChanges) {
  SpreadMeter meter;
  struct Phase {
    double alone, spread;
    bool expectSpread;
  };
  const Phase phases[] = {{1.0, 0.55, true}, {1.0, 1.3, false}, {1.0, 0.95, false}, {1.0, 0.5, true}};
  for (const Phase& phase : phases) {
    int spreads = 0, tried = 0;
    for (unsigned call = 0; call < 8 * SpreadMeter::kRetry; ++call) {
      const bool spread = meter.ShouldSpread();
      meter.Record(spread, spread ? phase.spread : phase.alone);
      // Judged once the averages have had time to settle.
      if (call >= 4 * SpreadMeter::kRetry) {
        ++tried;
        spreads += spread ? 1 : 0;
      }
    }
    const int other = phase.expectSpread ? tried - spreads : spreads;
    SCOPED_TRACE(::testing::Message() << "alone " << phase.alone << ", spread " << phase.spread);
    // The other way only on its retries, but never dropped.
    EXPECT_GE(other, 1);
    EXPECT_LE(other, tried / static_cast<int>(SpreadMeter::kRetry) + 1);
  }
}

}  // namespace
}  // namespace vask
