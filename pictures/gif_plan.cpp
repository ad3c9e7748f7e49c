#include "pictures/gif_plan.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "pictures/gif_write.h"

namespace vask::pictures {

namespace {

// Adds the pixels' colours to `counts`; false as soon as there are more
// than `limit`. Sprite rows repeat a colour many times over (the background
// above all), so a pixel like the one before it skips the look-up.
bool CountColours(std::span<const std::uint32_t> colours, std::unordered_map<std::uint32_t, std::uint32_t>& counts,
                  std::size_t limit = SIZE_MAX) {
  std::uint32_t previous = 0xFFFFFFFFu;  // no colour: GifColour never gives it
  std::uint32_t* count = nullptr;
  for (const std::uint32_t c : colours) {
    if (c != previous) {
      count = &counts[c];  // nodes stay put when the map grows
      previous = c;
      if (counts.size() > limit) return false;
    }
    ++*count;
  }
  return true;
}

// GifColour of `n` pixels, in a loop without branches (it becomes vector
// code): the frames are mostly empty canvas and sprite, alpha 0 and 255.
void GifColours(const std::uint8_t* rgba, std::size_t n, bool alpha, std::uint32_t* out) {
  if (!alpha) {
    for (std::size_t i = 0; i < n; ++i)
      out[i] = std::uint32_t{rgba[4 * i]} << 16 | std::uint32_t{rgba[4 * i + 1]} << 8 | rgba[4 * i + 2];
    return;
  }
  // v / 255 as (v + 1 + (v >> 8)) >> 8, which is exact for every v up to
  // 255 × 255 + 127.
  auto div255 = [](std::uint32_t v) { return (v + 1 + (v >> 8)) >> 8; };
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t a = rgba[4 * i + 3];
    const std::uint32_t r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2];
    const std::uint32_t over = div255(r * a + 127) << 16 | div255(g * a + 127) << 8 | div255(b * a + 127);
    out[i] = a == 0 ? kGifTransparent : over;
  }
}

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

// What a frame's pixels are once it is drawn: each pixel's entry in the
// frame's own table (or the shared one) and the colour that entry shows
// (kGifTransparent for none).
struct Shown {
  std::vector<std::uint8_t> index;
  std::vector<std::uint32_t> colour;
};

// One way to write a frame: its rectangle, its table and indices, and the
// bytes they take.
struct Encoding {
  Rect rect;
  GifPalette palette;
  int transparent = -1;
  bool local = false;
  GifLzwFull whenFull = GifLzwFull::clear;
  std::vector<std::uint8_t> indices;
  std::size_t bytes = SIZE_MAX;
};

