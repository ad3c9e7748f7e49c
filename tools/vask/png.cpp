#include "tools/vask/png.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace vask::cli {

namespace {

struct CtxFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

struct MallocFree {
  void operator()(void* p) const { std::free(p); }
};

// Caps on what a hostile file can make the decoder hold besides the picture.
constexpr std::size_t kChunkSizeLimit = 8u << 20;
constexpr std::size_t kChunkCacheLimit = 16u << 20;

bool Fail(std::string& error, const char* what, int code) {
  error = std::string(what) + ": " + spng_strerror(code);
  return false;
}

// The picture's colours as palette indices, when it has at most 256 of
// them (alpha counting as part of the colour). Entries that are not opaque
// come first, so the tRNS chunk stops after them.
struct Indexed {
  std::vector<std::uint32_t> palette;  // 0xRRGGBBAA
  std::vector<std::uint8_t> index;     // one per pixel, top row first
};

std::uint32_t PixelAt(const std::uint8_t* p, std::size_t channels) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | (channels == 4 ? p[3] : 0xFFu);
}

bool IndexColours(std::span<const std::uint8_t> rows, std::size_t pixels, std::size_t channels, Indexed& out) {
  // Open addressing over 1024 slots, a quarter full at most; a sprite frame
  // repeats its last colour most of the time, so that is tried first.
  constexpr std::size_t kSlots = 1024;
  std::array<std::uint32_t, kSlots> key{};
  std::array<std::int16_t, kSlots> slot{};
  slot.fill(-1);
  std::vector<std::uint32_t> seen;
  seen.reserve(256);
  std::vector<std::uint8_t> first(pixels);
  std::uint32_t last = 0;
  int lastIndex = -1;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t c = PixelAt(rows.data() + i * channels, channels);
    if (c != last || lastIndex < 0) {
      std::size_t h = (c * 0x9E3779B1u) >> 22;
      while (slot[h] >= 0 && key[h] != c) h = (h + 1) % kSlots;
      if (slot[h] < 0) {
        if (seen.size() == 256) return false;
        key[h] = c;
        slot[h] = static_cast<std::int16_t>(seen.size());
        seen.push_back(c);
      }
      last = c;
      lastIndex = slot[h];
    }
    first[i] = static_cast<std::uint8_t>(lastIndex);
  }
  // Translucent and transparent entries first, each group in the order the
  // picture shows them.
  std::array<std::uint8_t, 256> order{};
  std::uint8_t next = 0;
  for (int opaque = 0; opaque < 2; ++opaque)
    for (std::size_t e = 0; e < seen.size(); ++e)
      if (((seen[e] & 0xFFu) == 0xFFu) == (opaque == 1)) order[e] = next++;
  out.palette.assign(seen.size(), 0);
  for (std::size_t e = 0; e < seen.size(); ++e) out.palette[order[e]] = seen[e];
  out.index.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) out.index[i] = order[first[i]];
  return true;
}

int PaletteBitDepth(std::size_t colours) {
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  if (colours <= 16) return 4;
  return 8;
}

// Rows of `depth`-bit indices, leftmost pixel in the high bits of a byte.
std::vector<std::uint8_t> PackIndices(const std::vector<std::uint8_t>& index, int width, int height, int depth) {
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t rowBytes = (w * static_cast<std::size_t>(depth) + 7) / 8;
  if (depth == 8) return index;
  std::vector<std::uint8_t> packed(rowBytes * static_cast<std::size_t>(height), 0);
  const int perByte = 8 / depth;
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    const std::uint8_t* in = index.data() + y * w;
    std::uint8_t* row = packed.data() + y * rowBytes;
    for (std::size_t x = 0; x < w; ++x) {
      const int shift = 8 - depth * (1 + static_cast<int>(x % static_cast<std::size_t>(perByte)));
      row[x / static_cast<std::size_t>(perByte)] |= static_cast<std::uint8_t>(in[x] << shift);
    }
  }
  return packed;
}

}  // namespace

