// Explorer's thumbnail handler as Explorer uses it: the DLL loaded, a class
// made for the file's kind, a stream handed to it, a bitmap asked for. Its
// pictures are vask.exe thumbnail's PNGs pixel for pixel; damaged bytes get
// a failure, never a crash, and no more than the stream's first 2 MiB and one
// byte are read.
#include <windows.h>
#include <objbase.h>
#include <propsys.h>
#include <shlwapi.h>
#include <thumbcache.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/thumbnail.h"
#include "pictures/png.h"
#include "tests/support/fixtures.h"
#include "tests/tools/vask_win32_process.h"
#include "tools/thumbnail_handler/thumbnail_classes.h"

namespace vask {
namespace {

using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();

const HRESULT kRefused = HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);

struct Bitmap {
  HRESULT result = E_FAIL;
  int width = 0, height = 0;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  std::vector<std::uint8_t> rgba;  // from the bitmap's BGRA, top row first
};

class ThumbnailHandlerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    module_ = ::LoadLibraryW(Wide(VASK_THUMBNAIL_DLL).c_str());
  }
  static void TearDownTestSuite() {
    if (module_ != nullptr) ::FreeLibrary(module_);
    ::CoUninitialize();
  }
  void SetUp() override {
    ASSERT_NE(module_, nullptr) << "cannot load " << VASK_THUMBNAIL_DLL;
    getClassObject_ =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(::GetProcAddress(module_, "DllGetClassObject")));
    canUnloadNow_ =
        reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(::GetProcAddress(module_, "DllCanUnloadNow")));
    ASSERT_NE(getClassObject_, nullptr);
    ASSERT_NE(canUnloadNow_, nullptr);
  }

  IThumbnailProvider* Provider(SpriteKind kind, IStream* stream, HRESULT& initialised) {
    IClassFactory* factory = nullptr;
    if (FAILED(getClassObject_(ThumbnailClassOf(kind), IID_IClassFactory, reinterpret_cast<void**>(&factory))))
      return nullptr;
    IInitializeWithStream* init = nullptr;
    const HRESULT made =
        factory->CreateInstance(nullptr, __uuidof(IInitializeWithStream), reinterpret_cast<void**>(&init));
    factory->Release();
    if (FAILED(made)) return nullptr;
    initialised = init->Initialize(stream, STGM_READ);
    IThumbnailProvider* provider = nullptr;
    init->QueryInterface(__uuidof(IThumbnailProvider), reinterpret_cast<void**>(&provider));
    init->Release();
    return provider;
  }

  // What Explorer gets for these bytes of a file of this kind at size cx.
  Bitmap Thumbnail(SpriteKind kind, const std::vector<std::uint8_t>& bytes, UINT cx) {
    Bitmap b;
    IStream* stream = ::SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
    if (stream == nullptr) return b;
    HRESULT initialised = E_FAIL;
    IThumbnailProvider* provider = Provider(kind, stream, initialised);
    stream->Release();
    if (provider == nullptr || FAILED(initialised)) {
      b.result = provider == nullptr ? E_NOINTERFACE : initialised;
      if (provider != nullptr) provider->Release();
      return b;
    }
    HBITMAP bitmap = nullptr;
    b.result = provider->GetThumbnail(cx, &bitmap, &b.alpha);
    provider->Release();
    if (FAILED(b.result)) {
      EXPECT_EQ(bitmap, nullptr);
      return b;
    }
    DIBSECTION dib{};
    EXPECT_EQ(::GetObjectW(bitmap, sizeof dib, &dib), static_cast<int>(sizeof dib)) << "not a DIB section";
    EXPECT_EQ(dib.dsBm.bmBitsPixel, 32);
    b.width = dib.dsBm.bmWidth;
    b.height = dib.dsBm.bmHeight;
    // Top row first, as the handler makes it (what GetObject says of the
    // row order differs between systems; the pixels tell).
    const auto* bits = static_cast<const std::uint8_t*>(dib.dsBm.bmBits);
    for (std::size_t i = 0; i < static_cast<std::size_t>(b.width) * b.height * 4; i += 4)
      b.rgba.insert(b.rgba.end(), {bits[i + 2], bits[i + 1], bits[i], bits[i + 3]});
    ::DeleteObject(bitmap);
    return b;
  }

  static HMODULE module_;
  GetClassObject getClassObject_ = nullptr;
  CanUnloadNow canUnloadNow_ = nullptr;
  TempDir dir_;
};

HMODULE ThumbnailHandlerTest::module_ = nullptr;

TEST_F(ThumbnailHandlerTest, TheSamplesAreVaskThumbnailsPixelForPixel) {
  const struct {
    const char* file;
    SpriteKind kind;
  } samples[] = {{"hero.gra", SpriteKind::gra}, {"slime.spr", SpriteKind::spr}, {"spark.eft", SpriteKind::eft}};
  for (const auto& sample : samples) {
    // A copy of its own: a reader holds its file alone, and other tests read the samples at once.
    const std::string path = dir_.File(sample.file);
    const std::vector<std::uint8_t> bytes = ReadBytes(std::string(VASK_SOURCE_DIR) + "/samples/" + sample.file);
    WriteBytes(path, bytes);
    // Larger than the frame (whole steps), smaller (the shrink), tiny.
    for (const int size : {256, 40, 7}) {
      SCOPED_TRACE(std::string(sample.file) + " at " + std::to_string(size));
      const std::string png = dir_.File("thumb.png");
      ASSERT_EQ(RunVask({"thumbnail", path, png, "--size", std::to_string(size)}, dir_.File("out.txt")), 0);
      pictures::PngPicture expected;
      ASSERT_TRUE(pictures::DecodePng(ReadBytes(png), 4096, 4096, expected).Ok());
      const Bitmap b = Thumbnail(sample.kind, bytes, static_cast<UINT>(size));
      ASSERT_EQ(b.result, S_OK);
      EXPECT_EQ(b.alpha, WTSAT_ARGB);
      EXPECT_EQ(b.width, expected.width);
      EXPECT_EQ(b.height, expected.height);
      EXPECT_TRUE(b.rgba == expected.rgba) << "the pixels differ from vask thumbnail's";
    }
  }
}