// The screen before a frame is drawn: what the frame before left, with that
// frame's rectangle cleared when `cleared` is set.
struct Base {
  const std::vector<std::uint32_t>* screen = nullptr;  // null: nothing yet (all transparent)
  Rect cleared;                                        // width 0: nothing cleared
  std::uint32_t At(int x, int y, int width) const {
    if (screen == nullptr) return kGifTransparent;
    if (x >= cleared.left && x < cleared.left + cleared.width && y >= cleared.top && y < cleared.top + cleared.height)
      return kGifTransparent;
    return (*screen)[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// Where pixels [from, to) of a row differ from what is under them (`under`
// null: nothing, all transparent): `first` and `last` widened to take them
// in; false when one of them must turn transparent. Whole rows are alike
// more often than not, so the loops that find that run without a branch.
bool ChangedSpan(const std::uint32_t* row, const std::uint32_t* under, int from, int to, int& first, int& last) {
  std::uint32_t differs = 0, uncovers = 0;
  if (under != nullptr) {
    for (int x = from; x < to; ++x) {
      differs |= row[x] ^ under[x];
      uncovers |= static_cast<std::uint32_t>(row[x] == kGifTransparent) &
                  static_cast<std::uint32_t>(under[x] != kGifTransparent);
    }
  } else {
    for (int x = from; x < to; ++x) differs |= row[x] ^ kGifTransparent;
  }
  if (uncovers != 0) return false;
  if (differs == 0) return true;
  auto at = [&](int x) { return under != nullptr ? under[x] : kGifTransparent; };
  int a = from, b = to - 1;
  while (row[a] == at(a)) ++a;
  while (row[b] == at(b)) --b;
  first = first < 0 ? a : std::min(first, a);
  last = std::max(last, b);
  return true;
}

// The rectangle that changed, row by row: each row's first and last pixel
// that differs (first -1: none).
struct RowSpans {
  std::vector<int> first, last;
};

// The rows of `shown` against the screen `under` (null: all transparent),
// those of `cleared` only with that rectangle cleared, the others when
// `all`. False when the screen cannot become `shown` by drawing over it (a
// pixel it shows must turn transparent, which drawing cannot do).
bool ChangedRows(const std::vector<std::uint32_t>* under, const Rect& cleared, bool all,
                 const std::vector<std::uint32_t>& shown, int width, int height, RowSpans& spans) {
  spans.first.resize(static_cast<std::size_t>(height));
  spans.last.resize(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const bool crosses = y >= cleared.top && y < cleared.top + cleared.height;
    if (!all && !crosses) continue;
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    const std::uint32_t* row = shown.data() + at;
    const std::uint32_t* was = under != nullptr ? under->data() + at : nullptr;
    int& first = spans.first[static_cast<std::size_t>(y)];
    int& last = spans.last[static_cast<std::size_t>(y)];
    first = last = -1;
    if (was != nullptr && crosses) {
      if (!ChangedSpan(row, was, 0, cleared.left, first, last) ||
          !ChangedSpan(row, nullptr, cleared.left, cleared.left + cleared.width, first, last) ||
          !ChangedSpan(row, was, cleared.left + cleared.width, width, first, last))
        return false;
    } else if (!ChangedSpan(row, was, 0, width, first, last)) {
      return false;
    }
  }
  return true;
}

// The smallest rectangle holding every row's span. Nothing changed: one
// pixel still makes a frame (the frame keeps its place and its delay).
Rect Bounds(const RowSpans& spans, int width, int height) {
  int x0 = width, x1 = -1, y0 = height, y1 = -1;
  for (int y = 0; y < height; ++y) {
    const int first = spans.first[static_cast<std::size_t>(y)];
    if (first < 0) continue;
    x0 = std::min(x0, first);
    x1 = std::max(x1, spans.last[static_cast<std::size_t>(y)]);
    y0 = std::min(y0, y);
    y1 = y;
  }
  if (x1 < 0) x0 = x1 = y0 = y1 = 0;
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// What a frame does with the pixels of its rectangle that the screen
// already shows: draws them, skips them (the transparent index), or
// follows the pixel before it, drawing its colour when that one drew the
// same and skipping it otherwise (the longest runs for the coder).
enum class Unchanged : std::uint8_t { draw, skip, follow };

// `rect` of `shown` drawn over `base`, from the frame's table `full`, in
// the table `fixed` (the shared one) or, when that is null, in a table of
// its own holding only the entries the rectangle draws; the unchanged
// pixels as `unchanged` says. False when the table cannot hold what the
// rectangle needs (a colour `fixed` lacks, no room for the transparent
// index).
bool Encode(const Base& base, const Shown& shown, int width, const GifPalette& full, const GifPalette* fixed, Rect rect,
            Unchanged unchanged, Encoding& e) {
  e.rect = rect;
  e.palette = GifPalette{};
  // Each pixel's entry in `full`, or kNothing for the transparent index;
  // which entries are drawn, and whether the transparent index is needed.
  constexpr std::uint16_t kNothing = 256;
  std::vector<std::uint16_t> symbols(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height));
  std::array<bool, 256> used{};
  bool needsTransparent = false;
  std::uint16_t* sym = symbols.data();
  std::uint16_t before = kNothing;
  for (int y = rect.top; y < rect.top + rect.height; ++y)
    for (int x = rect.left; x < rect.left + rect.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      const std::uint32_t c = shown.colour[i];
      std::uint16_t k = shown.index[i];
      if (c == kGifTransparent)
        k = kNothing;
      else if (unchanged != Unchanged::draw && base.At(x, y, width) == c)
        k = unchanged == Unchanged::skip || before != k ? kNothing : k;
      if (k == kNothing)
        needsTransparent = true;
      else
        used[k] = true;
      *sym++ = before = k;
    }
  std::array<std::uint8_t, 256> remap{};
  int transparent = -1;
  if (fixed != nullptr) {
    transparent = fixed->transparent;
    // The table's colours are in order after its transparent entry.
    const auto colours = fixed->colours.begin() + (transparent >= 0 ? 1 : 0);
    std::array<bool, 256> taken{};
    for (std::size_t k = 0; k < full.colours.size(); ++k) {
      if (!used[k]) continue;
      const auto at = std::lower_bound(colours, fixed->colours.end(), full.colours[k]);
      if (at == fixed->colours.end() || *at != full.colours[k]) return false;
      remap[k] = static_cast<std::uint8_t>(at - fixed->colours.begin());
      taken[remap[k]] = true;
    }
    // A table without a transparent entry lends the frame one it does not
    // draw: a colour of the table's the rectangle lacks, or its padding.
    if (needsTransparent && transparent < 0) {
      const std::size_t slots = std::size_t{1} << GifTableBits(fixed->colours.size());
      for (std::size_t j = 0; j < slots && transparent < 0; ++j)
        if (!taken[j]) transparent = static_cast<int>(j);
      if (transparent < 0) return false;
    }
  } else {
    if (needsTransparent) {
      e.palette.colours.push_back(0);
      e.palette.transparent = transparent = 0;
    }
    for (std::size_t k = 0; k < full.colours.size(); ++k)
      if (used[k]) {
        if (e.palette.colours.size() == 256) return false;
        remap[k] = static_cast<std::uint8_t>(e.palette.colours.size());
        e.palette.colours.push_back(full.colours[k]);
      }
  }
  e.local = fixed == nullptr;
  e.transparent = needsTransparent ? transparent : -1;
  e.indices.resize(symbols.size());
  for (std::size_t i = 0; i < symbols.size(); ++i)
    e.indices[i] = symbols[i] == kNothing ? static_cast<std::uint8_t>(transparent) : remap[symbols[i]];
  // The codes packed both ways when the string table fills: started again,
  // or kept as it is (long runs of one colour, the empty canvas around a
  // sprite, then take one code each).
  const int bits = GifTableBits((fixed != nullptr ? *fixed : e.palette).colours.size());
  bool filled = false;
  e.whenFull = GifLzwFull::clear;
  e.bytes = GifLzw(e.indices, std::max(2, bits), GifLzwFull::clear, &filled).size();
  if (filled) {
    const std::size_t kept = GifLzw(e.indices, std::max(2, bits), GifLzwFull::keep).size();
    if (kept < e.bytes) {
      e.bytes = kept;
      e.whenFull = GifLzwFull::keep;
    }
  }
  if (e.local) e.bytes += 3u << bits;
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
  const int width = source.width, height = source.height;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const Rect whole{0, 0, width, height};
  std::vector<std::uint8_t> rgba;

  // One table for all frames when their colours fit.
  std::unordered_map<std::uint32_t, std::uint32_t> all;
  bool shared = true;
  {
    std::vector<std::uint32_t> colours(pixels);
    for (int f = 0; f < source.frames && shared; ++f) {
      source.draw(f, rgba);
      GifColours(rgba.data(), pixels, alpha, colours.data());
      shared = CountColours(colours, all, 256);
    }
  }
  // The screen's table: the one all frames share, or else the first
  // frame's, which a later frame of the same colours uses in place of one
  // of its own.
  GifPalette global;
  if (shared) global = MakeGifPalette(GifHistogram(all.begin(), all.end()));

  // The frame before, held back until this one says how it is disposed of.
  Shown current, previous;
  current.index.resize(pixels);
  current.colour.resize(pixels);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // colour, pixels
  Encoding held;
  GifPalette heldFull;  // the table the held frame's pixels were matched in
  auto emit = [&](GifDisposal disposal) {
    GifFrame frame;
    frame.local = held.local;
    frame.palette = held.local ? &held.palette : &global;
    frame.left = held.rect.left;
    frame.top = held.rect.top;
    frame.width = held.rect.width;
    frame.height = held.rect.height;
    frame.delay = GifDelay(fps);
    frame.disposal = disposal;
    frame.transparent = held.transparent;
    frame.whenFull = held.whenFull;
    frame.indices = held.indices;
    return sink.Frame(frame);
  };

  for (int f = 0; f < source.frames; ++f) {
    source.draw(f, rgba);
    // Each pixel's colour, then the table (the shared one, or the frame's
    // own from its colours), each colour's nearest entry and what it shows.
    std::uint32_t* colour = current.colour.data();
    GifColours(rgba.data(), pixels, alpha, colour);
    // The frame as runs of one colour (the empty canvas is a few long
    // ones), counted for the frame's own table, then each run's nearest
    // entry and the colour it shows.
    runs.clear();
    for (std::size_t i = 0, start = 0; i < pixels; ++i)
      if (i + 1 == pixels || colour[i + 1] != colour[i]) {
        runs.emplace_back(colour[i], static_cast<std::uint32_t>(i + 1 - start));
        start = i + 1;
      }
    GifPalette own;
    if (!shared) {
      std::unordered_map<std::uint32_t, std::uint32_t> counts;
      for (const auto& [c, n] : runs) counts[c] += n;
      own = MakeGifPalette(GifHistogram(counts.begin(), counts.end()));
    }
    const GifPalette& p = shared ? global : own;
    std::unordered_map<std::uint32_t, std::uint8_t> index;
    std::size_t at = 0;
    for (const auto& [c, n] : runs) {
      auto [it, added] = index.try_emplace(c, std::uint8_t{0});
      if (added) it->second = static_cast<std::uint8_t>(NearestGifIndex(p, c));
      const std::uint8_t k = it->second;
      std::fill_n(current.index.begin() + static_cast<std::ptrdiff_t>(at), n, k);
      std::fill_n(current.colour.begin() + static_cast<std::ptrdiff_t>(at), n,
                  k == p.transparent ? kGifTransparent : p.colours[k]);
      at += n;
    }

    Encoding best;
    if (f == 0) {
      // The first frame is drawn whole; its own table becomes the screen's.
      Encode(Base{}, current, width, p, shared ? &global : nullptr, whole, Unchanged::draw, best);
      if (!shared) {
        global = std::move(best.palette);
        best.local = false;
      }
      if (!sink.Begin(width, height, &global)) return false;
    } else {
      // Each later one over what the one before leaves, kept or with its
      // rectangle cleared; of that only the rectangle that changed, its
      // unchanged pixels skipped or drawn, in the screen's table or its
      // own: whichever takes the fewest bytes.
      GifDisposal disposal = GifDisposal::clear;
      // The rows with the rectangle cleared are those of the rows kept but
      // for the rectangle's own.
      RowSpans spans;
      const bool keepable = ChangedRows(&previous.colour, Rect{}, true, current.colour, width, height, spans);
      for (const GifDisposal d : {GifDisposal::keep, GifDisposal::clear}) {
        const bool clear = d == GifDisposal::clear;
        if (!clear && !keepable) continue;
        if (clear && !(keepable ? ChangedRows(&previous.colour, held.rect, false, current.colour, width, height, spans)
                                : ChangedRows(&previous.colour, held.rect, true, current.colour, width, height, spans)))
          continue;
        const Base base{&previous.colour, clear ? held.rect : Rect{}};
        const Rect rect = Bounds(spans, width, height);
        for (const Unchanged unchanged : {Unchanged::draw, Unchanged::skip, Unchanged::follow})
          for (const bool screenTable : {true, false}) {
            if (!screenTable && shared) continue;
            Encoding e;
            if (Encode(base, current, width, p, screenTable ? &global : nullptr, rect, unchanged, e) &&
                e.bytes < best.bytes) {
              best = std::move(e);
              disposal = d;
            }
          }
      }
      if (best.bytes == SIZE_MAX) {
        // Neither way gets there: a pixel the frame before kept, outside
        // its own rectangle, must turn transparent. That frame is drawn
        // whole instead and cleared, and this one drawn over nothing.
        Encoding redrawn;
        Encode(Base{}, previous, width, heldFull, shared ? &global : nullptr, whole, Unchanged::draw, redrawn);
        held = std::move(redrawn);
        ChangedRows(nullptr, Rect{}, true, current.colour, width, height, spans);
        Encode(Base{}, current, width, p, shared ? &global : nullptr, Bounds(spans, width, height), Unchanged::draw,
               best);
        disposal = GifDisposal::clear;
      }
      if (!emit(disposal)) return false;
    }
    held = std::move(best);
    heldFull = p;
    std::swap(previous, current);
    current.index.resize(pixels);
    current.colour.resize(pixels);
  }
  // The last frame clears its rectangle, as every frame did when each was
  // drawn whole.
  return emit(GifDisposal::clear);
}

}  // namespace vask::pictures