bool EncodePng(std::span<const std::uint8_t> rows, int width, int height, bool alpha, std::vector<std::uint8_t>& out,
               std::string& error) {
  const std::size_t channels = alpha ? 4 : 3;
  const std::size_t pixels =
      width < 1 || height < 1 ? 0 : static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::size_t need = pixels * channels;
  if (pixels == 0 || rows.size() < need) {
    error = "no picture to encode";
    return false;
  }
  Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) {
    error = "out of memory";
    return false;
  }
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
  Indexed indexed;
  std::vector<std::uint8_t> packed;
  std::span<const std::uint8_t> image = rows.first(need);
  if (IndexColours(rows, pixels, channels, indexed)) {
    const int depth = PaletteBitDepth(indexed.palette.size());
    ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
    ihdr.bit_depth = static_cast<std::uint8_t>(depth);
    packed = PackIndices(indexed.index, width, height, depth);
    image = packed;
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, kPngIndexedCompressionLevel);
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
  } else {
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, kPngCompressionLevel);
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
  }
  if (int e = spng_set_ihdr(ctx.get(), &ihdr)) return Fail(error, "PNG header", e);
  if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
    spng_plte plte{};
    spng_trns trns{};
    plte.n_entries = static_cast<std::uint32_t>(indexed.palette.size());
    for (std::size_t e = 0; e < indexed.palette.size(); ++e) {
      const std::uint32_t c = indexed.palette[e];
      plte.entries[e] = {static_cast<std::uint8_t>(c >> 24), static_cast<std::uint8_t>(c >> 16),
                         static_cast<std::uint8_t>(c >> 8), 0};
      if ((c & 0xFFu) != 0xFFu) trns.type3_alpha[trns.n_type3_entries++] = static_cast<std::uint8_t>(c);
    }
    if (int e = spng_set_plte(ctx.get(), &plte)) return Fail(error, "PNG palette", e);
    if (trns.n_type3_entries > 0)
      if (int e = spng_set_trns(ctx.get(), &trns)) return Fail(error, "PNG transparency", e);
  }
  if (int e = spng_encode_image(ctx.get(), image.data(), image.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
    return Fail(error, "PNG encoding", e);
  std::size_t len = 0;
  int e = 0;
  std::unique_ptr<void, MallocFree> buffer(spng_get_png_buffer(ctx.get(), &len, &e));
  if (!buffer) return Fail(error, "PNG encoding", e);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
  out.assign(bytes, bytes + len);
  return true;
}

bool PngSize(std::span<const std::uint8_t> file, std::uint32_t& width, std::uint32_t& height) {
  // The signature, then the IHDR chunk (length 13) with the size in it,
  // read straight from the bytes: a decoder refuses a huge size before it
  // says what the size is.
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr std::uint8_t kIhdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  if (file.size() < 24 || !std::equal(kSignature, kSignature + 8, file.begin()) ||
      !std::equal(kIhdr, kIhdr + 8, file.begin() + 8))
    return false;
  auto be32 = [&file](std::size_t at) {
    return static_cast<std::uint32_t>(file[at]) << 24 | static_cast<std::uint32_t>(file[at + 1]) << 16 |
           static_cast<std::uint32_t>(file[at + 2]) << 8 | static_cast<std::uint32_t>(file[at + 3]);
  };
  width = be32(16);
  height = be32(20);
  return true;
}

std::string PngFaultText(int code) {
  switch (code) {
    case SPNG_ESIGNATURE: return "not a PNG file";
    case SPNG_ECHUNK_CRC: return "the PNG is damaged: a chunk's checksum (CRC) does not match its data";
    case SPNG_IO_EOF:
    case SPNG_EOF: return "the PNG is cut short: the file ends before its IEND chunk";
    case SPNG_EIDAT_STREAM:
    case SPNG_EZLIB: return "the PNG is damaged: its compressed pixel data is broken";
    case SPNG_EWIDTH:
    case SPNG_EHEIGHT:
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT:
    case SPNG_EOVERFLOW: return "the picture is too large";
    case SPNG_ECHUNK_LIMITS:
      return "the PNG carries more extra data (text, colour profile, ...) than vask reads: more than " +
             std::to_string(kChunkSizeLimit) + " bytes in one chunk or " + std::to_string(kChunkCacheLimit) +
             " in all, once decompressed";
    case SPNG_ECHUNK_STDLEN: return "the PNG is damaged: a chunk claims more than 2147483647 bytes";
    case SPNG_EMEM: return "out of memory";
    default: return std::string("the PNG is damaged: ") + spng_strerror(code);
  }
}

bool DecodePng(std::span<const std::uint8_t> file, int maxWidth, int maxHeight, PngPicture& picture,
               std::string& error) {
  auto fail = [&error](int code) {
    error = PngFaultText(code);
    return false;
  };
  Ctx ctx(spng_ctx_new(0));
  if (!ctx) return fail(SPNG_EMEM);
  // The whole file is checked: every chunk's CRC (ancillary ones are
  // otherwise dropped quietly), the DEFLATE checksum, and the chunks up to
  // IEND after the pixels.
  spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  spng_set_chunk_limits(ctx.get(), kChunkSizeLimit, kChunkCacheLimit);
  spng_set_image_limits(ctx.get(), static_cast<std::uint32_t>(maxWidth), static_cast<std::uint32_t>(maxHeight));
  if (int e = spng_set_png_buffer(ctx.get(), file.data(), file.size())) return fail(e);
  spng_ihdr ihdr{};
  if (int e = spng_get_ihdr(ctx.get(), &ihdr)) return fail(e);
  // Each step reports its own fault; after one, libspng only says its state
  // is broken, so the first is the one to show.
  spng_trns trns{};
  const int trnsResult = spng_get_trns(ctx.get(), &trns);
  if (trnsResult != 0 && trnsResult != SPNG_ECHUNKAVAIL) return fail(trnsResult);
  const bool hasTrns = trnsResult == 0;
  const bool indexed = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
  spng_plte plte{};
  if (indexed) {
    if (int e = spng_get_plte(ctx.get(), &plte)) return fail(e == SPNG_ECHUNKAVAIL ? SPNG_ENOPLTE : e);
  }
  picture.width = static_cast<int>(ihdr.width);
  picture.height = static_cast<int>(ihdr.height);
  picture.hasAlpha = hasTrns || ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                     ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
  const std::size_t pixels = static_cast<std::size_t>(ihdr.width) * ihdr.height;
  if (!indexed) {
    std::size_t size = 0;
    if (int e = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return fail(e);
    picture.rgba.assign(size, 0);
    if (int e = spng_decode_image(ctx.get(), picture.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
      return fail(e);
  } else {
    // The indices as stored, so that one past the palette is refused rather
    // than drawn as whatever the decoder fills in.
    std::size_t size = 0;
    if (int e = spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size)) return fail(e);
    std::vector<std::uint8_t> indices(size, 0);
    if (int e = spng_decode_image(ctx.get(), indices.data(), size, SPNG_FMT_PNG, 0)) return fail(e);
    const unsigned depth = ihdr.bit_depth;
    const std::size_t rowBytes = ihdr.height > 0 ? size / ihdr.height : 0;
    picture.rgba.assign(pixels * 4, 0);
    for (std::uint32_t y = 0; y < ihdr.height; ++y) {
      const std::uint8_t* row = indices.data() + y * rowBytes;
      for (std::uint32_t x = 0; x < ihdr.width; ++x) {
        const std::size_t bit = static_cast<std::size_t>(x) * depth;
        const unsigned index = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
        if (index >= plte.n_entries) {
          error = "the PNG is damaged: pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                  ") uses palette index " + std::to_string(index) + ", past the end of its " +
                  std::to_string(plte.n_entries) + "-colour palette";
          return false;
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
  // it, and IEND itself.
  if (int e = spng_decode_chunks(ctx.get())) return fail(e);
  return true;
}

}  // namespace vask::cli
