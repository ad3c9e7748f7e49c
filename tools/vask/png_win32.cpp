// PNG in and out on Windows, through the Windows Imaging Component: the
// system's own codec. The pixels and alpha are those of the Linux build's
// PNGs; the bytes may differ (WIC chooses its own filters and never writes a
// palette). The file's structure (signature, chunk lengths and checksums,
// IEND) is checked here before WIC decodes it, with the same words.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/vask/png.h"

namespace vask::cli {

namespace {

// COM for the calling thread (the export's writers are threads of their
// own), for as long as one encode or decode takes.
class ComScope {
 public:
  // Every successful call, S_FALSE for an already initialised thread included, needs one matching
  // CoUninitialize, hence owned_. RPC_E_CHANGED_MODE means the thread already runs COM in another
  // apartment kind: COM can be used, but no reference was taken, so the destructor must leave it
  // alone.
  ComScope() {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ok_ = SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
    owned_ = SUCCEEDED(hr);
  }
  ~ComScope() {
    if (owned_) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool Ok() const { return ok_; }

 private:
  bool ok_ = false;
  bool owned_ = false;
};

// Owns one COM reference and releases it on scope exit, so the early returns in EncodePng and
// DecodePng need no cleanup code. Declare these after the ComScope: locals die in reverse order,
// and interfaces must be released before CoUninitialize. Copying is deleted because two owners
// would release one reference twice.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  // Hands out the raw slot for a creating call to fill. An earlier pointer is not released, so use
  // it once, on an empty holder.
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

bool Factory(Com<IWICImagingFactory>& factory) {
  return SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(factory.Out())));
}

// The cast to unsigned long gives a negative HRESULT its eight hex digits: E_OUTOFMEMORY becomes
// 0x8007000E, ten characters and a terminator in the sixteen.
std::string HresultText(const char* what, HRESULT hr) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(hr));
  return std::string(what) + " (Windows Imaging Component error " + hex + ")";
}

// PNG integers are big-endian. The caller must make sure that at + 3 lies inside b. Bytes are
// widened before the shift, since one promoted to int would not fit when shifted by 24 from 0x80
// up. Bytes 0, 0, 1, 2 give 258.
std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

// PNG's CRC-32, one table step per byte. The table is built on the first call, and C++ makes that
// initialisation thread-safe, so decodes on several threads can share it. The four letters IEND
// alone give 0xAE426082.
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
bool CheckChunks(std::span<const std::uint8_t> file, bool& hasTrns, std::string& error) {
  hasTrns = false;
  // Starts behind the 8-byte signature, which DecodePng has had PngSize check; with a shorter file
  // the first subtraction would wrap.
  std::size_t at = 8;
  for (;;) {
    // 12 is a chunk without data: length, type and CRC, 4 bytes each. at never passes the file's
    // end, so the subtraction cannot wrap.
    if (file.size() - at < 12) {
      error = "the PNG is cut short: the file ends before its IEND chunk";
      return false;
    }
    const std::uint32_t length = Be32(file, at);
    if (length > 0x7FFFFFFFu) {
      error = "the PNG is damaged: a chunk claims more than 2147483647 bytes";
      return false;
    }
    // Compared with what remains, so no sum can overflow. An IHDR of 13 data bytes at 8 takes 25
    // bytes, and the next chunk starts at 33.
    if (file.size() - at - 12 < length) {
      error = "the PNG is cut short: the file ends before its IEND chunk";
      return false;
    }
    // The CRC covers type and data but not the length field, and is stored right behind the data.
    const std::span<const std::uint8_t> typeAndData = file.subspan(at + 4, 4 + length);
    if (Crc32(typeAndData) != Be32(file, at + 8 + length)) {
      error = "the PNG is damaged: a chunk's checksum (CRC) does not match its data";
      return false;
    }
    const std::string type(reinterpret_cast<const char*>(typeAndData.data()), 4);
    if (type == "tRNS") hasTrns = true;
    if (type == "IEND") return true;
    at += 12 + length;
  }
}

}  // namespace

