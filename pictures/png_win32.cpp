// PNG in and out on Windows, through the Windows Imaging Component: the
// system's own codec. What the file holds is chosen as on Linux
// (png_layout.h): the same colour type, bit depth, palette and pixels; only
// the compressed bytes may differ, as WIC deflates in its own way. The
// file's structure (signature, chunk lengths and checksums, IEND) is checked
// here before WIC decodes it, with the same words.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "pictures/png.h"
#include "pictures/png_layout.h"
#include "pictures/wic.h"

namespace vask::pictures {

namespace {

using wic::Com;
using wic::ComScope;
using wic::Factory;

PngReport Codec(PngFault fault, HRESULT hr) {
  PngReport r(fault);
  r.codecText = wic::ErrorText(hr);
  return r;
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Walks the chunks: lengths inside the file, every checksum right, IEND
// present. Notes whether a tRNS chunk is there.
PngFault CheckChunks(std::span<const std::uint8_t> file, bool& hasTrns) {
  hasTrns = false;
  std::size_t at = 8;
  for (;;) {
    if (file.size() - at < 12) return PngFault::cutShort;
    const std::uint32_t length = ReadBe32(file, at);
    if (length > 0x7FFFFFFFu) return PngFault::chunkTooLong;
    if (file.size() - at - 12 < length) return PngFault::cutShort;
    const std::span<const std::uint8_t> typeAndData = file.subspan(at + 4, 4 + length);
    if (Crc32(typeAndData) != ReadBe32(file, at + 8 + length)) return PngFault::badChunkChecksum;
    const std::string type(reinterpret_cast<const char*>(typeAndData.data()), 4);
    if (type == "tRNS") hasTrns = true;
    if (type == "IEND") return PngFault::none;
    at += 12 + length;
  }
}

// The WIC pixel format that holds a layout's pixels as they are written.
WICPixelFormatGUID PixelFormat(const PngLayout& layout) {
  if (!layout.Indexed()) return layout.colourType == 6 ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
  switch (layout.bitDepth) {
    case 1: return GUID_WICPixelFormat1bppIndexed;
    case 2: return GUID_WICPixelFormat2bppIndexed;
    case 4: return GUID_WICPixelFormat4bppIndexed;
    default: return GUID_WICPixelFormat8bppIndexed;
  }
}

// The row filters the Linux writer uses: none for indices, a choice per
// row for colours (png.h says why). An encoder that does not know the
// option keeps its own choice; the pixels are the same either way.
void SetFilter(IPropertyBag2* options, bool indexed) {
  PROPBAG2 option{};
  option.pstrName = const_cast<LPOLESTR>(L"FilterOption");
  VARIANT value;
  ::VariantInit(&value);
  value.vt = VT_UI1;
  value.bVal = static_cast<BYTE>(indexed ? WICPngFilterNone : WICPngFilterAdaptive);
  options->Write(1, &option, &value);
}

}  // namespace

PngReport EncodePng(std::span<const std::uint8_t> rows, int width, int height, bool alpha,
                    std::vector<std::uint8_t>& out) {
  out.clear();
  if (!CheckPngRows(rows, width, height, alpha)) return PngFault::noPicture;
  const PngLayout layout = ChoosePngLayout(rows, width, height, alpha);
  ComScope com;
  Com<IWICImagingFactory> factory;
  if (!com.Ok() || !Factory(factory)) return PngFault::codecMissing;
  // WIC takes colours blue first; indices as they are.
  const std::size_t channels = alpha ? 4 : 3;
  std::vector<std::uint8_t> bgr;
  std::size_t stride = layout.rowBytes;
  if (!layout.Indexed()) {
    stride = static_cast<std::size_t>(width) * channels;
    bgr.assign(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(height)));
    for (std::size_t i = 0; i + 2 < bgr.size(); i += channels) std::swap(bgr[i], bgr[i + 2]);
  }
  const std::vector<std::uint8_t>& pixels = layout.Indexed() ? layout.indices : bgr;
  // The palette as WIC holds colours, 0xAARRGGBB; their alphas become the
  // tRNS chunk, which ends after the last entry that is not opaque.
  std::vector<WICColor> colours;
  for (const std::uint32_t c : layout.palette) colours.push_back((c & 0xFFu) << 24 | c >> 8);

