#include "pictures/gif_plan.h"

#include <unordered_map>
#include <vector>

namespace vask::pictures {

namespace {

// Adds the pixels' colours to `counts`; false as soon as there are more
// than `limit`. Sprite rows repeat a colour many times over (the background
// above all), so a pixel like the one before it skips the look-up.
bool CountColours(std::span<const std::uint8_t> rgba, bool alpha,
                  std::unordered_map<std::uint32_t, std::uint32_t>& counts, std::size_t limit) {
  std::uint32_t previous = 0xFFFFFFFFu;  // no colour: GifColour never gives it
  std::uint32_t* count = nullptr;
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
    const std::uint32_t c = GifColour(rgba.data() + i, alpha);
    if (c != previous) {
      count = &counts[c];  // nodes stay put when the map grows
      previous = c;
      if (counts.size() > limit) return false;
    }
    ++*count;
  }
  return true;
}

}  // namespace

int GifTableBits(std::size_t colours) {
  int bits = 1;
  while (bits < 8 && (std::size_t{1} << bits) < colours) ++bits;
  return bits;
}

bool PlanGif(const AnimationSource& source, bool alpha, int fps, GifFrameSink& sink, std::string& error) {
  if (source.width <= 0 || source.height <= 0 || source.frames <= 0 || source.width > 65535 || source.height > 65535) {
    error = "nothing to animate";
    return false;
  }
  const std::size_t pixels = static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height);
  std::vector<std::uint8_t> rgba;

  // One table for all frames when their colours fit.
  std::unordered_map<std::uint32_t, std::uint32_t> all;
  bool shared = true;
  for (int f = 0; f < source.frames && shared; ++f) {
    source.draw(f, rgba);
    shared = CountColours(std::span(rgba).first(4 * pixels), alpha, all, 256);
  }
  GifPalette palette;
  if (shared) palette = MakeGifPalette(GifHistogram(all.begin(), all.end()));
  if (!sink.Begin(source.width, source.height, shared ? &palette : nullptr)) return false;

  std::vector<std::uint8_t> indices(pixels);
  for (int f = 0; f < source.frames; ++f) {
    source.draw(f, rgba);
    GifPalette own;
    const GifPalette* p = &palette;
    if (!shared) {
      std::unordered_map<std::uint32_t, std::uint32_t> counts;
      CountColours(std::span(rgba).first(4 * pixels), alpha, counts, pixels);
      own = MakeGifPalette(GifHistogram(counts.begin(), counts.end()));
      p = &own;
    }
    std::unordered_map<std::uint32_t, std::uint8_t> index;
    std::uint32_t previous = 0xFFFFFFFFu;
    std::uint8_t previousIndex = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint32_t c = GifColour(rgba.data() + 4 * i, alpha);
      if (c != previous) {
        auto [it, added] = index.try_emplace(c, std::uint8_t{0});
        if (added) it->second = static_cast<std::uint8_t>(NearestGifIndex(*p, c));
        previous = c;
        previousIndex = it->second;
      }
      indices[i] = previousIndex;
    }
    if (!sink.Frame(*p, !shared, GifDelay(fps), indices)) return false;
  }
  return true;
}

}  // namespace vask::pictures
