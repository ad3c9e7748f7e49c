// DecodePng on Linux, through libspng (png_encode.cpp writes).
#include "pictures/png.h"

#include <spng.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pictures/png_layout.h"

namespace vask::pictures {

namespace {

struct CtxFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

// A libspng error code as the fault it names.
PngReport Fault(int code) {
  PngReport r;
  switch (code) {
    case SPNG_ESIGNATURE: r.fault = PngFault::notPng; break;
    case SPNG_ECHUNK_CRC: r.fault = PngFault::badChunkChecksum; break;
    case SPNG_IO_EOF:
    case SPNG_EOF: r.fault = PngFault::cutShort; break;
    case SPNG_EIDAT_STREAM:
    case SPNG_EZLIB: r.fault = PngFault::brokenPixelData; break;
    case SPNG_EWIDTH:
    case SPNG_EHEIGHT:
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT:
    case SPNG_EOVERFLOW: r.fault = PngFault::tooLarge; break;
    case SPNG_ECHUNK_LIMITS: r.fault = PngFault::tooMuchExtraData; break;
    case SPNG_ECHUNK_STDLEN: r.fault = PngFault::chunkTooLong; break;
    case SPNG_EMEM: r.fault = PngFault::outOfMemory; break;
    default: r.fault = PngFault::damaged; r.codecText = spng_strerror(code);
  }
  return r;
}

// The pixel data's zlib stream inflated to its end, its Adler-32 checked by
// zlib there. libspng stops reading the stream once it has the picture's
// rows, so a stream that stops right after them, or one that holds more
// than the rows and a wrong checksum behind it, would pass it. The file's
// chunks are known to be whole (libspng has checked every one).
PngFault CheckPixelStream(std::span<const std::uint8_t> file) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return PngFault::outOfMemory;
  std::array<Bytef, 16384> scratch{};
  int status = Z_OK;
  for (std::size_t at = 8; status == Z_OK && file.size() - at >= 12;) {
    const std::uint32_t length = ReadBe32(file, at);
    const bool idat = std::memcmp(file.data() + at + 4, "IDAT", 4) == 0;
    if (length > file.size() - at - 12) break;
    for (std::size_t left = idat ? length : 0, p = at + 8; status == Z_OK && left > 0;) {
      const auto piece = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
      z.next_in = const_cast<Bytef*>(file.data() + p);
      z.avail_in = piece;
      // A full output buffer may hold back the stream's end: inflate on
      // until it has room to spare.
      do {
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        status = inflate(&z, Z_NO_FLUSH);
      } while (status == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
      if (status == Z_BUF_ERROR) status = Z_OK;  // this piece is used up; the stream goes on
      p += piece - z.avail_in;
      left -= piece - z.avail_in;
      if (status == Z_STREAM_END) left = 0;
    }
    at += 12 + static_cast<std::size_t>(length);
  }
  const bool badCheck = status == Z_DATA_ERROR && z.msg != nullptr && std::strcmp(z.msg, "incorrect data check") == 0;
  inflateEnd(&z);
  if (status == Z_STREAM_END) return PngFault::none;
  if (status == Z_MEM_ERROR) return PngFault::outOfMemory;
  if (status == Z_OK) return PngFault::pixelDataCut;
  return badCheck ? PngFault::badPixelChecksum : PngFault::brokenPixelData;
}

}  // namespace

PngReport DecodePng(std::span<const std::uint8_t> file, int maxWidth, int maxHeight, PngPicture& picture) {
  Ctx ctx(spng_ctx_new(0));
  if (!ctx) return Fault(SPNG_EMEM);
  // The whole file is checked: every chunk's CRC (ancillary ones are
  // otherwise dropped quietly), the chunks up to IEND after the pixels, and
  // (CheckPixelStream) the zlib stream to its checksum.
  spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  spng_set_chunk_limits(ctx.get(), kPngChunkSizeLimit, kPngChunkCacheLimit);
  spng_set_image_limits(ctx.get(), static_cast<std::uint32_t>(maxWidth), static_cast<std::uint32_t>(maxHeight));
  if (int e = spng_set_png_buffer(ctx.get(), file.data(), file.size())) return Fault(e);
  spng_ihdr ihdr{};
  if (int e = spng_get_ihdr(ctx.get(), &ihdr)) return Fault(e);
  // Each step reports its own fault; after one, libspng only says its state
  // is broken, so the first is the one to show.
  spng_trns trns{};
  const int trnsResult = spng_get_trns(ctx.get(), &trns);
  if (trnsResult != 0 && trnsResult != SPNG_ECHUNKAVAIL) return Fault(trnsResult);
  const bool hasTrns = trnsResult == 0;
  const bool indexed = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
  spng_plte plte{};
  if (indexed) {
    if (int e = spng_get_plte(ctx.get(), &plte)) return Fault(e == SPNG_ECHUNKAVAIL ? SPNG_ENOPLTE : e);
  }
  picture.width = static_cast<int>(ihdr.width);
  picture.height = static_cast<int>(ihdr.height);
  picture.hasAlpha = hasTrns || ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                     ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
  const std::size_t pixels = static_cast<std::size_t>(ihdr.width) * ihdr.height;
  if (!indexed) {
    std::size_t size = 0;
    if (int e = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return Fault(e);
    picture.rgba.assign(size, 0);
    if (int e = spng_decode_image(ctx.get(), picture.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
      return Fault(e);
  } else {
    // The indices as stored, so that one past the palette is refused rather
    // than drawn as whatever the decoder fills in.
    std::size_t size = 0;
    if (int e = spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size)) return Fault(e);
    std::vector<std::uint8_t> indices(size, 0);
    if (int e = spng_decode_image(ctx.get(), indices.data(), size, SPNG_FMT_PNG, 0)) return Fault(e);
    const unsigned depth = ihdr.bit_depth;
    const std::size_t rowBytes = ihdr.height > 0 ? size / ihdr.height : 0;
    picture.rgba.assign(pixels * 4, 0);
    for (std::uint32_t y = 0; y < ihdr.height; ++y) {
      const std::uint8_t* row = indices.data() + y * rowBytes;
      for (std::uint32_t x = 0; x < ihdr.width; ++x) {
        const std::size_t bit = static_cast<std::size_t>(x) * depth;
        const unsigned index = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
        if (index >= plte.n_entries) {
          PngReport r(PngFault::paletteIndexOutside);
          r.x = x;
          r.y = y;
          r.index = index;
          r.entries = plte.n_entries;
          return r;
        }
        std::uint8_t* px = picture.rgba.data() + 4 * (static_cast<std::size_t>(y) * ihdr.width + x);
        px[0] = plte.entries[index].red;
        px[1] = plte.entries[index].green;
        px[2] = plte.entries[index].blue;
        px[3] = hasTrns && index < trns.n_type3_entries ? trns.type3_alpha[index] : 255;
      }
    }
  }
  // The rest of the file: the CRC of the last pixel chunk, any chunks after
  // it, and IEND itself; then the pixel data's stream to its end.
  if (int e = spng_decode_chunks(ctx.get())) return Fault(e);
  return CheckPixelStream(file);
}

}  // namespace vask::pictures
