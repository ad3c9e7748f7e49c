#include "pictures/thumbnail.h"

#include <algorithm>
#include <cstring>

namespace vask::pictures {

ThumbnailSize FitThumbnail(int width, int height, int size) {
  ThumbnailSize t;
  if (width <= 0 || height <= 0 || size <= 0) return t;
  const std::int64_t longer = std::max(width, height);
  if (longer <= size) {
    t.step = static_cast<int>(size / longer);
    t.width = width * t.step;
    t.height = height * t.step;
    return t;
  }
  // Rounded to the nearest pixel, and at least one: the longer side comes
  // out at exactly `size`.
  t.width = std::max<int>(1, static_cast<int>((width * std::int64_t{size} + longer / 2) / longer));
  t.height = std::max<int>(1, static_cast<int>((height * std::int64_t{size} + longer / 2) / longer));
  return t;
}

namespace {

void Enlarge(std::span<const std::uint8_t> rgba, int width, int height, int step, std::uint8_t* out) {
  const std::size_t outRow = static_cast<std::size_t>(width) * step * 4;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = rgba.data() + static_cast<std::size_t>(y) * width * 4;
    std::uint8_t* row = out + static_cast<std::size_t>(y) * step * outRow;
    std::uint8_t* px = row;
    for (int x = 0; x < width; ++x, src += 4)
      for (int k = 0; k < step; ++k, px += 4) std::memcpy(px, src, 4);
    for (int k = 1; k < step; ++k) std::memcpy(row + k * outRow, row, outRow);
  }
}

// Where thumbnail column (or row) i of n meets the picture's m pixels:
// in units of 1/n pixel, it covers [i·m, (i+1)·m) and pixel s covers
// [s·n, (s+1)·n). `first`..`last` are the pixels it touches and `share`
// how many units of each lie inside it (they add up to m).
struct Span {
  int first = 0;
  int last = 0;
  std::vector<std::uint32_t> share;
};

std::vector<Span> Spans(int m, int n) {
  std::vector<Span> spans(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::int64_t lo = std::int64_t{i} * m, hi = std::int64_t{i + 1} * m;
    Span& s = spans[static_cast<std::size_t>(i)];
    s.first = static_cast<int>(lo / n);
    s.last = static_cast<int>((hi - 1) / n);
    for (int p = s.first; p <= s.last; ++p) {
      const std::int64_t a = std::max<std::int64_t>(lo, std::int64_t{p} * n);
      const std::int64_t b = std::min<std::int64_t>(hi, std::int64_t{p + 1} * n);
      s.share.push_back(static_cast<std::uint32_t>(b - a));
    }
  }
  return spans;
}

void Shrink(std::span<const std::uint8_t> rgba, int width, int height, int outWidth, int outHeight, std::uint8_t* out) {
  const std::vector<Span> columns = Spans(width, outWidth);
  const std::vector<Span> rows = Spans(height, outHeight);
  // A pixel's weight is its column share × row share × alpha: at most
  // width × height × 255 for a whole box, times 255 for the colour sums.
  const std::uint64_t area = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  for (int oy = 0; oy < outHeight; ++oy) {
    const Span& r = rows[static_cast<std::size_t>(oy)];
    for (int ox = 0; ox < outWidth; ++ox) {
      const Span& c = columns[static_cast<std::size_t>(ox)];
      std::uint64_t sumA = 0, sumR = 0, sumG = 0, sumB = 0;
      for (int y = r.first; y <= r.last; ++y) {
        const std::uint64_t wy = r.share[static_cast<std::size_t>(y - r.first)];
        const std::uint8_t* src = rgba.data() + (static_cast<std::size_t>(y) * width + c.first) * 4;
        for (int x = c.first; x <= c.last; ++x, src += 4) {
          if (src[3] == 0) continue;
          const std::uint64_t w = wy * c.share[static_cast<std::size_t>(x - c.first)] * src[3];
          sumA += w;
          sumR += w * src[0];
          sumG += w * src[1];
          sumB += w * src[2];
        }
      }
      std::uint8_t* px = out + (static_cast<std::size_t>(oy) * outWidth + ox) * 4;
      if (sumA == 0) {
        std::memset(px, 0, 4);
        continue;
      }
      px[0] = static_cast<std::uint8_t>((sumR + sumA / 2) / sumA);
      px[1] = static_cast<std::uint8_t>((sumG + sumA / 2) / sumA);
      px[2] = static_cast<std::uint8_t>((sumB + sumA / 2) / sumA);
      px[3] = static_cast<std::uint8_t>(std::max<std::uint64_t>(1, (sumA + area / 2) / area));
    }
  }
}

}  // namespace

ThumbnailSize ScaleThumbnail(std::span<const std::uint8_t> rgba, int width, int height, int size,
                             std::vector<std::uint8_t>& out) {
  const ThumbnailSize t = FitThumbnail(width, height, size);
  out.assign(static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height) * 4, 0);
  if (t.width == 0 || rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) return t;
  if (t.step > 0)
    Enlarge(rgba, width, height, t.step, out.data());
  else
    Shrink(rgba, width, height, t.width, t.height, out.data());
  return t;
}

}  // namespace vask::pictures
