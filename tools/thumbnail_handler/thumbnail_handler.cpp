// Explorer's thumbnails of .spr, .gra and .eft: an in-process COM server with
// one class per kind (a stream carries no name, and an eft has no signature
// to tell it by), each an IThumbnailProvider initialised with a stream.
//
// It reads only the stream it is given, at most one byte more than the
// largest container, and judges the bytes as the programs' opening does;
// frame 1 is drawn as `vask thumbnail` draws it (ContainerThumbnail, the
// same code). It starts no thread: Explorer calls it on a thread of its own,
// and a frame of at most 2 MiB is drawn in a moment on one.
#include <windows.h>
#include <objbase.h>
#include <propsys.h>
#include <shlwapi.h>
#include <thumbcache.h>

#include <atomic>
#include <cstring>
#include <algorithm>
#include <new>
#include <vector>

#include "core/thumbnail.h"
#include "pictures/thumbnail.h"
#include "tools/thumbnail_handler/thumbnail_classes.h"

namespace {

std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

// A damaged or refused container, as Explorer reads the failure.
const HRESULT kRefused = HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);

// What every object of this server has: its reference count, and its part in
// the count of live objects that DllCanUnloadNow asks about.
template <typename... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() { ++g_objects; }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  IFACEMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references_); }
  IFACEMETHODIMP_(ULONG) Release() override {
    const long left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  virtual ~ComObject() { --g_objects; }

 private:
  std::atomic<long> references_{1};
};

class ThumbnailProvider final : public ComObject<IThumbnailProvider, IInitializeWithStream> {
 public:
  explicit ThumbnailProvider(vask::SpriteKind kind) : kind_(kind) {}

  IFACEMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == __uuidof(IThumbnailProvider))
      *out = static_cast<IThumbnailProvider*>(this);
    else if (iid == __uuidof(IInitializeWithStream))
      *out = static_cast<IInitializeWithStream*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  // The container's bytes, read once; Explorer may hand the stream back
  // afterwards. One byte past the limit is enough to know a file too large.
  IFACEMETHODIMP Initialize(IStream* stream, DWORD) override {
    if (stream == nullptr) return E_INVALIDARG;
    if (initialised_) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
    std::vector<std::uint8_t> bytes;
    try {
      bytes.resize(vask::kMaxFileSize + 1);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    std::size_t got = 0;
    while (got < bytes.size()) {
      ULONG n = 0;
      const HRESULT hr = stream->Read(bytes.data() + got, static_cast<ULONG>(bytes.size() - got), &n);
      if (FAILED(hr)) return hr;
      if (n == 0) break;
      got += n;
      if (hr == S_FALSE) break;
    }
    bytes.resize(got);
    bytes_ = std::move(bytes);
    initialised_ = true;
    return S_OK;
  }

  // Frame 1 fitted into cx × cx, a top-down 32-bit DIB section of straight
  // (not premultiplied) blue, green, red and alpha, as the PNG of `vask
  // thumbnail` holds them.
  IFACEMETHODIMP GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override {
    if (bitmap == nullptr || alpha == nullptr) return E_POINTER;
    *bitmap = nullptr;
    *alpha = WTSAT_UNKNOWN;
    if (!initialised_) return E_UNEXPECTED;
    if (cx == 0) return E_INVALIDARG;
    const int size = static_cast<int>(std::min<UINT>(cx, vask::pictures::kThumbnailMaxSize));
    // Drawn on this thread alone, with the best loops the processor has.
    const vask::RenderOptions options;
    vask::ContainerThumbnail t;
    try {
      t = vask::DrawContainerThumbnail(kind_, bytes_, size, options);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    if (t.failure != vask::OpenFailure::none) return kRefused;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = t.width;
    info.bmiHeader.biHeight = -t.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP made = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (made == nullptr || bits == nullptr) return E_OUTOFMEMORY;
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i + 4 <= t.rgba.size(); i += 4) {
      out[i] = t.rgba[i + 2];
      out[i + 1] = t.rgba[i + 1];
      out[i + 2] = t.rgba[i];
      out[i + 3] = t.rgba[i + 3];
    }
    *bitmap = made;
    *alpha = WTSAT_ARGB;
    return S_OK;
  }

 private:
  vask::SpriteKind kind_;
  bool initialised_ = false;
  std::vector<std::uint8_t> bytes_;
};

class ClassFactory final : public ComObject<IClassFactory> {
 public:
  explicit ClassFactory(vask::SpriteKind kind) : kind_(kind) {}

  IFACEMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  IFACEMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* provider = new (std::nothrow) ThumbnailProvider(kind_);
    if (provider == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = provider->QueryInterface(iid, out);
    provider->Release();
    return hr;
  }
  IFACEMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      ++g_locks;
    else
      --g_locks;
    return S_OK;
  }

 private:
  vask::SpriteKind kind_;
};

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  vask::SpriteKind kind = vask::SpriteKind::spr;
  if (!vask::ThumbnailClassKind(clsid, kind)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) ClassFactory(kind);
  if (factory == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

}  // extern "C"
