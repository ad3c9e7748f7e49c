/*
 * Reduces a histogram of colours to a GIF table of at most 256 entries and matches single colours
 * to it. MakeGifPalette sets the transparent entry aside first, then keeps the other colours as
 * they are or passes them to MedianCut. Either way the opaque entries end up in ascending order,
 * which the planner's binary search in a shared table relies on. NearestGifIndex then searches the
 * finished table without ever matching an opaque colour to the transparent entry.
 */
#include "pictures/gif_palette.h"

#include <algorithm>
#include <array>

namespace vask::pictures {

namespace {

// Channel 0 is red, 1 green and 2 blue: for 0x123456, k = 1 shifts by 8 and gives 0x34.
std::uint32_t Channel(std::uint32_t colour, int k) { return (colour >> (16 - 8 * k)) & 255; }

// Median cut over `entries` (colour, count): the box whose widest channel
// spans most is split at the pixel-weighted median of that channel, until
// there are `limit` boxes or no box holds two colours.
std::vector<std::uint32_t> MedianCut(GifHistogram& entries, std::size_t limit) {
  // A half-open range of `entries`. Sorting stays inside one box's range, so the other boxes keep
  // their colours.
  struct Box {
    std::size_t begin, end;
    int channel = 0;
    std::uint32_t span = 0;
  };
  // The box must not be empty, or hi - lo would wrap around. On equal spans the earlier channel
  // wins.
  auto measure = [&entries](Box& b) {
    std::array<std::uint32_t, 3> lo{255, 255, 255}, hi{0, 0, 0};
    for (std::size_t i = b.begin; i < b.end; ++i)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], Channel(entries[i].first, k));
        hi[k] = std::max(hi[k], Channel(entries[i].first, k));
      }
    b.channel = 0;
    b.span = 0;
    for (int k = 0; k < 3; ++k)
      if (hi[k] - lo[k] > b.span) {
        b.span = hi[k] - lo[k];
        b.channel = k;
      }
  };
  std::vector<Box> boxes{{0, entries.size()}};
  measure(boxes[0]);
  while (boxes.size() < limit) {
    Box* widest = nullptr;
    for (Box& b : boxes)
      if (b.end - b.begin > 1 && b.span > 0 && (widest == nullptr || b.span > widest->span)) widest = &b;
    if (widest == nullptr) break;
    const int k = widest->channel;
    const auto first = entries.begin() + static_cast<std::ptrdiff_t>(widest->begin);
    const auto last = entries.begin() + static_cast<std::ptrdiff_t>(widest->end);
    // Breaking ties by the whole colour fixes the order, so the palette does not depend on the
    // order in which the histogram was filled.
    std::sort(first, last, [k](const auto& x, const auto& y) {
      return Channel(x.first, k) != Channel(y.first, k) ? Channel(x.first, k) < Channel(y.first, k) : x.first < y.first;
    });
    std::uint64_t total = 0;
    for (auto it = first; it != last; ++it) total += it->second;
    // The first colour past half the pixels starts the upper box; both boxes
    // keep at least one colour.
    std::uint64_t seen = 0;
    std::size_t split = widest->begin + 1;
    // Counts 5, 1, 1, 1 (total 8) split after the first colour, as 2 × 5 >= 8. Counts 1, 1, 1, 5
    // never reach half before the loop ends, and the last colour alone forms the upper box.
    for (std::size_t i = widest->begin; i + 1 < widest->end; ++i) {
      seen += entries[i].second;
      split = i + 1;
      if (2 * seen >= total) break;
    }
    // The old end is copied before the box shrinks, and push_back comes last because it may move
    // the boxes and leave `widest` dangling.
    Box upper{split, widest->end};
    widest->end = split;
    measure(*widest);
    measure(upper);
    boxes.push_back(upper);
  }
  std::vector<std::uint32_t> colours;
  for (const Box& b : boxes) {
    std::array<std::uint64_t, 3> sum{};
    std::uint64_t count = 0;
    for (std::size_t i = b.begin; i < b.end; ++i) {
      // Adding half the count rounds the mean: one pixel of 10 and two of 11 give (32 + 1) / 3 =
      // 11.
      for (int k = 0; k < 3; ++k) sum[k] += std::uint64_t{Channel(entries[i].first, k)} * entries[i].second;
      count += entries[i].second;
    }
    std::uint32_t c = 0;
    for (int k = 0; k < 3; ++k)
      c = c << 8 | static_cast<std::uint32_t>((sum[k] + count / 2) / std::max<std::uint64_t>(count, 1));
    colours.push_back(c);
  }
  // Two boxes can round to the same mean, so the table may come out smaller than `limit`.
  std::sort(colours.begin(), colours.end());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  return colours;
}

}  // namespace

GifPalette MakeGifPalette(GifHistogram histogram) {
  GifPalette p;
  const auto t =
      std::find_if(histogram.begin(), histogram.end(), [](const auto& e) { return e.first == kGifTransparent; });
  // Taken out before any cut, so that it is never averaged into a real colour. Its entry 0 holds
  // black only as a filler, and 255 places remain for the rest.
  if (t != histogram.end()) {
    histogram.erase(t);
    p.transparent = 0;
    p.colours.push_back(0);
  }
  const std::size_t room = 256 - p.colours.size();
  std::vector<std::uint32_t> colours;
  if (histogram.size() <= room) {
    for (const auto& e : histogram) colours.push_back(e.first);
    std::sort(colours.begin(), colours.end());
  } else {
    colours = MedianCut(histogram, room);
  }
  p.colours.insert(p.colours.end(), colours.begin(), colours.end());
  return p;
}

int NearestGifIndex(const GifPalette& palette, std::uint32_t colour) {
  // This is -1 when the palette has no transparent entry.
  if (colour == kGifTransparent) return palette.transparent;
  const int r = static_cast<int>(Channel(colour, 0)), g = static_cast<int>(Channel(colour, 1)),
            b = static_cast<int>(Channel(colour, 2));
  int best = -1;
  int bestDistance = 0;
  const std::uint32_t* entries = palette.colours.data();
  const int n = static_cast<int>(palette.colours.size());
  for (int i = 0; i < n; ++i) {
    const std::uint32_t e = entries[i];
    const int dr = static_cast<int>((e >> 16) & 255) - r, dg = static_cast<int>((e >> 8) & 255) - g,
              db = static_cast<int>(e & 255) - b;
    const int d = dr * dr + dg * dg + db * db;
    // Skipping the transparent entry keeps a black pixel from matching its filler colour and
    // vanishing.
    if (i == palette.transparent || (best >= 0 && d >= bestDistance)) continue;
    best = i;
    bestDistance = d;
    if (d == 0) break;
  }
  // With no opaque entry to choose from, the answer falls back to index 0.
  return best < 0 ? 0 : best;
}

}  // namespace vask::pictures
