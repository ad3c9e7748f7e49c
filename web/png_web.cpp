#include "web/png_web.h"

#include <cstring>

#include "pictures/png_chunks.h"

namespace vask {

bool DraftPng(std::span<const std::uint8_t> rows, int width, int height, bool alpha, PngDraft& draft) {
  if (!pictures::CheckPngRows(rows, width, height, alpha)) return false;
  draft.width = width;
  draft.height = height;
  draft.layout = pictures::ChoosePngLayout(rows, width, height, alpha);
  const auto h = static_cast<std::size_t>(height);
  draft.scanlines.clear();
  if (draft.layout.Indexed()) {
    // Indices go unfiltered: filters do not help them.
    const std::size_t n = draft.layout.rowBytes;
    draft.scanlines.reserve(h * (n + 1));
    for (std::size_t y = 0; y < h; ++y) {
      draft.scanlines.push_back(0);
      const auto row = draft.layout.indices.begin() + static_cast<std::ptrdiff_t>(y * n);
      draft.scanlines.insert(draft.scanlines.end(), row, row + static_cast<std::ptrdiff_t>(n));
    }
    return true;
  }
  // RGB or RGBA with the "up" filter on every row but the first (which has
  // nothing above it): sprite rows repeat from one line to the next.
  const std::size_t n = static_cast<std::size_t>(width) * (alpha ? 4 : 3);
  draft.scanlines.resize(h * (n + 1));
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* out = draft.scanlines.data() + y * (n + 1);
    const std::uint8_t* row = rows.data() + y * n;
    out[0] = y == 0 ? 0 : 2;
    if (y == 0) {
      std::memcpy(out + 1, row, n);
      continue;
    }
    const std::uint8_t* above = row - n;
    for (std::size_t i = 0; i < n; ++i) out[1 + i] = static_cast<std::uint8_t>(row[i] - above[i]);
  }
  return true;
}

std::vector<std::uint8_t> FinishPng(const PngDraft& draft, std::span<const std::uint8_t> zlibData) {
  return pictures::PngFileAround(draft.layout, draft.width, draft.height, zlibData);
}

}  // namespace vask