  Com<IStream> stream;
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  Com<IWICPalette> palette;
  HRESULT hr = ::CreateStreamOnHGlobal(nullptr, TRUE, stream.Out());
  if (SUCCEEDED(hr)) hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out());
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
  if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(frame.Out(), options.Out());
  if (SUCCEEDED(hr)) SetFilter(options.Get(), layout.Indexed());
  if (SUCCEEDED(hr)) hr = frame->Initialize(options.Get());
  if (SUCCEEDED(hr)) hr = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
  const WICPixelFormatGUID wanted = PixelFormat(layout);
  WICPixelFormatGUID format = wanted;
  if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
  if (SUCCEEDED(hr) && !IsEqualGUID(format, wanted)) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  if (SUCCEEDED(hr) && layout.Indexed()) {
    hr = factory->CreatePalette(palette.Out());
    if (SUCCEEDED(hr)) hr = palette->InitializeCustom(colours.data(), static_cast<UINT>(colours.size()));
    if (SUCCEEDED(hr)) hr = frame->SetPalette(palette.Get());
  }
  if (SUCCEEDED(hr))
    hr = frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(stride), static_cast<UINT>(pixels.size()),
                            const_cast<BYTE*>(pixels.data()));
  if (SUCCEEDED(hr)) hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  HGLOBAL memory = nullptr;
  if (SUCCEEDED(hr)) hr = ::GetHGlobalFromStream(stream.Get(), &memory);
  STATSTG stat{};
  if (SUCCEEDED(hr)) hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr == E_OUTOFMEMORY ? PngReport(PngFault::outOfMemory) : Codec(PngFault::notEncoded, hr);
  const void* bytes = ::GlobalLock(memory);
  if (bytes == nullptr) return PngFault::outOfMemory;
  const auto* begin = static_cast<const std::uint8_t*>(bytes);
  out.assign(begin, begin + static_cast<std::size_t>(stat.cbSize.QuadPart));
  ::GlobalUnlock(memory);
  return {};
}

PngReport DecodePng(std::span<const std::uint8_t> file, int maxWidth, int maxHeight, PngPicture& picture) {
  std::uint32_t w = 0, h = 0;
  if (!PngSize(file, w, h)) return PngFault::notPng;
  if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu || w > static_cast<std::uint32_t>(maxWidth) ||
      h > static_cast<std::uint32_t>(maxHeight))
    return PngFault::tooLarge;
  bool hasTrns = false;
  if (const PngFault f = CheckChunks(file, hasTrns); f != PngFault::none) return {f};
  const std::uint8_t colourType = file[25];
  ComScope com;
  Com<IWICImagingFactory> factory;
  if (!com.Ok() || !Factory(factory)) return PngFault::codecMissing;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  Com<IWICBitmapSource> rgba;
  HRESULT hr = factory->CreateStream(stream.Out());
  if (SUCCEEDED(hr)) hr = stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
  if (SUCCEEDED(hr))
    hr = factory->CreateDecoderFromStream(stream.Get(), &GUID_VendorMicrosoft, WICDecodeMetadataCacheOnDemand,
                                          decoder.Out());
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame.Out());
  if (SUCCEEDED(hr)) hr = ::WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, frame.Get(), rgba.Out());
  UINT fw = 0, fh = 0;
  if (SUCCEEDED(hr)) hr = rgba->GetSize(&fw, &fh);
  if (SUCCEEDED(hr) && (fw != w || fh != h)) hr = WINCODEC_ERR_BADIMAGE;
  std::vector<std::uint8_t> pixels;
  if (SUCCEEDED(hr)) {
    pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
    hr = rgba->CopyPixels(nullptr, w * 4, static_cast<UINT>(pixels.size()), pixels.data());
  }
  if (FAILED(hr)) {
    if (hr == WINCODEC_ERR_BADIMAGE || hr == WINCODEC_ERR_BADHEADER || hr == WINCODEC_ERR_FRAMEMISSING)
      return PngFault::brokenPixelData;
    return hr == E_OUTOFMEMORY ? PngReport(PngFault::outOfMemory) : Codec(PngFault::damaged, hr);
  }
  picture.width = static_cast<int>(w);
  picture.height = static_cast<int>(h);
  picture.hasAlpha = hasTrns || colourType == 4 || colourType == 6;
  picture.rgba = std::move(pixels);
  return {};
}

}  // namespace vask::pictures
