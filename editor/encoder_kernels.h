#pragma once
// EncodeRuns converts and emits each row with loops picked once per
// process: a portable one and, on x86-64, vector ones for processors with
// AVX-512 (F, BW, VL, CD, VBMI, VBMI2) and BMI2, or else with AVX2, BMI1
// and POPCNT. Every variant writes the
// same bytes; tests and the fuzzer force each one in turn to prove it.
namespace vask {

enum class EncodeIsa { scalar, avx512, avx2 };

bool EncodeIsaAvailable(EncodeIsa isa);
EncodeIsa BestEncodeIsa();

// Which variant EncodeRuns uses from now on; returns the one it used
// before. An unavailable variant is not taken (the previous one stays).
// For tests and fuzzing only: not safe while another thread encodes.
EncodeIsa UseEncodeIsa(EncodeIsa isa);
EncodeIsa CurrentEncodeIsa();

}  // namespace vask
