#include "format/parts.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vask {

// A run's parts are claimed through one ticket: the run's number in the
// high half, the next unclaimed part in the low half. A helper that wakes
// after its run is over finds another number there and claims nothing, so
// it never calls into a finished run.
class PartPool::Helpers {
 public:
  static constexpr int kMost = kMostHelpers;

  Helpers() = default;
  ~Helpers() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void Run(int parts, int threads, PartFn fn, void* context) {
    std::unique_lock<std::mutex> caller(callerMutex_, std::try_to_lock);
    if (!caller.owns_lock() || parts <= 1 || threads <= 1) {
      for (int i = 0; i < parts; ++i) fn(context, i);
      return;
    }
    Start(std::min({threads - 1, parts - 1, kMost}));
    std::uint32_t run;
    {
      std::lock_guard<std::mutex> lock(m_);
      run = ++run_;
      fn_ = fn;
      context_ = context;
      parts_ = parts;
      finished_ = 0;
      ticket_.store(static_cast<std::uint64_t>(run) << 32);
    }
    wake_.notify_all();
    const int did = Claim(run, parts, fn, context);
    std::unique_lock<std::mutex> lock(m_);
    finished_ += did;
    done_.wait(lock, [&] { return finished_ == parts_; });
  }

 private:
  // Starts helpers until there are `want`; a thread the system refuses
  // just means fewer helpers.
  void Start(int want) {
    while (static_cast<int>(threads_.size()) < want) {
      try {
        threads_.emplace_back([this] { Loop(); });
      } catch (const std::system_error&) {
        return;
      }
    }
  }

  int Claim(std::uint32_t run, int parts, PartFn fn, void* context) {
    int did = 0;
    for (;;) {
      std::uint64_t t = ticket_.load();
      do {
        if ((t >> 32) != run || static_cast<int>(t & 0xFFFFFFFFu) >= parts) return did;
      } while (!ticket_.compare_exchange_weak(t, t + 1));
      fn(context, static_cast<int>(t & 0xFFFFFFFFu));
      ++did;
    }
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(m_);
    std::uint32_t seen = run_;
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || run_ != seen; });
      if (stopping_) return;
      seen = run_;
      const PartFn fn = fn_;
      void* const context = context_;
      const int parts = parts_;
      lock.unlock();
      const int did = Claim(seen, parts, fn, context);
      lock.lock();
      // Parts claimed means the run was still going: finished_ is its own.
      if (did > 0 && (finished_ += did) == parts_) done_.notify_all();
    }
  }

  std::mutex callerMutex_;  // one run at a time
  std::mutex m_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  std::atomic<std::uint64_t> ticket_{0};
  std::uint32_t run_ = 0;
  PartFn fn_ = nullptr;
  void* context_ = nullptr;
  int parts_ = 0, finished_ = 0;
  bool stopping_ = false;
};

PartPool::PartPool() : helpers_(std::make_unique<Helpers>()) {}
PartPool::~PartPool() = default;

void PartPool::RunWith(int parts, int threads, PartFn fn, void* context) {
  if (parts <= 0) return;
  helpers_->Run(parts, threads, fn, context);
}

bool SpreadMeter::ShouldSpread() {
  const unsigned call = calls_.fetch_add(1, std::memory_order_relaxed);
  // Two of each first: the first of each is only a warm-up.
  if (samples_[0].load(std::memory_order_relaxed) < 2) return false;
  if (samples_[1].load(std::memory_order_relaxed) < 2) return true;
  const bool pays = cost_[1].load(std::memory_order_relaxed) < 0.9 * cost_[0].load(std::memory_order_relaxed);
  return call % kRetry == 0 ? !pays : pays;
}

// No <chrono>: the code-page build's character set cannot take its sources.
double SpreadMeter::Now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

void SpreadMeter::Record(bool spread, double secondsPerUnit) {
  const int way = spread ? 1 : 0;
  if (samples_[way].fetch_add(1, std::memory_order_relaxed) == 0) return;
  const double before = cost_[way].load(std::memory_order_relaxed);
  cost_[way].store(before == 0 ? secondsPerUnit : (before + secondsPerUnit) / 2, std::memory_order_relaxed);
}

}  // namespace vask
