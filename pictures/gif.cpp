/*
 * Encodes an animation as GIF bytes in memory through giflib. EncodeGif opens a GifWriter on the
 * output vector and hands PlanGif a sink, whose Begin writes the screen header and loop block
 * before Frame writes images. Writer and sink share one giflib handle, and the first failure's
 * code is kept in the writer. Closing finishes the stream, so the result is judged only after
 * Close, and a failed encode leaves the vector empty.
 */
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "pictures/animation.h"
#include "pictures/gif_palette.h"
#include "pictures/gif_plan.h"

namespace vask::pictures {

namespace {

// giflib takes a returned count other than `length` as a failed write, so the full length is
// reported once the bytes are appended.
int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

struct MapDeleter {
  void operator()(ColorMapObject* m) const { GifFreeMapObject(m); }
};
using ColourMap = std::unique_ptr<ColorMapObject, MapDeleter>;

// A GIF colour table holds a power of two of entries, at least 2 here: 5 colours give GifBitSize 3
// and a table of 8, the last three left black.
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
    // Clearing gif_ makes a second call, such as the destructor's, just return the stored code.
    // gif_->Error is read first because EGifCloseFile frees the handle.
    if (gif_ != nullptr) {
      int error = 0;
      const int lastError = gif_->Error;
      if (EGifCloseFile(gif_, &error) == GIF_ERROR && error_ == 0) error_ = error;
      if (error_ == 0) error_ = lastError;
      gif_ = nullptr;
    }
    return error_;
  }
  // Returns false so that a caller can record the error and leave in one statement; a code already
  // stored is not replaced.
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

// The plan's screen and frames through giflib.
class GiflibSink : public GifFrameSink {
 public:
  explicit GiflibSink(GifWriter& writer) : writer_(writer) {}

  bool Begin(int width, int height, const GifPalette* global) override {
    GifFileType* gif = writer_.get();
    if (gif == nullptr) return false;
    // The version goes out with the screen descriptor, so it must be set before it; the extension
    // blocks need GIF89a.
    EGifSetGifVersion(gif, true);
    const ColourMap map = global != nullptr ? MakeMap(*global) : nullptr;
    if (EGifPutScreenDesc(gif, width, height, 8, 0, map.get()) != GIF_OK) return writer_.Fail();
    static const char kLoopApplication[] = "NETSCAPE2.0";
    GifByteType loop[3] = {1, 0, 0};  // sub-block 1: loop count 0, forever
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, 11, kLoopApplication) != GIF_OK || EGifPutExtensionBlock(gif, 3, loop) != GIF_OK ||
        EGifPutExtensionTrailer(gif) != GIF_OK)
      return writer_.Fail();
    width_ = width;
    height_ = height;
    return true;
  }

  // Needs a Begin that succeeded, for the handle and the size, and width × height indices. Without
  // a local map giflib gets null and the image uses the screen's table.
  bool Frame(const GifPalette& palette, bool local, int delay, std::span<const std::uint8_t> indices) override {
    GifFileType* gif = writer_.get();
    const ColourMap map = local ? MakeMap(palette) : nullptr;
    GraphicsControlBlock control{};
    // The frame's area is cleared before the next one, so its pixels do not show through the next
    // frame's transparent ones.
    control.DisposalMode = DISPOSE_BACKGROUND;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = palette.transparent >= 0 ? palette.transparent : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK ||
        EGifPutImageDesc(gif, 0, 0, width_, height_, false, map.get()) != GIF_OK)
      return writer_.Fail();
    // giflib takes a row at a time, and its pixel type is a byte too.
    std::vector<GifPixelType> row(static_cast<std::size_t>(width_));
    for (int y = 0; y < height_; ++y) {
      const auto from = indices.begin() + static_cast<std::ptrdiff_t>(y) * width_;
      std::copy(from, from + width_, row.begin());
      if (EGifPutLine(gif, row.data(), width_) != GIF_OK) return writer_.Fail();
    }
    return true;
  }

 private:
  GifWriter& writer_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace

bool EncodeGif(const AnimationSource& source, bool alpha, int fps, std::vector<std::uint8_t>& out, std::string& error) {
  out.clear();
  GifWriter writer(out);
  GiflibSink sink(writer);
  const bool planned = PlanGif(source, alpha, fps, sink, error);
  // Closing writes the trailer and can itself fail, so it comes before the code is checked and
  // before `out` may be cleared.
  const int code = writer.Close();
  // A plan stopped by the sink sets no text of its own; its reason is then the writer's code,
  // turned into text below.
  if (!planned && !error.empty()) {
    out.clear();
    return false;
  }
  if (code != 0) {
    error = GifError(code);
    out.clear();
    return false;
  }
  return true;
}

}  // namespace vask::pictures
