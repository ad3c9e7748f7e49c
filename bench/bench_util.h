#pragma once
// Benchmarks report their time and a ratio to a plain memory operation
// measured in the same run, so the figures mean the same on any machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace vask::bench {

using Clock = std::chrono::steady_clock;

// Median time of one memcpy of `bytes` bytes, in seconds.
inline double MemcpyBaseline(std::size_t bytes) {
  std::vector<unsigned char> a(bytes, 1), b(bytes, 2);
  std::vector<double> samples;
  for (int i = 0; i < 201; ++i) {
    const auto t0 = Clock::now();
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
    samples.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    a[i % bytes] = static_cast<unsigned char>(i);
  }
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

// Median time of one memmove of `bytes` bytes by `shift` bytes within one
// buffer (the way a container's tail moves), in seconds.
inline double MemmoveBaseline(std::size_t bytes, std::size_t shift) {
  std::vector<unsigned char> a(bytes + shift, 1);
  std::vector<double> samples;
  for (int i = 0; i < 201; ++i) {
    const bool up = i % 2 == 0;
    const auto t0 = Clock::now();
    std::memmove(a.data() + (up ? shift : 0), a.data() + (up ? 0 : shift), bytes);
    benchmark::ClobberMemory();
    samples.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

// Runs `body` under manual timing and reports "x_baseline": the mean time
// of one call divided by `baseline` seconds.
template <typename Body>
void TimeAgainst(benchmark::State& state, double baseline, Body body) {
  double total = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    body();
    const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(dt);
    total += dt;
    ++n;
  }
  if (n > 0 && baseline > 0) state.counters["x_baseline"] = (total / static_cast<double>(n)) / baseline;
}

}  // namespace vask::bench