bool EncodePng(std::span<const std::uint8_t> rows, int width, int height, bool alpha, std::vector<std::uint8_t>& out,
               std::string& error) {
  out.clear();
  if (width <= 0 || height <= 0) {
    error = "the picture has no pixels";
    return false;
  }
  const std::size_t channels = alpha ? 4 : 3;
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  if (rows.size() < stride * static_cast<std::size_t>(height)) {
    error = "the picture is shorter than its size";
    return false;
  }
  ComScope com;
  Com<IWICImagingFactory> factory;
  if (!com.Ok() || !Factory(factory)) {
    error = "the Windows Imaging Component is not available";
    return false;
  }
  // WIC's PNG encoder takes blue first.
  std::vector<std::uint8_t> bgr(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(stride * height));
  // The step of channels leaves the alpha byte at i + 3 where it is.
  for (std::size_t i = 0; i + 2 < bgr.size(); i += channels) std::swap(bgr[i], bgr[i + 2]);

  Com<IStream> stream;
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  // TRUE ties the memory block to the stream, which frees it on release. From here hr keeps the
  // first failure: later steps are skipped and one check below reports it.
  HRESULT hr = ::CreateStreamOnHGlobal(nullptr, TRUE, stream.Out());
  if (SUCCEEDED(hr)) hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out());
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
  if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(frame.Out(), options.Out());
  if (SUCCEEDED(hr)) hr = frame->Initialize(options.Get());
  if (SUCCEEDED(hr)) hr = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
  WICPixelFormatGUID format = alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
  const WICPixelFormatGUID wanted = format;
  // The call overwrites format with the nearest one the encoder supports. A different answer
  // counts as a failure, since WritePixels would then read the buffer in the wrong layout.
  if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
  if (SUCCEEDED(hr) && !IsEqualGUID(format, wanted)) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  if (SUCCEEDED(hr))
    hr = frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(stride), static_cast<UINT>(bgr.size()),
                            bgr.data());
  // The frame has to be committed before the encoder; only after both is the PNG in the stream
  // complete.
  if (SUCCEEDED(hr)) hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  HGLOBAL memory = nullptr;
  if (SUCCEEDED(hr)) hr = ::GetHGlobalFromStream(stream.Get(), &memory);
  STATSTG stat{};
  // The memory block can be larger than the PNG, so the length is asked of the stream.
  if (SUCCEEDED(hr)) hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) {
    error = HresultText("the PNG could not be encoded", hr);
    return false;
  }
  const void* bytes = ::GlobalLock(memory);
  if (bytes == nullptr) {
    error = "out of memory";
    return false;
  }
  const auto* begin = static_cast<const std::uint8_t*>(bytes);
  out.assign(begin, begin + static_cast<std::size_t>(stat.cbSize.QuadPart));
  ::GlobalUnlock(memory);
  return true;
}

bool PngSize(std::span<const std::uint8_t> file, std::uint32_t& width, std::uint32_t& height) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr std::uint8_t kIhdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // 24 bytes reach just to the end of the height: 8 signature, 4 length, 4 type, 4 width, 4
  // height. On failure the outputs are left alone.
  if (file.size() < 24 || !std::equal(kSignature, kSignature + 8, file.begin()) ||
      !std::equal(kIhdr, kIhdr + 8, file.begin() + 8))
    return false;
  width = Be32(file, 16);
  height = Be32(file, 20);
  return true;
}

std::string PngFaultText(int code) { return HresultText("the PNG is damaged", static_cast<HRESULT>(code)); }

// Goes from cheap to costly: the header's size, the chunk walk, then WIC. picture is filled only
// at the end, so a failure leaves it as it was.
bool DecodePng(std::span<const std::uint8_t> file, int maxWidth, int maxHeight, PngPicture& picture,
               std::string& error) {
  std::uint32_t w = 0, h = 0;
  if (!PngSize(file, w, h)) {
    error = "not a PNG file";
    return false;
  }
  if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu || w > static_cast<std::uint32_t>(maxWidth) ||
      h > static_cast<std::uint32_t>(maxHeight)) {
    error = "the picture is too large";
    return false;
  }
  bool hasTrns = false;
  if (!CheckChunks(file, hasTrns, error)) return false;
  // Offset 25 is IHDR's colour type: 8 signature, 8 length and type, 8 width and height, 1 bit
  // depth. Read only after the chunk walk, because PngSize vouches for just 24 bytes.
  const std::uint8_t colourType = file[25];
  ComScope com;
  Com<IWICImagingFactory> factory;
  if (!com.Ok() || !Factory(factory)) {
    error = "the Windows Imaging Component is not available";
    return false;
  }
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  Com<IWICBitmapSource> rgba;
  HRESULT hr = factory->CreateStream(stream.Out());
  // The stream reads file in place, so file has to stay valid until decoding is done.
  if (SUCCEEDED(hr)) hr = stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size()));
  if (SUCCEEDED(hr))
    hr = factory->CreateDecoderFromStream(stream.Get(), &GUID_VendorMicrosoft, WICDecodeMetadataCacheOnDemand,
                                          decoder.Out());
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame.Out());
  if (SUCCEEDED(hr)) hr = ::WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, frame.Get(), rgba.Out());
  UINT fw = 0, fh = 0;
  if (SUCCEEDED(hr)) hr = rgba->GetSize(&fw, &fh);
  // The buffer below is sized from the IHDR values, so WIC's size must agree with them.
  if (SUCCEEDED(hr) && (fw != w || fh != h)) hr = WINCODEC_ERR_BADIMAGE;
  std::vector<std::uint8_t> pixels;
  if (SUCCEEDED(hr)) {
    pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
    hr = rgba->CopyPixels(nullptr, w * 4, static_cast<UINT>(pixels.size()), pixels.data());
  }
  if (FAILED(hr)) {
    error = hr == WINCODEC_ERR_BADIMAGE || hr == WINCODEC_ERR_BADHEADER || hr == WINCODEC_ERR_FRAMEMISSING
                ? "the PNG is damaged: its compressed pixel data is broken"
                : HresultText("the PNG is damaged", hr);
    return false;
  }
  picture.width = static_cast<int>(w);
  picture.height = static_cast<int>(h);
  // Colour types 4 and 6 have an alpha channel; others are transparent only through tRNS. A fully
  // opaque RGBA file still sets the flag.
  picture.hasAlpha = hasTrns || colourType == 4 || colourType == 6;
  picture.rgba = std::move(pixels);
  return true;
}

}  // namespace vask::cli
