/*
 * Turns a colouring scheme's number or exact name into its index.
 */
#include "tools/vask/schemes.h"

#include "core/colouring.h"
#include "tools/vask/paths.h"

namespace vask::cli {

std::optional<int> ParseScheme(const std::string& word) {
  if (const auto n = ParseInt(word, 0, kSchemeCount)) return n;
  for (int i = 0; i < kSchemeTotal; ++i)
    if (Utf8(kSchemeNames[i]) == word) return i;
  return std::nullopt;
}

std::string TakeSchemeOption(const Args& a, int& scheme) {
  const auto word = a.Value("--scheme");
  if (!word) return {};
  const auto n = ParseScheme(*word);
  if (!n) return kSchemeProblem;
  // Reached only with a valid word, so a refused one leaves scheme unchanged.
  scheme = *n;
  return {};
}

}  // namespace vask::cli
