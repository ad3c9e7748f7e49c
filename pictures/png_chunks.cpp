/*
 * Wraps an already compressed zlib stream in a complete PNG, built in memory. PngFileAround
 * appends chunk after chunk to one buffer in the order the format demands, the palette ahead of
 * the pixel data. PutChunk frames each of them, using PutBe32 for the numbers and a CRC table
 * built at compile time. The stream's bytes are copied as they are, so they must already match the
 * layout.
 */
#include "pictures/png_chunks.h"

#include <algorithm>
#include <array>

namespace vask::pictures {

namespace {

constexpr std::size_t kIdatBytes = 1u << 20;  // one IDAT chunk's data at most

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
  // The CRC starts here, past the length, which it must not cover.
  const std::size_t from = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < out.size(); ++i) crc = kCrcTable[(crc ^ out[i]) & 0xFF] ^ (crc >> 8);
  PutBe32(out, crc ^ 0xFFFFFFFFu);
}

}  // namespace

std::vector<std::uint8_t> PngFileAround(const PngLayout& layout, int width, int height,
                                        std::span<const std::uint8_t> zlibStream) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.reserve(zlibStream.size() + 1024);
  std::vector<std::uint8_t> ihdr;
  PutBe32(ihdr, static_cast<std::uint32_t>(width));
  PutBe32(ihdr, static_cast<std::uint32_t>(height));
  // After depth and colour type: deflate, the standard filter set, no interlacing.
  ihdr.insert(ihdr.end(),
              {static_cast<std::uint8_t>(layout.bitDepth), static_cast<std::uint8_t>(layout.colourType), 0, 0, 0});
  PutChunk(out, "IHDR", ihdr);
  if (layout.Indexed()) {
    std::vector<std::uint8_t> plte, trns;
    for (std::size_t i = 0; i < layout.palette.size(); ++i) {
      const std::uint32_t c = layout.palette[i];
      // Entries hold red in the top byte and alpha in the lowest: 0xFF000080 gives FF 00 00 here
      // and 80 in tRNS.
      plte.insert(plte.end(), {static_cast<std::uint8_t>(c >> 24), static_cast<std::uint8_t>(c >> 16),
                               static_cast<std::uint8_t>(c >> 8)});
      // tRNS may be shorter than the palette, and decoders take the rest as opaque, so translucent
      // entries must come first.
      if (i < layout.translucentEntries) trns.push_back(static_cast<std::uint8_t>(c));
    }
    if (plte.empty()) plte.assign(3, 0);  // a picture with no pixels still names one colour
    PutChunk(out, "PLTE", plte);
    if (!trns.empty()) PutChunk(out, "tRNS", trns);
  }
  // Cuts may fall anywhere, as decoders join the data: 2.5 MiB becomes chunks of 1, 1 and 0.5 MiB.
  for (std::size_t at = 0; at < zlibStream.size(); at += kIdatBytes)
    PutChunk(out, "IDAT", zlibStream.subspan(at, std::min(kIdatBytes, zlibStream.size() - at)));
  if (zlibStream.empty()) PutChunk(out, "IDAT", {});
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace vask::pictures
