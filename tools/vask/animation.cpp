/*
 * Turns a run of RGBA frames, drawn on request by the source, into the bytes of an animated GIF or
 * a lossless animated WebP. The GIF encoder first draws frames to count their colours, until it
 * knows whether one table of 256 entries serves them all, then draws each frame again to map its
 * pixels to indices and write them through giflib. The WebP encoder draws each frame once and
 * hands it to libwebp with a timestamp. Both clear the output first and report failure by
 * returning false with a message; `fps` must be positive, since the timing divides by it.
 */
#include "tools/vask/animation.h"

#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace vask::cli {

// Only a dot after the last slash counts: "clips.gif/run" has no extension, while "run.GIF" is
// folded to "gif" and accepted.
std::optional<AnimationFormat> AnimationFormatFor(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == "gif") return AnimationFormat::gif;
  if (ext == "webp") return AnimationFormat::webp;
  return std::nullopt;
}

// Hundredths of a second per frame, the unit of GIF delays, rounded to the nearest: 30 fps gives
// 230 / 60 = 3, and 15 fps gives 215 / 30 = 7. Above 200 fps the result is 0.
int GifDelay(int fps) { return (200 + fps) / (2 * fps); }

// The frame's start in milliseconds, rounded from its index rather than summed from rounded
// durations, so the error never adds up: at 30 fps frames 1, 2 and 3 start at 33, 67 and 100. The
// product is taken in 64 bits because index * 2000 can pass the range of int.
int WebpTimestamp(int index, int fps) {
  return static_cast<int>((std::int64_t{index} * 2000 + fps) / (std::int64_t{2} * fps));
}

// Packs a pixel as 0xRRGGBB. GIF knows no partial transparency, so a pixel with some alpha is
// blended over black: 200 at alpha 128 becomes (200 * 128 + 127) / 255 = 100. Only alpha 0 becomes
// the transparent marker, and without `alpha` each pixel counts as opaque.
std::uint32_t GifColour(const std::uint8_t* rgba, bool alpha) {
  const std::uint32_t a = alpha ? rgba[3] : 255;
  if (a == 0) return kGifTransparent;
  auto over = [a](std::uint32_t c) { return a == 255 ? c : (c * a + 127) / 255; };
  return over(rgba[0]) << 16 | over(rgba[1]) << 8 | over(rgba[2]);
}

namespace {

using Histogram = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// k is 0 for red, 1 for green and 2 for blue, so the shifts are 16, 8 and 0.
std::uint32_t Channel(std::uint32_t colour, int k) { return (colour >> (16 - 8 * k)) & 255; }

// Median cut over `entries` (colour, count): the box whose widest channel
// spans most is split at the pixel-weighted median of that channel, until
// there are `limit` boxes or no box holds two colours.
std::vector<std::uint32_t> MedianCut(Histogram& entries, std::size_t limit) {
  // A half-open range of `entries`. Splitting sorts only the box's own range, so boxes never
  // overlap and together cover the whole histogram.
  struct Box {
    std::size_t begin, end;
    int channel = 0;
    std::uint32_t span = 0;
  };
  // Finds the channel with the largest spread; on a tie the earlier channel stays, as the
  // comparison is strict. It must run again whenever a box's range changes, because the choice of
  // the next box relies on its span.
  auto measure = [&entries](Box& b) {
    std::array<std::uint32_t, 3> lo{255, 255, 255}, hi{0, 0, 0};
    for (std::size_t i = b.begin; i < b.end; ++i)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], Channel(entries[i].first, k));
        hi[k] = std::max(hi[k], Channel(entries[i].first, k));
      }
    b.channel = 0;
    b.span = 0;
    for (int k = 0; k < 3; ++k)
      if (hi[k] - lo[k] > b.span) {
        b.span = hi[k] - lo[k];
        b.channel = k;
      }
  };
  std::vector<Box> boxes{{0, entries.size()}};
  measure(boxes[0]);
  while (boxes.size() < limit) {
    Box* widest = nullptr;
    for (Box& b : boxes)
      if (b.end - b.begin > 1 && b.span > 0 && (widest == nullptr || b.span > widest->span)) widest = &b;
    if (widest == nullptr) break;
    const int k = widest->channel;
    const auto first = entries.begin() + static_cast<std::ptrdiff_t>(widest->begin);
    const auto last = entries.begin() + static_cast<std::ptrdiff_t>(widest->end);
    // Colours equal in this channel are ordered by their whole value. The histogram comes from a
    // hash map in no fixed order, and this makes the split depend on the colours and counts alone.
    std::sort(first, last, [k](const auto& x, const auto& y) {
      return Channel(x.first, k) != Channel(y.first, k) ? Channel(x.first, k) < Channel(y.first, k) : x.first < y.first;
    });
    std::uint64_t total = 0;
    for (auto it = first; it != last; ++it) total += it->second;
    // The first colour past half the pixels starts the upper box; both boxes
    // keep at least one colour.
    std::uint64_t seen = 0;
    std::size_t split = widest->begin + 1;
    // Counts 5, 1, 1, 1 total 8, and 2 * 5 already reaches that, so the split falls after the
    // first colour. With 1, 1, 1, 9 half is not reached before the loop ends, and the last colour
    // stands alone in the upper box.
    for (std::size_t i = widest->begin; i + 1 < widest->end; ++i) {
      seen += entries[i].second;
      split = i + 1;
      if (2 * seen >= total) break;
    }
    Box upper{split, widest->end};
    widest->end = split;
    measure(*widest);
    measure(upper);
    // This comes last because push_back may move the boxes, after which `widest` no longer points
    // at one.
    boxes.push_back(upper);
  }
  std::vector<std::uint32_t> colours;
  for (const Box& b : boxes) {
    // Each box becomes the mean of its colours weighted by pixel count, rounded to the nearest: 10
    // three times and 20 once give (50 + 2) / 4 = 13. The sums are 64-bit, as a channel value
    // times a pixel count can pass 32 bits.
    std::array<std::uint64_t, 3> sum{};
    std::uint64_t count = 0;
    for (std::size_t i = b.begin; i < b.end; ++i) {
      for (int k = 0; k < 3; ++k) sum[k] += std::uint64_t{Channel(entries[i].first, k)} * entries[i].second;
      count += entries[i].second;
    }
    std::uint32_t c = 0;
    for (int k = 0; k < 3; ++k)
      c = c << 8 | static_cast<std::uint32_t>((sum[k] + count / 2) / std::max<std::uint64_t>(count, 1));
    colours.push_back(c);
  }
  // Two boxes can average to the same colour, so the result may be shorter than `limit`.
  std::sort(colours.begin(), colours.end());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  return colours;
}

}  // namespace

