#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "pictures/animation.h"
#include "pictures/gif_palette.h"

namespace vask::pictures {

namespace {

// Adds the pixels' colours to `counts`; false as soon as there are more
// than `limit`. Sprite rows repeat a colour many times over (the background
// above all), so a pixel like the one before it skips the look-up.
bool CountColours(std::span<const std::uint8_t> rgba, bool alpha,
                  std::unordered_map<std::uint32_t, std::uint32_t>& counts, std::size_t limit) {
  std::uint32_t previous = 0xFFFFFFFFu;  // no colour: GifColour never gives it
  std::uint32_t* count = nullptr;
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
    const std::uint32_t c = GifColour(rgba.data() + i, alpha);
    if (c != previous) {
      count = &counts[c];  // nodes stay put when the map grows
      previous = c;
      if (counts.size() > limit) return false;
    }
    ++*count;
  }
  return true;
}

int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

struct MapDeleter {
  void operator()(ColorMapObject* m) const { GifFreeMapObject(m); }
};
using ColourMap = std::unique_ptr<ColorMapObject, MapDeleter>;

ColourMap MakeMap(const GifPalette& palette) {
  const int size = 1 << GifBitSize(std::max<int>(2, static_cast<int>(palette.colours.size())));
  std::vector<GifColorType> entries(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < palette.colours.size(); ++i) {
    const std::uint32_t c = palette.colours[i];
    entries[i] =
        GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)};
  }
  return ColourMap(GifMakeMapObject(size, entries.data()));
}

class GifWriter {
 public:
  explicit GifWriter(std::vector<std::uint8_t>& out) {
    int error = 0;
    gif_ = EGifOpen(&out, WriteToVector, &error);
    if (gif_ == nullptr) error_ = error;
  }
  ~GifWriter() { Close(); }
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  GifFileType* get() const { return gif_; }
  // The first failure's code: the open's, a call's, or the close's.
  int Close() {
    if (gif_ != nullptr) {
      int error = 0;
      const int lastError = gif_->Error;
      if (EGifCloseFile(gif_, &error) == GIF_ERROR && error_ == 0) error_ = error;
      if (error_ == 0) error_ = lastError;
      gif_ = nullptr;
    }
    return error_;
  }
  bool Fail() {
    if (gif_ != nullptr && error_ == 0) error_ = gif_->Error == 0 ? E_GIF_ERR_WRITE_FAILED : gif_->Error;
    return false;
  }

 private:
  GifFileType* gif_ = nullptr;
  int error_ = 0;
};

std::string GifError(int code) {
  const char* text = GifErrorString(code);
  return std::string("giflib: ") + (text != nullptr ? text : "unknown error " + std::to_string(code));
}

}  // namespace

bool EncodeGif(const AnimationSource& source, bool alpha, int fps, std::vector<std::uint8_t>& out, std::string& error) {
  out.clear();
  if (source.width <= 0 || source.height <= 0 || source.frames <= 0 || source.width > 65535 || source.height > 65535) {
    error = "nothing to animate";
    return false;
  }
  const std::size_t pixels = static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height);
  std::vector<std::uint8_t> rgba;

  // One table for all frames when their colours fit.
  std::unordered_map<std::uint32_t, std::uint32_t> all;
  bool shared = true;
  for (int f = 0; f < source.frames && shared; ++f) {
    source.draw(f, rgba);
    shared = CountColours(std::span(rgba).first(4 * pixels), alpha, all, 256);
  }
  GifPalette palette;
  if (shared) palette = MakeGifPalette(GifHistogram(all.begin(), all.end()));

  GifWriter writer(out);
  GifFileType* gif = writer.get();
  bool ok = gif != nullptr;
  if (ok) {
    EGifSetGifVersion(gif, true);
    const ColourMap global = shared ? MakeMap(palette) : nullptr;
    ok = EGifPutScreenDesc(gif, source.width, source.height, 8, 0, global.get()) == GIF_OK;
  }
  if (ok) {
    static const char kLoopApplication[] = "NETSCAPE2.0";
    GifByteType loop[3] = {1, 0, 0};  // sub-block 1: loop count 0, forever
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, kLoopApplication) == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  std::vector<GifPixelType> indices(pixels);
  for (int f = 0; ok && f < source.frames; ++f) {
    source.draw(f, rgba);
    ColourMap local;
    GifPalette own;
    const GifPalette* p = &palette;
    if (!shared) {
      std::unordered_map<std::uint32_t, std::uint32_t> counts;
      CountColours(std::span(rgba).first(4 * pixels), alpha, counts, pixels);
      own = MakeGifPalette(GifHistogram(counts.begin(), counts.end()));
      local = MakeMap(own);
      p = &own;
    }
    std::unordered_map<std::uint32_t, GifPixelType> index;
    std::uint32_t previous = 0xFFFFFFFFu;
    GifPixelType previousIndex = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint32_t c = GifColour(rgba.data() + 4 * i, alpha);
      if (c != previous) {
        auto [it, added] = index.try_emplace(c, GifPixelType{0});
        if (added) it->second = static_cast<GifPixelType>(NearestGifIndex(*p, c));
        previous = c;
        previousIndex = it->second;
      }
      indices[i] = previousIndex;
    }
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_BACKGROUND;
    control.UserInputFlag = false;
    control.DelayTime = GifDelay(fps);
    control.TransparentColor = p->transparent >= 0 ? p->transparent : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, source.width, source.height, false, local.get()) == GIF_OK;
    for (int y = 0; ok && y < source.height; ++y)
      ok = EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y) * source.width, source.width) == GIF_OK;
  }
  if (!ok) writer.Fail();
  if (const int code = writer.Close(); code != 0) {
    error = GifError(code);
    out.clear();
    return false;
  }
  return true;
}

}  // namespace vask::pictures
