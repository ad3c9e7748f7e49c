#include "pictures/import_diff.h"

#include <algorithm>
#include <cstdint>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "format/bytes.h"
#include "format/canvas_geometry.h"
#include "format/records.h"
#include "format/rgb565.h"

namespace vask::pictures {

namespace {

constexpr std::uint32_t k24Bits = 0xFFFFFF;
constexpr std::size_t kExamples = 3;
constexpr std::size_t kExampleColours = 4;

bool Keyed(std::int32_t transparent) { return transparent >= 0 && static_cast<std::uint32_t>(transparent) <= k24Bits; }

ImportPicture Blank(int width, int height) {
  ImportPicture p;
  p.width = std::max(width, 0);
  p.height = std::max(height, 0);
  const std::size_t n = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
  p.colour.assign(n, 0);
  p.opaque.assign(n, 0);
  return p;
}

// A run the canvas shows: where it starts, how many pixels, and its RGB565 words.
struct ShownRun {
  int y = 0;
  int x = 0;
  int n = 0;
  const std::uint8_t* src = nullptr;
};

// The runs of a frame the canvas shows, clipped as the renderer clips them,
// ordered by row; within a row they keep the frame's order, so a later run
// still overwrites an earlier one. Frames the encoder writes come in row
// order already; only others are sorted (by counting, which is stable).
void ShownRunsByRow(std::span<const std::uint8_t> frame, const CanvasGeometry& g, std::vector<ShownRun>& runs) {
  runs.clear();
  bool ordered = true;
  for (RunCursor c(frame, 0, frame.size(), g.width, g.height); !c.done(); c.Next()) {
    if (!runs.empty() && c.y() < runs.back().y) ordered = false;
    runs.push_back({c.y(), c.x(), c.n(), c.src()});
  }
  if (ordered) return;
  std::vector<std::size_t> first(static_cast<std::size_t>(g.height) + 1, 0);
  for (const ShownRun& r : runs) ++first[static_cast<std::size_t>(r.y) + 1];
  for (std::size_t y = 1; y < first.size(); ++y) first[y] += first[y - 1];
  std::vector<ShownRun> sorted(runs.size());
  for (const ShownRun& r : runs) sorted[first[static_cast<std::size_t>(r.y)]++] = r;
  runs.swap(sorted);
}

// A row buffer's pixel: 0 where no run covers it, else the covered bit above
// the RGB565 value. RGB565 expands to canvas bytes one to one, so two pixels
// look alike exactly when these words are equal.
constexpr std::uint32_t kCovered = 0x10000;

void PaintRow(const ShownRun* run, const ShownRun* end, std::uint32_t* row) {
  for (; run != end; ++run)
    for (int k = 0; k < run->n; ++k) row[run->x + k] = kCovered | LoadU16Le(run->src + 2 * static_cast<std::size_t>(k));
}

// Canvas pixels whose coverage or colour differs between the two frames,
// drawn plainly over the same background. Only rows that either frame
// draws on are looked at, and in them only the columns its runs span.
std::int64_t ChangedPixels(std::span<const std::uint8_t> oldFrame, std::span<const std::uint8_t> newFrame,
                           const CanvasGeometry& g) {
  // A canvas the renderer refuses shows neither frame.
  if (!IsCanvasGeometry(g)) return 0;
  std::vector<ShownRun> before, after;
  ShownRunsByRow(oldFrame, g, before);
  ShownRunsByRow(newFrame, g, after);
  std::vector<std::uint32_t> rowBefore(static_cast<std::size_t>(g.width)), rowAfter(rowBefore.size());
  std::int64_t changed = 0;
  const ShownRun* b = before.data();
  const ShownRun* const bEnd = b + before.size();
  const ShownRun* a = after.data();
  const ShownRun* const aEnd = a + after.size();
  while (b != bEnd || a != aEnd) {
    const int y = std::min(b != bEnd ? b->y : g.height, a != aEnd ? a->y : g.height);
    const ShownRun* bRow = b;
    const ShownRun* aRow = a;
    int lo = g.width, hi = 0;
    for (; b != bEnd && b->y == y; ++b) lo = std::min(lo, b->x), hi = std::max(hi, b->x + b->n);
    for (; a != aEnd && a->y == y; ++a) lo = std::min(lo, a->x), hi = std::max(hi, a->x + a->n);
    std::fill(rowBefore.begin() + lo, rowBefore.begin() + hi, 0);
    std::fill(rowAfter.begin() + lo, rowAfter.begin() + hi, 0);
    PaintRow(bRow, b, rowBefore.data());
    PaintRow(aRow, a, rowAfter.data());
    for (int x = lo; x < hi; ++x) changed += rowBefore[x] != rowAfter[x];
  }
  return changed;
}

std::uint32_t Bgr(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
}

// The report looks only at the pixels the new frame's runs cover, which the
// encoder made exactly the picture's opaque ones; the rest are transparent.
// Calls visit(colour, x, y) for each, in the runs' order (rows from the
// top, left to right), with the colour `colour(row(y), x)` reads; returns
// how many. A run outside the picture, or on a row `row` has not, is left.
template <class Row, class Colour, class Visit>
std::int64_t ForEachRunPixel(std::span<const std::uint8_t> frame, int width, int height, Row row, Colour colour,
                             Visit visit) {
  std::int64_t n = 0;
  for (RecordCursor c(frame, 0, frame.size()); !c.done(); c.Next()) {
    const Record& r = c.record();
    if (r.y >= static_cast<unsigned>(height) || r.x >= static_cast<unsigned>(width)) continue;
    const auto* pixels = row(static_cast<int>(r.y));
    if (pixels == nullptr) continue;
    const int x0 = static_cast<int>(r.x), y = static_cast<int>(r.y);
    const int end = x0 + static_cast<int>(std::min<unsigned>(r.count, static_cast<unsigned>(width) - r.x));
    for (int x = x0; x < end; ++x) visit(colour(pixels, x), x, y);
    n += end - x0;
  }
  return n;
}

}  // namespace

ImportPicture PictureFromBmp(std::span<const std::uint8_t> bytes, const BitmapCheck& check, const BmpPalette& palette,
                             std::int32_t transparent) {
  ImportPicture p = Blank(check.width, check.height);
  const std::uint64_t stride = static_cast<std::uint64_t>(BitmapRowStride(p.width, check.bitCount));
  for (int y = 0; y < p.height; ++y) {
    const std::uint64_t row = check.pixelOffset + static_cast<std::uint64_t>(p.height - 1 - y) * stride;
    if (!InRange(bytes, row, stride)) break;
    const std::uint8_t* r = bytes.data() + row;
    for (int x = 0; x < p.width; ++x) {
      std::uint32_t c = 0;
      if (check.bitCount == 24) {
        c = (static_cast<std::uint32_t>(r[3 * x + 2]) << 16) | (static_cast<std::uint32_t>(r[3 * x + 1]) << 8) |
            r[3 * x];
      } else if (check.bitCount == 8) {
        c = palette[r[x]] & k24Bits;
      } else {
        const std::uint8_t b = r[x / 2];
        c = palette[(x % 2 == 0) ? (b >> 4) : (b & 0x0F)] & k24Bits;
      }
      const std::size_t i = static_cast<std::size_t>(y) * p.width + x;
      p.colour[i] = c;
      p.opaque[i] = !(Keyed(transparent) && c == static_cast<std::uint32_t>(transparent));
    }
  }
  return p;
}

ImportPicture PictureFromPng(const pictures::PngPicture& png, std::int32_t transparent) {
  ImportPicture p = Blank(png.width, png.height);
  if (png.rgba.size() < p.colour.size() * 4) return p;
  for (std::size_t i = 0; i < p.colour.size(); ++i) {
    const std::uint8_t* px = png.rgba.data() + 4 * i;
    const std::uint32_t c =
        (static_cast<std::uint32_t>(px[0]) << 16) | (static_cast<std::uint32_t>(px[1]) << 8) | px[2];
    p.colour[i] = c;
    if (png.hasAlpha)
      p.opaque[i] = px[3] != 0;
    else
      p.opaque[i] = !(Keyed(transparent) && c == static_cast<std::uint32_t>(transparent));
  }
  return p;
}

std::vector<std::uint8_t> KeyedBmpRows(const ImportPicture& picture, std::uint32_t& key) {
  // The key is the least colour no opaque pixel has. n opaque pixels leave
  // one of the colours 0 … n free, so only those need marking.
  std::size_t opaque = 0;
  for (const std::uint8_t o : picture.opaque) opaque += o != 0;
  const std::uint32_t last = static_cast<std::uint32_t>(std::min<std::size_t>(opaque, k24Bits));
  std::vector<bool> used(std::size_t{last} + 1, false);
  for (std::size_t i = 0; i < picture.colour.size(); ++i)
    if (picture.opaque[i] && picture.colour[i] <= last) used[picture.colour[i]] = true;
  key = 0;
  while (key < last && used[key]) ++key;
  const std::size_t stride = static_cast<std::size_t>(BitmapRowStride(picture.width, 24));
  std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(picture.height), 0);
  for (int y = 0; y < picture.height; ++y) {
    std::uint8_t* r = rows.data() + static_cast<std::size_t>(picture.height - 1 - y) * stride;
    for (int x = 0; x < picture.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * picture.width + x;
      const std::uint32_t c = picture.opaque[i] ? picture.colour[i] : key;
      r[3 * x] = static_cast<std::uint8_t>(c);
      r[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
      r[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
    }
  }
  return rows;
}

ImportDiff DiffImport(std::span<const std::uint8_t> oldFrame, std::span<const std::uint8_t> newFrame,
                      const CanvasGeometry& g, const ImportPicture& picture, std::int32_t key) {
  ImportDiffer differ;
  return differ.Diff(oldFrame, newFrame, g, picture, key);
}

void ImportDiffer::Free::operator()(void* p) const { std::free(p); }

// calloc: the tables come as untouched zero pages, so a picture of few
// colours costs only the pages it marks.
ImportDiffer::ImportDiffer()
    : seen_(static_cast<std::uint64_t*>(std::calloc(std::size_t{4} << 16, sizeof(std::uint64_t)))),
      marked_(static_cast<std::uint8_t*>(std::calloc(std::size_t{1} << 16, 1))) {
  if (!seen_ || !marked_) throw std::bad_alloc();
}

void ImportDiffer::Start(ImportDiff& d, std::int32_t key) {
  keyed_ = Keyed(key);
  keyPacked_ = keyed_ ? PackRgb565(static_cast<std::uint32_t>(key)) : 0;
  d.collisions = 0;
}

// Every RGB565 value that more than one colour packs to, in the order of
// the values, with its first colours in the order of theirs; the tables are
// left clear for the next picture. The marks are read eight at a time: a
// picture of thousands of colours needs no sort, one of few a pass over
// 64 KiB.
void ImportDiffer::Finish(ImportDiff& d) {
  std::uint8_t* const marked = marked_.get();
  for (std::size_t at = 0; at < (std::size_t{1} << 16); at += 8) {
    std::uint64_t eight = 0;
    std::memcpy(&eight, marked + at, sizeof eight);
    if (eight == 0) continue;
    for (std::size_t value = at; value < at + 8; ++value) {
      if (marked[value] == 0) continue;
      marked[value] = 0;
      Merged(d, static_cast<std::uint16_t>(value));
    }
  }
}

// One marked value: counted when several colours became it, its words cleared.
void ImportDiffer::Merged(ImportDiff& d, std::uint16_t packed) {
  std::uint64_t* words = seen_.get() + 4 * static_cast<std::size_t>(packed);
  const int total =
      std::popcount(words[0]) + std::popcount(words[1]) + std::popcount(words[2]) + std::popcount(words[3]);
  if (total > 1) {
    d.mergedColours += total;
    ++d.mergedValues;
  }
  if (total > 1 && d.examples.size() < kExamples) {
    MergedGroup group;
    group.packed = packed;
    group.total = total;
    const std::uint32_t high = ((static_cast<std::uint32_t>(packed) & 0xF800) << 8) |
                               ((static_cast<std::uint32_t>(packed) & 0x07E0) << 5) |
                               ((static_cast<std::uint32_t>(packed) & 0x001F) << 3);
    for (unsigned dropped = 0; dropped < 256 && group.colours.size() < kExampleColours; ++dropped) {
      if (((words[dropped >> 6] >> (dropped & 63)) & 1) == 0) continue;
      group.colours.push_back(high | ((dropped & 0xE0) << 11) | ((dropped & 0x18) << 5) | (dropped & 0x07));
    }
    d.examples.push_back(group);
  }
  for (int w = 0; w < 4; ++w) words[w] = 0;
}

ImportDiff ImportDiffer::Diff(std::span<const std::uint8_t> oldFrame, std::span<const std::uint8_t> newFrame,
                              const CanvasGeometry& g, const ImportPicture& picture, std::int32_t key) {
  ImportDiff d;
  d.pixels = static_cast<std::int64_t>(g.width) * g.height;
  d.changed = ChangedPixels(oldFrame, newFrame, g);
  Start(d, key);
  const int width = picture.width;
  const int height = static_cast<int>(std::min<std::size_t>(
      static_cast<std::size_t>(picture.height), picture.colour.size() / static_cast<std::size_t>(std::max(width, 1))));
  const std::int64_t opaque = ForEachRunPixel(
      newFrame, width, height,
      [&](int y) { return picture.colour.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); },
      [](const std::uint32_t* row, int x) { return row[x]; },
      [&](std::uint32_t colour, int x, int y) { Opaque(d, colour, x, y); });
  d.transparent = static_cast<std::int64_t>(picture.width) * picture.height - opaque;
  Finish(d);
  return d;
}

ImportDiff ImportDiffer::Diff(std::span<const std::uint8_t> oldFrame, std::span<const std::uint8_t> newFrame,
                              const CanvasGeometry& g, std::span<const std::uint8_t> bmp, const BitmapCheck& check,
                              const BmpPalette& palette, std::int32_t key) {
  ImportDiff d;
  d.pixels = static_cast<std::int64_t>(g.width) * g.height;
  d.changed = ChangedPixels(oldFrame, newFrame, g);
  Start(d, key);
  const int width = std::max(check.width, 0), height = std::max(check.height, 0);
  const std::uint64_t stride = static_cast<std::uint64_t>(BitmapRowStride(width, check.bitCount));
  // A row past the file's end has no runs (the encoder stops there); it is
  // looked up as nothing all the same.
  auto row = [&](int y) -> const std::uint8_t* {
    const std::uint64_t at = check.pixelOffset + static_cast<std::uint64_t>(height - 1 - y) * stride;
    return InRange(bmp, at, stride) ? bmp.data() + at : nullptr;
  };
  auto opaque = [&](std::uint32_t colour, int x, int y) { Opaque(d, colour, x, y); };
  std::int64_t n = 0;
  if (check.bitCount == 24) {
    n = ForEachRunPixel(
        newFrame, width, height, row, [](const std::uint8_t* r, int x) { return Bgr(r + 3 * x); }, opaque);
  } else if (check.bitCount == 8) {
    n = ForEachRunPixel(
        newFrame, width, height, row, [&](const std::uint8_t* r, int x) { return palette[r[x]] & k24Bits; }, opaque);
  } else {
    n = ForEachRunPixel(
        newFrame, width, height, row,
        [&](const std::uint8_t* r, int x) {
          const std::uint8_t b = r[x / 2];
          return palette[(x % 2 == 0) ? (b >> 4) : (b & 0x0F)] & k24Bits;
        },
        opaque);
  }
  d.transparent = static_cast<std::int64_t>(width) * height - n;
  Finish(d);
  return d;
}

}  // namespace vask::pictures
