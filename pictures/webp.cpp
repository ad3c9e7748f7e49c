// Lossless animated WebP: the first frame whole, each later one only the
// rectangle that differs from the frame before (exact RGBA, the colours
// under alpha 0 too), drawn over it without blending and never disposed
// of, so the canvas after each frame is that frame's picture byte for byte.
// Each rectangle is compressed once by libwebp's lossless encoder and the
// frames are put together by libwebpmux. (libwebp's animation encoder
// tries several rectangles and disposals a frame, compressing each; with
// the colours under alpha 0 kept exactly, blending cannot stand in for
// the pixels that turn transparent, so the rectangle that changed is all
// it could find.)
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "pictures/animation.h"

namespace vask::pictures {

namespace {

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel where `a` and `b` (RGBA,
// `width` pixels a row) differ, its corner moved up and left to even
// coordinates as a WebP frame's offset must be; one pixel at (0, 0) when
// nothing differs.
Rect Changed(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width, int height) {
  int x0 = width, x1 = -1, y0 = height, y1 = -1;
  const auto w = static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* ra = a.data() + static_cast<std::size_t>(y) * w * 4;
    const std::uint8_t* rb = b.data() + static_cast<std::size_t>(y) * w * 4;
    if (std::memcmp(ra, rb, w * 4) == 0) continue;
    int first = 0, last = width - 1;
    while (std::memcmp(ra + 4 * first, rb + 4 * first, 4) == 0) ++first;
    while (std::memcmp(ra + 4 * last, rb + 4 * last, 4) == 0) --last;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last);
    y0 = std::min(y0, y);
    y1 = y;
  }
  if (x1 < 0) return {0, 0, 1, 1};
  x0 &= ~1;
  y0 &= ~1;
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

struct MuxDeleter {
  void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};

}  // namespace

bool EncodeWebp(const AnimationSource& source, int fps, std::vector<std::uint8_t>& out, std::string& error) {
  out.clear();
  WebPConfig config;
  if (!WebPConfigInit(&config)) {
    error = "libwebp: the library does not match its headers";
    return false;
  }
  config.lossless = 1;
  config.exact = 1;  // colours under alpha 0 are kept too
  // Measured on 124 sprite frames of 800x600: method 5 packs them 3 % smaller
  // than method 4, and quality (here the effort spent) above 25 gains the
  // rest of it; beyond 50 it costs time for nothing.
  config.method = 5;
  config.quality = 50;
  const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
  if (!mux || source.frames <= 0 || source.width <= 0 || source.height <= 0 || source.width > 16383 ||
      source.height > 16383 || WebPMuxSetCanvasSize(mux.get(), source.width, source.height) != WEBP_MUX_OK) {
    error = "libwebp: cannot make an animation of " + std::to_string(source.width) + " x " +
            std::to_string(source.height) + " pixels";
    return false;
  }
  const WebPMuxAnimParams params{0x00000000, 0};  // transparent; loop forever
  WebPMuxSetAnimationParams(mux.get(), &params);
  std::vector<std::uint8_t> rgba, before;
  for (int f = 0; f < source.frames; ++f) {
    source.draw(f, rgba);
    const Rect r =
        f == 0 ? Rect{0, 0, source.width, source.height} : Changed(before, rgba, source.width, source.height);
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) {
      error = "libwebp: the library does not match its headers";
      return false;
    }
    picture.use_argb = 1;
    picture.width = r.width;
    picture.height = r.height;
    WebPMemoryWriter written;
    WebPMemoryWriterInit(&written);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &written;
    const std::size_t stride = static_cast<std::size_t>(source.width) * 4;
    const std::uint8_t* corner = rgba.data() + static_cast<std::size_t>(r.top) * stride + 4u * r.left;
    bool ok = WebPPictureImportRGBA(&picture, corner, static_cast<int>(stride)) != 0 && WebPEncode(&config, &picture);
    if (ok) {
      WebPMuxFrameInfo frame{};
      frame.bitstream = {written.mem, written.size};
      frame.x_offset = r.left;
      frame.y_offset = r.top;
      frame.duration = WebpTimestamp(f + 1, fps) - WebpTimestamp(f, fps);
      frame.id = WEBP_CHUNK_ANMF;
      frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
      frame.blend_method = WEBP_MUX_NO_BLEND;
      ok = WebPMuxPushFrame(mux.get(), &frame, 1) == WEBP_MUX_OK;
    }
    const bool memory = picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY;
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&written);
    if (!ok) {
      error = memory ? "libwebp: out of memory" : "libwebp: a frame cannot be encoded";
      return false;
    }
    before.swap(rgba);
  }
  WebPData data;
  WebPDataInit(&data);
  if (WebPMuxAssemble(mux.get(), &data) != WEBP_MUX_OK) {
    error = "libwebp: the animation cannot be put together";
    WebPDataClear(&data);
    return false;
  }
  out.assign(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  return true;
}

}  // namespace vask::pictures
