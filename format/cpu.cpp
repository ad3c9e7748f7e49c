/*
 * Asks the processor once which instruction sets it has, then counts set bits through a loop
 * chosen from that answer.
 */
#include "format/cpu.h"

#include <bit>

namespace vask {

namespace {

CpuFeatures Detect() {
  CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
  // The compiler's check also asks the system whether it saves the wide
  // registers, so an AVX flag is only set where AVX code can run.
  __builtin_cpu_init();
  f.ssse3 = __builtin_cpu_supports("ssse3");
  f.popcnt = __builtin_cpu_supports("popcnt");
  f.bmi = __builtin_cpu_supports("bmi");
  f.bmi2 = __builtin_cpu_supports("bmi2");
  f.avx2 = __builtin_cpu_supports("avx2");
  f.avx512f = __builtin_cpu_supports("avx512f");
  f.avx512bw = __builtin_cpu_supports("avx512bw");
  f.avx512vl = __builtin_cpu_supports("avx512vl");
  f.avx512cd = __builtin_cpu_supports("avx512cd");
  f.avx512vbmi = __builtin_cpu_supports("avx512vbmi");
  f.avx512vbmi2 = __builtin_cpu_supports("avx512vbmi2");
#endif
  return f;
}

// Shared body of both versions below: inlined into the POPCNT one, std::popcount can become that
// instruction. Words {3, 8} give 2 + 1 = 3, an empty span 0.
inline std::size_t Count(std::span<const std::uint64_t> words) {
  std::size_t n = 0;
  for (const std::uint64_t w : words) n += static_cast<std::size_t>(std::popcount(w));
  return n;
}

std::size_t CountBitsPortable(std::span<const std::uint64_t> words) { return Count(words); }

#if defined(__x86_64__) || defined(__i386__)
// The attribute allows POPCNT in this function alone; it may fault on a processor without it, so
// call it only after checking the flag.
__attribute__((target("popcnt"))) std::size_t CountBitsPopcnt(std::span<const std::uint64_t> words) {
  return Count(words);
}
#endif

}  // namespace

const CpuFeatures& Cpu() {
  // Concurrent first callers wait for this initialisation, so Detect runs once.
  static const CpuFeatures features = Detect();
  return features;
}

std::size_t CountBits(std::span<const std::uint64_t> words) {
#if defined(__x86_64__) || defined(__i386__)
  // Both functions share one signature, so either fits the pointer kept for later calls.
  static const auto count = Cpu().popcnt ? CountBitsPopcnt : CountBitsPortable;
  return count(words);
#else
  return CountBitsPortable(words);
#endif
}

}  // namespace vask
