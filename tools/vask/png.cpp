#include "tools/vask/png.h"

#include <spng.h>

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

}  // namespace

bool EncodePng(std::span<const std::uint8_t> rows, int width, int height, bool alpha, std::vector<std::uint8_t>& out,
               std::string& error) {
  const std::size_t channels = alpha ? 4 : 3;
  const std::size_t need = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels;
  if (width < 1 || height < 1 || rows.size() < need) {
    error = "no picture to encode";
    return false;
  }
  Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) {
    error = "out of memory";
    return false;
  }
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, kPngCompressionLevel);
  spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
  if (int e = spng_set_ihdr(ctx.get(), &ihdr)) return Fail(error, "PNG header", e);
  if (int e = spng_encode_image(ctx.get(), rows.data(), need, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
    return Fail(error, "PNG encoding", e);
  std::size_t len = 0;
  int e = 0;
  std::unique_ptr<void, MallocFree> buffer(spng_get_png_buffer(ctx.get(), &len, &e));
  if (!buffer) return Fail(error, "PNG encoding", e);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
  out.assign(bytes, bytes + len);
  return true;
}

bool PngSize(std::span<const std::uint8_t> file, int& width, int& height) {
  Ctx ctx(spng_ctx_new(0));
  if (!ctx) return false;
  if (spng_set_png_buffer(ctx.get(), file.data(), file.size()) != 0) return false;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return false;
  width = static_cast<int>(ihdr.width);
  height = static_cast<int>(ihdr.height);
  return true;
}

bool DecodePng(std::span<const std::uint8_t> file, int maxWidth, int maxHeight, PngPicture& picture,
               std::string& error) {
  Ctx ctx(spng_ctx_new(0));
  if (!ctx) {
    error = "out of memory";
    return false;
  }
  spng_set_chunk_limits(ctx.get(), kChunkSizeLimit, kChunkCacheLimit);
  spng_set_image_limits(ctx.get(), static_cast<std::uint32_t>(maxWidth), static_cast<std::uint32_t>(maxHeight));
  if (int e = spng_set_png_buffer(ctx.get(), file.data(), file.size())) return Fail(error, "not a PNG file", e);
  spng_ihdr ihdr{};
  if (int e = spng_get_ihdr(ctx.get(), &ihdr)) return Fail(error, "not a PNG file", e);
  spng_trns trns{};
  const bool hasTrns = spng_get_trns(ctx.get(), &trns) == 0;
  std::size_t size = 0;
  if (int e = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return Fail(error, "PNG", e);
  picture.width = static_cast<int>(ihdr.width);
  picture.height = static_cast<int>(ihdr.height);
  picture.hasAlpha = hasTrns || ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                     ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
  picture.rgba.assign(size, 0);
  if (int e = spng_decode_image(ctx.get(), picture.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
    return Fail(error, "PNG decoding", e);
  return true;
}

}  // namespace vask::cli
