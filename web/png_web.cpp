#include "web/png_web.h"

#include <array>
#include <cstring>

namespace vask {

namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk: its length, its type, its data and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char* type, std::span<const std::uint8_t> data) {
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t from = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < out.size(); ++i) crc = kCrcTable[(crc ^ out[i]) & 0xFF] ^ (crc >> 8);
  PutBe32(out, crc ^ 0xFFFFFFFFu);
}

}  // namespace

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
  const pictures::PngLayout& l = draft.layout;
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  PutBe32(ihdr, static_cast<std::uint32_t>(draft.width));
  PutBe32(ihdr, static_cast<std::uint32_t>(draft.height));
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(l.bitDepth), static_cast<std::uint8_t>(l.colourType), 0, 0, 0});
  PutChunk(out, "IHDR", ihdr);
  if (l.Indexed()) {
    std::vector<std::uint8_t> plte, trns;
    for (std::size_t i = 0; i < l.palette.size(); ++i) {
      const std::uint32_t c = l.palette[i];
      plte.insert(plte.end(), {static_cast<std::uint8_t>(c >> 24), static_cast<std::uint8_t>(c >> 16),
                               static_cast<std::uint8_t>(c >> 8)});
      if (i < l.translucentEntries) trns.push_back(static_cast<std::uint8_t>(c));
    }
    PutChunk(out, "PLTE", plte);
    if (!trns.empty()) PutChunk(out, "tRNS", trns);
  }
  PutChunk(out, "IDAT", zlibData);
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace vask