// Keeps the colours exactly when they fit and otherwise reduces them by median cut. The exact list
// is sorted, so the same colours give the same table whatever order the hash map lists them in.
GifPalette MakeGifPalette(Histogram histogram) {
  GifPalette p;
  const auto t =
      std::find_if(histogram.begin(), histogram.end(), [](const auto& e) { return e.first == kGifTransparent; });
  if (t != histogram.end()) {
    // The marker has to leave the histogram before the cut, or it would be averaged into real
    // colours.
    histogram.erase(t);
    p.transparent = 0;
    // A filler for the transparent entry, which takes one place and leaves room for 255 colours.
    // NearestGifIndex steps over it, so opaque black does not turn transparent.
    p.colours.push_back(0);
  }
  const std::size_t room = 256 - p.colours.size();
  std::vector<std::uint32_t> colours;
  if (histogram.size() <= room) {
    for (const auto& e : histogram) colours.push_back(e.first);
    std::sort(colours.begin(), colours.end());
  } else {
    colours = MedianCut(histogram, room);
  }
  p.colours.insert(p.colours.end(), colours.begin(), colours.end());
  return p;
}

// Linear search by squared RGB distance, the lowest index winning a tie. It answers 0 when the
// palette holds no opaque colour to choose from.
int NearestGifIndex(const GifPalette& palette, std::uint32_t colour) {
  if (colour == kGifTransparent) return palette.transparent;
  int best = -1;
  std::uint32_t bestDistance = 0;
  for (std::size_t i = 0; i < palette.colours.size(); ++i) {
    if (static_cast<int>(i) == palette.transparent) continue;
    std::uint32_t d = 0;
    for (int k = 0; k < 3; ++k) {
      const int diff = static_cast<int>(Channel(colour, k)) - static_cast<int>(Channel(palette.colours[i], k));
      d += static_cast<std::uint32_t>(diff * diff);
    }
    if (best < 0 || d < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
      if (d == 0) break;
    }
  }
  return best < 0 ? 0 : best;
}

