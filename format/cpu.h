#pragma once
// What the processor offers the vector loops, read once per process. Each
// loop family (render, encode) picks its variants from these flags; a build
// for another architecture sees every flag false and runs the portable loops.
#include <cstddef>
#include <cstdint>
#include <span>

namespace vask {

struct CpuFeatures {
  bool ssse3 = false;
  bool popcnt = false;
  bool bmi = false;
  bool bmi2 = false;
  bool avx2 = false;
  bool avx512f = false;
  bool avx512bw = false;
  bool avx512vl = false;
  bool avx512cd = false;
  bool avx512vbmi = false;
  bool avx512vbmi2 = false;
};

const CpuFeatures& Cpu();

// The set bits of `words`: with POPCNT where the processor has it (picked
// once), else with the compiler's own routine, a dozen steps a word.
std::size_t CountBits(std::span<const std::uint64_t> words);

}  // namespace vask
