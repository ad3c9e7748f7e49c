#pragma once
// Benchmarks report their time and a ratio to a plain memory operation
// measured in the same run: the plain operation is timed between the
// iterations of the work (before each one, unless the work is much shorter
// than it), so both meet the same machine (caches, clock, neighbours), and
// the ratio of their medians means the same on any machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <type_traits>
#include <vector>

namespace vask::bench {

using Clock = std::chrono::steady_clock;

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// memcpy of `bytes` bytes between two buffers of their own.
class MemcpyOf {
 public:
  explicit MemcpyOf(std::size_t bytes) : a_(bytes, 1), b_(bytes, 2) {}
  void operator()() {
    std::memcpy(b_.data(), a_.data(), a_.size());
    benchmark::ClobberMemory();
  }

 private:
  std::vector<unsigned char> a_, b_;
};

// memmove of `bytes` bytes by `shift` bytes within one buffer, one way and
// back on alternate calls (the way a container's tail moves).
class MemmoveOf {
 public:
  MemmoveOf(std::size_t bytes, std::size_t shift) : a_(bytes + shift, 1), bytes_(bytes), shift_(shift) {}
  void operator()() {
    std::memmove(a_.data() + (up_ ? shift_ : 0), a_.data() + (up_ ? 0 : shift_), bytes_);
    benchmark::ClobberMemory();
    up_ = !up_;
  }

 private:
  std::vector<unsigned char> a_;
  std::size_t bytes_, shift_;
  bool up_ = true;
};

// The seconds a call took: timed around it, or what it returns when it
// times itself (a call that warms up first and times only its second part).
template <typename Call>
double Timed(Call& call) {
  if constexpr (std::is_same_v<decltype(call()), double>) {
    return call();
  } else {
    const auto t0 = Clock::now();
    call();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }
}

// A call that makes `call` twice in a row and returns the seconds the
// second one took: measured warm, with its own data in cache.
template <typename Call>
auto SecondOfTwo(Call call) {
  return [call]() mutable {
    call();
    const auto t0 = Clock::now();
    call();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
}

// Runs `baseline` and then `body`, each timed on its own; the iteration's
// time is body's. The baseline runs again only once body has taken at
// least the baseline's last time since it ran: every iteration for work at
// least as long as the baseline, once per batch of iterations for work
// shorter than it, so the baseline never takes most of the run. Reports
// "x_baseline": the median time of body divided by the median time of
// baseline, and that median baseline time.
template <typename Baseline, typename Body>
void TimeAgainst(benchmark::State& state, Baseline&& baseline, Body body) {
  std::vector<double> base, work;
  double sinceBaseline = 0;
  for (auto _ : state) {
    if (base.empty() || sinceBaseline >= base.back()) {
      base.push_back(Timed(baseline));
      sinceBaseline = 0;
    }
    work.push_back(Timed(body));
    sinceBaseline += work.back();
    state.SetIterationTime(work.back());
  }
  if (work.empty() || Median(base) <= 0) return;
  state.counters["x_baseline"] = Median(work) / Median(base);
  state.counters["baseline_us"] = Median(base) * 1e6;
}

}  // namespace vask::bench
