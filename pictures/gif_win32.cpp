// Animated GIF on Windows through the Windows Imaging Component's GIF
// encoder: the plan of gif_plan.h (the same tables and indices as giflib is
// given on Linux) written frame by frame as 8-bit indexed pictures.
//
// A frame's delay and disposal, its transparent index and the NETSCAPE2.0
// loop are blocks of the GIF's own (the graphic control and application
// extensions). The encoder's metadata writers cannot be relied on for them
// (Wine's refuses every one), so they are written into the encoder's output
// here, in place of any the encoder wrote: one GIF on every system.
#include <windows.h>
#include <objidl.h>
#include <wincodec.h>

#include <cstring>
#include <vector>

#include "pictures/animation.h"
#include "pictures/gif_plan.h"
#include "pictures/wic.h"

namespace vask::pictures {

namespace {

using wic::Com;

// One frame's graphic control extension: disposed to background, the delay
// in hundredths of a second, and the transparent index if there is one.
struct FrameControl {
  int delay = 0;
  int transparent = -1;
};

class WicSink : public GifFrameSink {
 public:
  WicSink(IWICImagingFactory* factory, IWICBitmapEncoder* encoder) : factory_(factory), encoder_(encoder) {}

  bool Begin(int width, int height, const GifPalette* global) override {
    width_ = width;
    height_ = height;
    if (global == nullptr) return true;
    Com<IWICPalette> palette;
    return Ok(MakePalette(*global, palette)) && Ok(encoder_->SetPalette(palette.Get()));
  }

  bool Frame(const GifPalette& palette, bool, int delay, std::span<const std::uint8_t> indices) override {
    Com<IWICBitmapFrameEncode> frame;
    Com<IPropertyBag2> options;
    if (!Ok(encoder_->CreateNewFrame(frame.Out(), options.Out())) || !Ok(frame->Initialize(options.Get())) ||
        !Ok(frame->SetSize(static_cast<UINT>(width_), static_cast<UINT>(height_))))
      return false;
    WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
    if (!Ok(frame->SetPixelFormat(&format))) return false;
    if (format != GUID_WICPixelFormat8bppIndexed) return Ok(WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT);
    // Every frame is given its table, the shared one too: Wine's encoder
    // writes no frame it has no palette for (it may then hold a local copy
    // of the global table, which decodes to the same pixels).
    Com<IWICPalette> table;
    if (!Ok(MakePalette(palette, table)) || !Ok(frame->SetPalette(table.Get()))) return false;
    if (!Ok(frame->WritePixels(static_cast<UINT>(height_), static_cast<UINT>(width_), static_cast<UINT>(indices.size()),
                               const_cast<BYTE*>(indices.data()))) ||
        !Ok(frame->Commit()))
      return false;
    controls_.push_back({delay, palette.transparent});
    return true;
  }

  const std::vector<FrameControl>& Controls() const { return controls_; }
  HRESULT Failure() const { return failure_; }

 private:
  bool Ok(HRESULT hr) {
    if (SUCCEEDED(hr)) return true;
    if (SUCCEEDED(failure_)) failure_ = hr;
    return false;
  }

  // The table padded to the size its index bits give, as giflib pads it.
  HRESULT MakePalette(const GifPalette& p, Com<IWICPalette>& out) {
    std::vector<WICColor> colours(std::size_t{1} << GifTableBits(p.colours.size()), 0xFF000000u);
    for (std::size_t i = 0; i < p.colours.size(); ++i) colours[i] = 0xFF000000u | (p.colours[i] & 0xFFFFFFu);
    const HRESULT made = factory_->CreatePalette(out.Out());
    if (FAILED(made)) return made;
    return out->InitializeCustom(colours.data(), static_cast<UINT>(colours.size()));
  }

