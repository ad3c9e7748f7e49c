#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>

#include "pictures/animation.h"

namespace vask::pictures {

bool EncodeWebp(const AnimationSource& source, int fps, std::vector<std::uint8_t>& out, std::string& error) {
  out.clear();
  WebPAnimEncoderOptions options;
  WebPConfig config;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config)) {
    error = "libwebp: the library does not match its headers";
    return false;
  }
  options.anim_params.loop_count = 0;
  options.anim_params.bgcolor = 0x00000000;  // transparent
  config.lossless = 1;
  config.exact = 1;  // colours under alpha 0 are kept too
  config.quality = 75;
  config.method = 4;
  struct EncoderDeleter {
    void operator()(WebPAnimEncoder* e) const { WebPAnimEncoderDelete(e); }
  };
  const std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder(
      WebPAnimEncoderNew(source.width, source.height, &options));
  if (!encoder || source.frames <= 0) {
    error = "libwebp: cannot make an animation of " + std::to_string(source.width) + " x " +
            std::to_string(source.height) + " pixels";
    return false;
  }
  std::vector<std::uint8_t> rgba;
  for (int f = 0; f < source.frames; ++f) {
    source.draw(f, rgba);
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) {
      error = "libwebp: the library does not match its headers";
      return false;
    }
    picture.use_argb = 1;
    picture.width = source.width;
    picture.height = source.height;
    const bool ok = WebPPictureImportRGBA(&picture, rgba.data(), source.width * 4) != 0 &&
                    WebPAnimEncoderAdd(encoder.get(), &picture, WebpTimestamp(f, fps), &config) != 0;
    WebPPictureFree(&picture);
    if (!ok) {
      const char* text = WebPAnimEncoderGetError(encoder.get());
      error = std::string("libwebp: ") + (text != nullptr && *text != 0 ? text : "out of memory");
      return false;
    }
  }
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAdd(encoder.get(), nullptr, WebpTimestamp(source.frames, fps), nullptr) ||
      !WebPAnimEncoderAssemble(encoder.get(), &data)) {
    error = std::string("libwebp: ") + WebPAnimEncoderGetError(encoder.get());
    WebPDataClear(&data);
    return false;
  }
  out.assign(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  return true;
}

}  // namespace vask::pictures