// Every file of the container corpus as every kind: a bitmap exactly where
// the opening accepts the bytes, the same picture, and a plain failure
// elsewhere; cut and grown copies of a sample besides.
TEST_F(ThumbnailHandlerTest, DamagedBytesGetAFailureAndNeverACrash) {
  std::vector<std::vector<std::uint8_t>> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(VASK_SOURCE_DIR) + "/fuzz/corpus/container"))
    inputs.push_back(ReadBytes(entry.path().string()));
  const std::vector<std::uint8_t> hero = ReadBytes(std::string(VASK_SOURCE_DIR) + "/samples/hero.gra");
  for (const std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{20}, hero.size() / 2, hero.size() - 1})
    inputs.emplace_back(hero.begin(), hero.begin() + static_cast<std::ptrdiff_t>(cut));
  std::vector<std::uint8_t> tooLarge = hero;
  tooLarge.resize(kMaxFileSize + 1);
  inputs.push_back(tooLarge);
  int refused = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (const SpriteKind kind : {SpriteKind::spr, SpriteKind::gra, SpriteKind::eft}) {
      SCOPED_TRACE("input " + std::to_string(i) + " as kind " + std::to_string(static_cast<int>(kind)));
      const ContainerThumbnail expected = DrawContainerThumbnail(kind, inputs[i], 96);
      const Bitmap b = Thumbnail(kind, inputs[i], 96);
      if (expected.failure != OpenFailure::none) {
        EXPECT_EQ(b.result, kRefused);
        ++refused;
        continue;
      }
      ASSERT_EQ(b.result, S_OK);
      EXPECT_EQ(b.width, expected.width);
      EXPECT_EQ(b.height, expected.height);
      EXPECT_TRUE(b.rgba == expected.rgba);
    }
  }
  EXPECT_GT(refused, 10) << "the damaged inputs were refused";
  EXPECT_EQ(canUnloadNow_(), S_OK) << "every object released";
}

// The stream of a file larger than any container is read no further than
// one byte past the limit.
TEST_F(ThumbnailHandlerTest, ReadsNoMoreThanOneBytePastTheLargestContainer) {
  std::vector<std::uint8_t> bytes(kMaxFileSize + 4096, 0);
  IStream* stream = ::SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
  ASSERT_NE(stream, nullptr);
  HRESULT initialised = E_FAIL;
  IThumbnailProvider* provider = Provider(SpriteKind::eft, stream, initialised);
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(initialised, S_OK);
  ULARGE_INTEGER at{};
  ASSERT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at), S_OK);
  EXPECT_EQ(at.QuadPart, kMaxFileSize + 1);
  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  EXPECT_EQ(provider->GetThumbnail(256, &bitmap, &alpha), kRefused);
  EXPECT_EQ(bitmap, nullptr);
  provider->Release();
  stream->Release();
}

// What a host may get wrong: a class that is not ours, a bitmap asked for
// before any stream, a second stream.
TEST_F(ThumbnailHandlerTest, RefusesWhatItWasNotMadeFor) {
  IClassFactory* factory = nullptr;
  EXPECT_EQ(getClassObject_(IID_IUnknown, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  ASSERT_EQ(getClassObject_(ThumbnailClassOf(SpriteKind::gra), IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  IThumbnailProvider* provider = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, __uuidof(IThumbnailProvider), reinterpret_cast<void**>(&provider)), S_OK);
  factory->Release();
  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  EXPECT_EQ(provider->GetThumbnail(64, &bitmap, &alpha), E_UNEXPECTED);
  IInitializeWithStream* init = nullptr;
  ASSERT_EQ(provider->QueryInterface(__uuidof(IInitializeWithStream), reinterpret_cast<void**>(&init)), S_OK);
  const std::vector<std::uint8_t> hero = ReadBytes(std::string(VASK_SOURCE_DIR) + "/samples/hero.gra");
  IStream* stream = ::SHCreateMemStream(hero.data(), static_cast<UINT>(hero.size()));
  EXPECT_EQ(init->Initialize(stream, STGM_READ), S_OK);
  EXPECT_FALSE(SUCCEEDED(init->Initialize(stream, STGM_READ))) << "one stream a handler";
  EXPECT_EQ(init->Initialize(nullptr, STGM_READ), E_INVALIDARG);
  EXPECT_EQ(provider->GetThumbnail(64, &bitmap, &alpha), S_OK);
  ::DeleteObject(bitmap);
  init->Release();
  provider->Release();
  stream->Release();
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

}  // namespace
}  // namespace vask