namespace {

// Adds the pixels' colours to `counts`; false as soon as there are more
// than `limit`. Sprite rows repeat a colour many times over (the background
// above all), so a pixel like the one before it skips the look-up.
bool CountColours(std::span<const std::uint8_t> rgba, bool alpha,
                  std::unordered_map<std::uint32_t, std::uint32_t>& counts, std::size_t limit) {
  std::uint32_t previous = 0xFFFFFFFFu;  // no colour: GifColour never gives it
  // Set by the first pixel at the latest, because no colour equals the starting value of
  // `previous`.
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

// Output callback for giflib. UserData is the vector handed to EGifOpen, and a return value other
// than `length` would count as a failed write.
int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

struct MapDeleter {
  void operator()(ColorMapObject* m) const { GifFreeMapObject(m); }
};
using ColourMap = std::unique_ptr<ColorMapObject, MapDeleter>;

// GIF colour tables hold a power of two of entries, at least 2, so the size is rounded up and the
// rest stays black: 5 colours need 3 bits and make a table of 8. giflib copies the entries, so the
// local vector may go.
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

// Owns the giflib handle and keeps the first error code. The vector it writes to must outlive it,
// since giflib holds its address and still writes to it during the close.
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
      // Read before the close, which frees the handle.
      const int lastError = gif_->Error;
      if (EGifCloseFile(gif_, &error) == GIF_ERROR && error_ == 0) error_ = error;
      if (error_ == 0) error_ = lastError;
      // Makes a second Close harmless: the destructor calls it again after EncodeGif has done so.
      gif_ = nullptr;
    }
    return error_;
  }
  // Records a failed call before Close frees the handle. If giflib left no code, a write error
  // stands in, so that Close cannot return 0 for a failed run.
  bool Fail() {
    if (gif_ != nullptr && error_ == 0) error_ = gif_->Error == 0 ? E_GIF_ERR_WRITE_FAILED : gif_->Error;
    return false;
  }

 private:
  GifFileType* gif_ = nullptr;
  int error_ = 0;
};

// GifErrorString returns null for a code it does not know, hence the fallback with the number.
std::string GifError(int code) {
  const char* text = GifErrorString(code);
  return std::string("giflib: ") + (text != nullptr ? text : "unknown error " + std::to_string(code));
}

}  // namespace

bool EncodeGif(const AnimationSource& source, bool alpha, int fps, std::vector<std::uint8_t>& out, std::string& error) {
  out.clear();
  // GIF stores width and height in 16 bits, which sets the upper bound.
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
    // The limit includes the transparent marker, so a shared palette is always exact: 255 colours
    // and the marker still fit. `draw` must leave at least 4 * pixels bytes in `rgba`, as the span
    // takes that many.
    shared = CountColours(std::span(rgba).first(4 * pixels), alpha, all, 256);
  }
  GifPalette palette;
  if (shared) palette = MakeGifPalette(Histogram(all.begin(), all.end()));

  GifWriter writer(out);
  GifFileType* gif = writer.get();
  bool ok = gif != nullptr;
  if (ok) {
    // The loop and delay extensions need GIF89a. The version has to be set before the screen
    // descriptor, because that call writes the file header.
    EGifSetGifVersion(gif, true);
    const ColourMap global = shared ? MakeMap(palette) : nullptr;
    // A null map writes no global table; each frame then brings its own. giflib copies the map, so
    // it may be freed at the end of this block.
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
      // A frame cannot hold more colours than pixels, so this limit is never passed and the result
      // needs no check.
      CountColours(std::span(rgba).first(4 * pixels), alpha, counts, pixels);
      own = MakeGifPalette(Histogram(counts.begin(), counts.end()));
      local = MakeMap(own);
      p = &own;
    }
    // Remembers the index of each colour met in this frame, so the palette is searched once per
    // colour and not once per pixel.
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
    // The frame's area is cleared before the next one is shown; otherwise the old frame would show
    // through the next one's transparent pixels.
    control.DisposalMode = DISPOSE_BACKGROUND;
    control.UserInputFlag = false;
    control.DelayTime = GifDelay(fps);
    control.TransparentColor = p->transparent >= 0 ? p->transparent : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    // The control block applies to the image that follows it, so it must be written first. A null
    // local map leaves the frame on the global table.
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, source.width, source.height, false, local.get()) == GIF_OK;
    for (int y = 0; ok && y < source.height; ++y)
      ok = EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y) * source.width, source.width) == GIF_OK;
  }
  if (!ok) writer.Fail();
  // Closing writes the end of the file, so success is known only now. On failure the bytes written
  // so far are dropped.
  if (const int code = writer.Close(); code != 0) {
    error = GifError(code);
    out.clear();
    return false;
  }
  return true;
}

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
  // With lossless coding, quality and method set the effort spent on size, not how true the pixels
  // are.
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
    // Set before the import so that the pixels are kept as ARGB, which lossless coding works on,
    // and not converted to YUV.
    picture.use_argb = 1;
    picture.width = source.width;
    picture.height = source.height;
    const bool ok = WebPPictureImportRGBA(&picture, rgba.data(), source.width * 4) != 0 &&
                    WebPAnimEncoderAdd(encoder.get(), &picture, WebpTimestamp(f, fps), &config) != 0;
    // Freed before the result is looked at, so that the failure path releases the picture too.
    WebPPictureFree(&picture);
    if (!ok) {
      // A failed import may leave no text in the encoder, and then lack of memory is named as the
      // cause.
      const char* text = WebPAnimEncoderGetError(encoder.get());
      error = std::string("libwebp: ") + (text != nullptr && *text != 0 ? text : "out of memory");
      return false;
    }
  }
  WebPData data;
  WebPDataInit(&data);
  // The null frame only marks the end, which gives the last frame its duration: 3 frames at 30 fps
  // end at 100 ms.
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

}  // namespace vask::cli
