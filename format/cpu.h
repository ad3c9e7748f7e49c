#pragma once
// What the processor offers the vector loops, read once per process. Each
// loop family (render, encode) picks its variants from these flags; a build
// for another architecture sees every flag false and runs the portable loops.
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

}  // namespace vask
