#pragma once
// Work cut into independent parts, drawn by the calling thread together
// with helper threads that a PartPool keeps for it.
#include <atomic>
#include <memory>
#include <type_traits>

namespace vask {

using PartFn = void (*)(void* context, int part);

// Helper threads for work in parts. They are started when a run first
// needs them and stopped (joined) when the pool is destroyed, so the pool's
// owner decides how long they live; a pool must outlive every run on it.
class PartPool {
 public:
  static constexpr int kMostHelpers = 7;

  PartPool();
  ~PartPool();
  PartPool(const PartPool&) = delete;
  PartPool& operator=(const PartPool&) = delete;

  // Runs fn(context, 0) … fn(context, parts − 1), each exactly once, on
  // the calling thread and up to threads − 1 helpers, and returns when all
  // are done. Parts are handed out one at a time to whichever thread is
  // free, so a helper that is slow to wake costs nothing: the caller takes
  // its parts. Where no helper can be had (they are busy with another
  // caller, or none could be started), the calling thread runs every part
  // itself. fn must not throw.
  void RunWith(int parts, int threads, PartFn fn, void* context);

  template <typename Part>
  void Run(int parts, int threads, Part&& part) {
    RunWith(
        parts, threads, [](void* c, int i) { (*static_cast<std::remove_reference_t<Part>*>(c))(i); },
        const_cast<void*>(static_cast<const void*>(&part)));
  }

 private:
  class Helpers;
  std::unique_ptr<Helpers> helpers_;
};

// Whether spreading a kind of work over threads pays, learnt from the work
// itself. Helpers only help while their cores are free: on a busy machine
// they wait for one, and a helper preempted in the middle of its part
// keeps the caller waiting. So the time per unit of work alone and spread
// are kept as running averages, work is spread only while that saves at
// least a tenth, and every kRetry-th time the other way is tried again, so
// that a machine that gets busy, or idle again, is followed. The first
// time of each way is left out: it starts the helpers and meets cold
// caches. Safe to share between threads (the averages are estimates).
class SpreadMeter {
 public:
  static constexpr unsigned kRetry = 16;

  // Whether the next piece of work should be spread.
  bool ShouldSpread();
  // What a piece of work took, alone or spread, per unit of its size.
  void Record(bool spread, double secondsPerUnit);
  // Seconds on a clock that only goes forward, for timing the work.
  static double Now();

 private:
  std::atomic<double> cost_[2] = {0.0, 0.0};  // alone, spread
  std::atomic<unsigned> samples_[2] = {0u, 0u};
  std::atomic<unsigned> calls_{0};
};

}  // namespace vask
