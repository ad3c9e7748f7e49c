// The bit count the encoder's callers share, with POPCNT where the
// processor has it: every word shape against a count bit by bit.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "format/cpu.h"

namespace vask {
namespace {

std::size_t CountBitByBit(const std::vector<std::uint64_t>& words) {
  std::size_t n = 0;
  for (std::uint64_t w : words)
    for (int i = 0; i < 64; ++i) n += (w >> i) & 1;
  return n;
}

TEST(CountBits, CountsEverySetBitOfEveryWord) {
  std::vector<std::vector<std::uint64_t>> cases = {{},
                                                   {0},
                                                   {~0ull},
                                                   {1},
                                                   {1ull << 63},
                                                   {0x5555555555555555ull, 0xAAAAAAAAAAAAAAAAull},
                                                   {~0ull, ~0ull, ~0ull, ~0ull}};
  std::mt19937_64 rng(8);
  for (int n = 1; n <= 9; ++n) {
    std::vector<std::uint64_t> words(static_cast<std::size_t>(n));
    for (auto& w : words) w = rng() & rng();
    cases.push_back(words);
  }
  for (const auto& words : cases) EXPECT_EQ(CountBits(words), CountBitByBit(words)) << words.size() << " words";
  ::testing::Test::RecordProperty("popcnt", Cpu().popcnt ? "yes" : "no");
}

}  // namespace
}  // namespace vask
