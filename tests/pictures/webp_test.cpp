// The animated WebP read back with libwebp's own decoder: every frame's
// RGBA byte for byte (the colours under alpha 0 too), while only the first
// frame is stored whole.
#include <gtest/gtest.h>
#include <webp/demux.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/animation.h"

namespace vask {
namespace {

using Picture = std::vector<std::uint8_t>;  // RGBA

// A canvas of hidden grey (alpha 0, as the export leaves the key colour)
// with an opaque block of w × h at (x, y).
Picture Frame(int width, int height, int x, int y, int w, int h, std::uint8_t shade) {
  Picture p(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < p.size(); i += 4) p[i] = p[i + 1] = p[i + 2] = 32;
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) {
      std::uint8_t* px = p.data() + (static_cast<std::size_t>(yy) * width + xx) * 4;
      px[0] = shade;
      px[1] = static_cast<std::uint8_t>(xx * 7);
      px[2] = static_cast<std::uint8_t>(yy * 11);
      px[3] = static_cast<std::uint8_t>(xx == x ? 128 : 255);  // an edge of partial alpha
    }
  return p;
}

TEST(WebpAnimation, EveryFrameExactWhileLaterOnesStoreWhatChanged) {
  const int width = 40, height = 30;
  // Moving (to odd coordinates), standing still, then gone.
  const std::vector<Picture> frames = {Frame(width, height, 2, 2, 6, 5, 200), Frame(width, height, 13, 9, 6, 5, 200),
                                       Frame(width, height, 13, 9, 6, 5, 200), Frame(width, height, 0, 0, 0, 0, 0)};
  pictures::AnimationSource source;
  source.width = width;
  source.height = height;
  source.frames = static_cast<int>(frames.size());
  source.draw = [&](int i, std::vector<std::uint8_t>& rgba) { rgba = frames[static_cast<std::size_t>(i)]; };
  std::vector<std::uint8_t> file;
  std::string error;
  ASSERT_TRUE(pictures::EncodeWebp(source, 7, file, error)) << error;

  const WebPData data{file.data(), file.size()};
  WebPAnimDecoderOptions options;
  ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  ASSERT_NE(decoder, nullptr);
  std::vector<int> ends;
  for (std::size_t f = 0; WebPAnimDecoderHasMoreFrames(decoder); ++f) {
    std::uint8_t* rgba = nullptr;
    int end = 0;
    ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &rgba, &end));
    ASSERT_LT(f, frames.size());
    EXPECT_TRUE(Picture(rgba, rgba + frames[f].size()) == frames[f]) << "frame " << f;
    ends.push_back(end);
  }
  WebPAnimDecoderDelete(decoder);
  EXPECT_EQ(ends, (std::vector<int>{143, 286, 429, 571}));

  // What each frame stores: the first whole, the others the rectangle of
  // the change (from an even corner), one pixel when nothing changed.
  WebPDemuxer* demux = WebPDemux(&data);
  ASSERT_NE(demux, nullptr);
  const std::vector<std::vector<int>> stored = {{0, 0, width, height}, {2, 2, 17, 12}, {0, 0, 1, 1}, {12, 8, 7, 6}};
  WebPIterator it;
  ASSERT_TRUE(WebPDemuxGetFrame(demux, 1, &it));
  for (std::size_t f = 0; f < stored.size(); ++f) {
    EXPECT_EQ((std::vector<int>{it.x_offset, it.y_offset, it.width, it.height}), stored[f]) << "frame " << f;
    EXPECT_EQ(it.blend_method, WEBP_MUX_NO_BLEND);
    EXPECT_EQ(it.dispose_method, WEBP_MUX_DISPOSE_NONE);
    if (f + 1 < stored.size()) {
      ASSERT_TRUE(WebPDemuxNextFrame(&it));
    }
  }
  WebPDemuxReleaseIterator(&it);
  WebPDemuxDelete(demux);
}

}  // namespace
}  // namespace vask
