#pragma once
// What both systems' file layer suites write and compare with.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vask::testing {

using Bytes = std::vector<std::uint8_t>;

// "画像.gra" in UTF-8, spelt in escapes: the code-page build compiles narrow
// literals to CP932.
inline const std::string kJapaneseName = "\xE7\x94\xBB\xE5\x83\x8F.gra";

// Bytes that differ from one offset and one seed to the next, so that a
// piece written at the wrong place or left out shows.
inline Bytes Pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

}  // namespace vask::testing