  IWICImagingFactory* factory_;
  IWICBitmapEncoder* encoder_;
  int width_ = 0;
  int height_ = 0;
  std::vector<FrameControl> controls_;
  HRESULT failure_ = S_OK;
};

// The bytes of a data sub-block chain from `at` (length bytes and data up
// to the terminating 0); false when the file ends first.
bool SkipSubBlocks(const std::vector<std::uint8_t>& gif, std::size_t& at) {
  while (at < gif.size()) {
    const std::size_t length = gif[at++];
    if (length == 0) return true;
    at += length;
  }
  return false;
}

// The encoder's GIF with its control and application extensions replaced
// by ours: the NETSCAPE2.0 loop after the screen, and before each image its
// graphic control extension. False when the encoder's output is not the GIF
// it should be (then nothing is written).
bool WithControls(const std::vector<std::uint8_t>& gif, const std::vector<FrameControl>& controls,
                  std::vector<std::uint8_t>& out) {
  out.clear();
  if (gif.size() < 13 || std::memcmp(gif.data(), "GIF8", 4) != 0) return false;
  std::size_t at = 13;
  if ((gif[10] & 0x80) != 0) at += 3u * (std::size_t{2} << (gif[10] & 7));
  if (at > gif.size()) return false;
  out.assign(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(at));
  std::memcpy(out.data(), "GIF89a", 6);
  static const std::uint8_t kLoop[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                       'E',  '2',  '.', '0', 3,   1,   0,   0,   0};  // loop count 0: forever
  out.insert(out.end(), std::begin(kLoop), std::end(kLoop));
  std::size_t frame = 0;
  while (at < gif.size()) {
    const std::uint8_t introducer = gif[at];
    if (introducer == 0x3B) {
      out.push_back(0x3B);
      return frame == controls.size();
    }
    if (introducer == 0x21) {
      if (at + 2 > gif.size()) return false;
      const std::uint8_t label = gif[at + 1];
      std::size_t end = at + 2;
      if (!SkipSubBlocks(gif, end)) return false;
      // The encoder's own control and application blocks give way to ours.
      if (label != 0xF9 && label != 0xFF) out.insert(out.end(), gif.begin() + at, gif.begin() + end);
      at = end;
      continue;
    }
    if (introducer != 0x2C || frame >= controls.size() || at + 10 > gif.size()) return false;
    const FrameControl& c = controls[frame++];
    const std::uint8_t packed = static_cast<std::uint8_t>((2 << 2) | (c.transparent >= 0 ? 1 : 0));
    const std::uint8_t control[] = {0x21,
                                    0xF9,
                                    4,
                                    packed,
                                    static_cast<std::uint8_t>(c.delay & 0xFF),
                                    static_cast<std::uint8_t>(c.delay >> 8),
                                    static_cast<std::uint8_t>(c.transparent >= 0 ? c.transparent : 0),
                                    0};
    out.insert(out.end(), std::begin(control), std::end(control));
    std::size_t end = at + 10;
    if ((gif[at + 9] & 0x80) != 0) end += 3u * (std::size_t{2} << (gif[at + 9] & 7));
    end += 1;  // the LZW code size
    if (end > gif.size() || !SkipSubBlocks(gif, end)) return false;
    out.insert(out.end(), gif.begin() + at, gif.begin() + end);
    at = end;
  }
  return false;
}

}  // namespace

bool EncodeGif(const AnimationSource& source, bool alpha, int fps, std::vector<std::uint8_t>& out, std::string& error) {
  out.clear();
  const wic::ComScope com;
  Com<IWICImagingFactory> factory;
  Com<IStream> stream;
  Com<IWICBitmapEncoder> encoder;
  HRESULT hr = com.Ok() ? S_OK : E_UNEXPECTED;
  if (SUCCEEDED(hr)) hr = wic::Factory(factory) ? S_OK : REGDB_E_CLASSNOTREG;
  if (SUCCEEDED(hr)) hr = ::CreateStreamOnHGlobal(nullptr, TRUE, stream.Out());
  if (SUCCEEDED(hr)) hr = factory->CreateEncoder(GUID_ContainerFormatGif, nullptr, encoder.Out());
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
  if (FAILED(hr)) {
    error = wic::ErrorText(hr);
    return false;
  }
  WicSink sink(factory.Get(), encoder.Get());
  if (!PlanGif(source, alpha, fps, sink, error)) {
    if (error.empty()) error = wic::ErrorText(sink.Failure());
    return false;
  }
  hr = encoder->Commit();
  STATSTG stat{};
  if (SUCCEEDED(hr)) hr = stream->Stat(&stat, STATFLAG_NONAME);
  std::vector<std::uint8_t> encoded;
  if (SUCCEEDED(hr)) {
    encoded.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
    hr = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
  }
  ULONG read = 0;
  if (SUCCEEDED(hr) && !encoded.empty()) hr = stream->Read(encoded.data(), static_cast<ULONG>(encoded.size()), &read);
  if (FAILED(hr) || read != encoded.size()) {
    error = wic::ErrorText(FAILED(hr) ? hr : E_FAIL);
    return false;
  }
  if (!WithControls(encoded, sink.Controls(), out)) {
    out.clear();
    error = "the Windows Imaging Component wrote no GIF of these frames";
    return false;
  }
  return true;
}

}  // namespace vask::pictures
