#include "pictures/png_filter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace vask::pictures {

namespace {

constexpr std::size_t kFilters = 5;

// Row `row` through filter `f` at bytes from … to - 1 into `out` (the same
// positions), `up` the row above. The bytes before `pixelBytes` have no
// left neighbour (it counts as zero); the loops over the rest run
// branch-free, so the compiler turns them into vector code.
void FilterSpan(PngFilter f, const std::uint8_t* row, const std::uint8_t* up, std::size_t pixelBytes, std::size_t from,
                std::size_t to, std::uint8_t* out) {
  const std::size_t head = std::min(to, std::max(from, pixelBytes));
  for (std::size_t i = from; i < head; ++i) {
    const int b = up[i];
    switch (f) {
      case PngFilter::none:
      case PngFilter::sub: out[i] = row[i]; break;
      case PngFilter::average: out[i] = static_cast<std::uint8_t>(row[i] - (b >> 1)); break;
      case PngFilter::up:
      case PngFilter::paeth: out[i] = static_cast<std::uint8_t>(row[i] - b); break;  // Paeth of (0, b, 0) is b
    }
  }
  const std::uint8_t* left = row - pixelBytes;
  const std::uint8_t* corner = up - pixelBytes;
  switch (f) {
    case PngFilter::none: std::memcpy(out + head, row + head, to - head); break;
    case PngFilter::sub:
      for (std::size_t i = head; i < to; ++i) out[i] = static_cast<std::uint8_t>(row[i] - left[i]);
      break;
    case PngFilter::up:
      for (std::size_t i = head; i < to; ++i) out[i] = static_cast<std::uint8_t>(row[i] - up[i]);
      break;
    case PngFilter::average:
      for (std::size_t i = head; i < to; ++i) out[i] = static_cast<std::uint8_t>(row[i] - ((left[i] + up[i]) >> 1));
      break;
    case PngFilter::paeth:
      for (std::size_t i = head; i < to; ++i) {
        const int a = left[i], b = up[i], c = corner[i];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        out[i] = static_cast<std::uint8_t>(row[i] - predicted);
      }
      break;
  }
}

// The filtered bytes' sizes as signed numbers, added up.
std::size_t Cost(const std::uint8_t* filtered, std::size_t from, std::size_t to) {
  std::size_t sum = 0;
  for (std::size_t i = from; i < to; ++i) {
    const unsigned v = filtered[i];
    sum += v < 128 ? v : 256 - v;
  }
  return sum;
}

// The first and one past the last byte where `row` or `up` is not zero;
// from == to when both are all zero. Outside that stretch every filter
// gives zeros (but for the pixel after it, which still sees it on its left).
void NonZeroStretch(const std::uint8_t* row, const std::uint8_t* up, std::size_t n, std::size_t& from,
                    std::size_t& to) {
  from = 0;
  while (from < n && (row[from] | up[from]) == 0) ++from;
  to = n;
  while (to > from && (row[to - 1] | up[to - 1]) == 0) --to;
}

}  // namespace

void FilterPngRows(std::span<const std::uint8_t> rows, std::size_t rowBytes, std::size_t pixelBytes, std::size_t height,
                   std::vector<std::uint8_t>& out) {
  const std::size_t n = rowBytes;
  out.assign(height * (n + 1), 0);
  if (n == 0) return;
  const std::vector<std::uint8_t> zero(n, 0);  // above the first row
  std::vector<std::uint8_t> trial(kFilters * n);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rows.data() + y * n;
    const std::uint8_t* up = y > 0 ? row - n : zero.data();
    std::uint8_t* line = out.data() + y * (n + 1);
    std::size_t from = 0, to = 0;
    NonZeroStretch(row, up, n, from, to);
    // Zero under zero: filter none, so that a run of such rows is one run
    // of zero bytes, filter bytes and all.
    if (from == to) continue;
    if (y > 0 && std::memcmp(row + from, up + from, to - from) == 0) {
      line[0] = static_cast<std::uint8_t>(PngFilter::up);
      continue;
    }
    const std::size_t end = std::min(n, to + pixelBytes);
    std::size_t best = 0;
    std::size_t bestCost = 0;
    for (std::size_t f = 0; f < kFilters; ++f) {
      std::uint8_t* t = trial.data() + f * n;
      FilterSpan(static_cast<PngFilter>(f), row, up, pixelBytes, from, end, t);
      const std::size_t cost = Cost(t, from, end);
      if (f == 0 || cost < bestCost) {
        best = f;
        bestCost = cost;
      }
    }
    line[0] = static_cast<std::uint8_t>(best);
    std::memcpy(line + 1 + from, trial.data() + best * n + from, end - from);
  }
}

void UnfilteredPngRows(std::span<const std::uint8_t> rows, std::size_t rowBytes, std::size_t height,
                       std::vector<std::uint8_t>& out) {
  out.resize(height * (rowBytes + 1));
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* line = out.data() + y * (rowBytes + 1);
    line[0] = static_cast<std::uint8_t>(PngFilter::none);
    std::memcpy(line + 1, rows.data() + y * rowBytes, rowBytes);
  }
}

}  // namespace vask::pictures
