// vask.exe as a Windows user runs it: a real process started with a UTF-16
// command line, paths with Japanese names, PNG through the system's codec.
#include <windows.h>
#include <propidl.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/open.h"
#include "viewer/open.h"
#include "core/render.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"
#include "pictures/png.h"
#include "tests/tools/vask_win32_process.h"

namespace vask {
namespace {

// "画像" in UTF-8.
const std::string kJapanese = "\xE7\x94\xBB\xE5\x83\x8F";

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The BMP's pixels as top-down RGB, for comparing with a PNG's.
std::vector<std::uint8_t> BmpRgb(const Bytes& bmp, int width, int height) {
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bmp.data() + 54 + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) rgb.insert(rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
  }
  return rgb;
}

class VaskExeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = dir_.File(kJapanese);
    ASSERT_TRUE(::CreateDirectoryW(Wide(folder_).c_str(), nullptr));
    WriteBytes(folder_ + "/a.gra", MakeSprContainer(7, 5,
                                                    {{{0, 0, {0x0841, 0xFFFF}}, {2, 3, {0x1234}}},
                                                     {{1, 1, {0xF800}}, {0, 4, {0x07E0, 0x001F, 0xFFE0}}}}));
  }
  std::string In(const std::string& name) const { return folder_ + "/" + name; }
  TempDir dir_;
  std::string folder_;
};

TEST_F(VaskExeTest, RenderWritesTheViewersCanvasIntoAJapaneseFolder) {
  struct Case {
    std::vector<std::string> args;
    int frame, scheme, phase;
  } cases[] = {
      {{}, 1, 0, 0},
      {{"--frame", "2", "--scheme", "2"}, 2, 2, 0},
      {{"--phase", "1"}, 1, 0, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", In("a.gra"), "-o", In(kJapanese + ".bmp")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(RunVask(args, dir_.File("out.txt")), 0) << Text(ReadBytes(dir_.File("out.txt")));
    ViewerState s;
    s.Create();
    s.view.colouringIndex = c.scheme;
    testing::ScriptedUi ui;
    ASSERT_EQ(LoadViewerContainer(s, ui, testing::T(In("a.gra")).c_str(), SpriteKind::gra).failure, OpenFailure::none);
    s.view.currentFrame = c.frame - 1;
    RenderFrame(s, ui, c.phase);
    const Bytes bmp = ReadBytes(In(kJapanese + ".bmp"));
    ASSERT_EQ(bmp.size(), 54u + 5u * 24u);
    EXPECT_TRUE(std::equal(bmp.begin(), bmp.end(), s.pane.canvas.begin())) << c.frame << " " << c.scheme;
  }
}

TEST_F(VaskExeTest, PngExportHasTheBmpExportsPixelsAndImportsToTheSameContainer) {
  ASSERT_EQ(RunVask({"export", In("a.gra"), "-o", In("bmp")}, dir_.File("out.txt")), 0);
  ASSERT_EQ(RunVask({"export", In("a.gra"), "--format", "png", "-o", In("png")}, dir_.File("out.txt")), 0)
      << Text(ReadBytes(dir_.File("out.txt")));
  for (const char* frame : {"01", "02"}) {
    SCOPED_TRACE(frame);
    const Bytes bmp = ReadBytes(In(std::string("bmp/a_") + frame + ".bmp"));
    const Bytes png = ReadBytes(In(std::string("png/a_") + frame + ".png"));
    pictures::PngPicture picture;
    ASSERT_EQ(pictures::PngFaultText(pictures::DecodePng(png, 100, 100, picture)), "");
    ASSERT_EQ(picture.width, 7);
    ASSERT_EQ(picture.height, 5);
    EXPECT_FALSE(picture.hasAlpha);
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
      rgb.insert(rgb.end(), picture.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                 picture.rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    EXPECT_EQ(rgb, BmpRgb(bmp, 7, 5));
  }
  // Frame 2 put in place of frame 1 from either picture: the same bytes.
  for (const char* kind : {"bmp", "png"}) {
    const std::string copy = In(std::string("from-") + kind + ".gra");
    WriteBytes(copy, ReadBytes(In("a.gra")));
    ASSERT_EQ(
        RunVask({"import", copy, "--frame", "1", In(std::string(kind) + "/a_02." + kind), "--transparent", "none"},
                dir_.File("out.txt")),
        0)
        << Text(ReadBytes(dir_.File("out.txt")));
  }
  EXPECT_EQ(ReadBytes(In("from-bmp.gra")), ReadBytes(In("from-png.gra")));
  EXPECT_NE(ReadBytes(In("from-png.gra")), ReadBytes(In("a.gra")));
}

// Paths as Windows users type them, with backslashes: the pictures' names
// come from the container's file name, beside it or in the folder given.
TEST_F(VaskExeTest, ExportNamesPicturesFromBackslashPaths) {
  std::string input = In("a.gra");
  std::replace(input.begin(), input.end(), '/', '\\');
  std::string folder = In("out");
  std::replace(folder.begin(), folder.end(), '/', '\\');
  for (const std::string& into : {folder, folder + "\\"}) {
    ASSERT_EQ(RunVask({"export", input, "-o", into}, dir_.File("out.txt")), 0) << Text(ReadBytes(dir_.File("out.txt")));
    EXPECT_TRUE(testing::FileExists(In("out/a_01.bmp"))) << into;
    EXPECT_TRUE(testing::FileExists(In("out/a_02.bmp"))) << into;
  }
  ASSERT_EQ(RunVask({"export", input, "--frames", "2"}, dir_.File("out.txt")), 0)
      << Text(ReadBytes(dir_.File("out.txt")));
  EXPECT_TRUE(testing::FileExists(In("a_02.bmp")));
  EXPECT_EQ(ReadBytes(In("a_02.bmp")), ReadBytes(In("out/a_02.bmp")));
}

// A container deeper than 260 units, named with backslashes as Windows users
// type it: render's default name is the viewer's rule on the file name,
// beside the container, however long the folders before it are.
TEST_F(VaskExeTest, RenderNamesItsPictureBesideAContainerOnALongPath) {
  std::string folder = folder_;
  while (folder.size() < 300) {
    folder += "\\" + std::string(40, 'd');
    ASSERT_TRUE(::CreateDirectoryW(Wide(folder).c_str(), nullptr)) << folder.size();
  }
  std::replace(folder.begin(), folder.end(), '/', '\\');
  WriteBytes(folder + "\\a.gra", ReadBytes(In("a.gra")));
  ASSERT_EQ(RunVask({"render", folder + "\\a.gra", "--frame", "2"}, dir_.File("out.txt")), 0)
      << Text(ReadBytes(dir_.File("out.txt")));
  EXPECT_EQ(Text(ReadBytes(dir_.File("out.txt"))), folder + "\\a_02.bmp\n");
  EXPECT_EQ(ReadBytes(folder + "\\a_02.bmp").size(), 54u + 5u * 24u);
}

// A GIF as Windows' own decoder reads it: each frame's straight RGBA and its
// delay, from the graphic control extension.
struct DecodedGif {
  int width = 0, height = 0;
  std::vector<std::vector<std::uint8_t>> frames;  // RGBA of the canvas after each frame
  std::vector<int> delays;
};
// A UI2 or UI1 value of a frame's metadata, or -1.
int FrameNumber(IWICMetadataQueryReader* reader, const wchar_t* name) {
  PROPVARIANT v;
  ::PropVariantInit(&v);
  int n = -1;
  if (SUCCEEDED(reader->GetMetadataByName(name, &v))) n = v.vt == VT_UI2 ? v.uiVal : v.vt == VT_UI1 ? v.bVal : -1;
  ::PropVariantClear(&v);
  return n;
}
// Each frame laid on the canvas as a viewer does: its rectangle drawn but
// for its transparent pixels, then cleared when its disposal says so. The
// first frame is the whole canvas.
bool DecodeGifWithWic(const std::string& path, DecodedGif& gif) {
  IWICImagingFactory* factory = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&factory))))
    return false;
  IWICBitmapDecoder* decoder = nullptr;
  bool ok = SUCCEEDED(factory->CreateDecoderFromFilename(Wide(path).c_str(), nullptr, GENERIC_READ,
                                                         WICDecodeMetadataCacheOnLoad, &decoder));
  UINT count = 0;
  ok = ok && SUCCEEDED(decoder->GetFrameCount(&count));
  std::vector<std::uint8_t> canvas;
  for (UINT i = 0; ok && i < count; ++i) {
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    IWICMetadataQueryReader* reader = nullptr;
    UINT w = 0, h = 0;
    ok = SUCCEEDED(decoder->GetFrame(i, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) &&
         SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
         SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                         WICBitmapPaletteTypeCustom));
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(w) * h * 4);
    ok = ok && SUCCEEDED(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(bgra.size()), bgra.data()));
    ok = ok && SUCCEEDED(frame->GetMetadataQueryReader(&reader));
    const int delay = ok ? FrameNumber(reader, L"/grctlext/Delay") : -1;
    const int disposal = ok ? FrameNumber(reader, L"/grctlext/Disposal") : -1;
    const int left = ok ? FrameNumber(reader, L"/imgdesc/Left") : -1;
    const int top = ok ? FrameNumber(reader, L"/imgdesc/Top") : -1;
    ok = ok && delay >= 0 && left >= 0 && top >= 0;
    if (ok && i == 0) {
      gif.width = static_cast<int>(w);
      gif.height = static_cast<int>(h);
      canvas.assign(static_cast<std::size_t>(w) * h * 4, 0);
    }
    ok = ok && left + static_cast<int>(w) <= gif.width && top + static_cast<int>(h) <= gif.height;
    if (ok) {
      for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
          const std::uint8_t* from = bgra.data() + (static_cast<std::size_t>(y) * w + x) * 4;
          if (from[3] == 0) continue;
          std::uint8_t* to = canvas.data() + ((static_cast<std::size_t>(top) + y) * gif.width + left + x) * 4;
          to[0] = from[2];
          to[1] = from[1];
          to[2] = from[0];
          to[3] = from[3];
        }
      gif.frames.push_back(canvas);
      gif.delays.push_back(delay);
      if (disposal == 2)
        for (UINT y = 0; y < h; ++y)
          std::fill_n(canvas.begin() + static_cast<std::ptrdiff_t>(((top + y) * gif.width + left) * 4), w * 4, 0);
    }
    for (IUnknown* u :
         {static_cast<IUnknown*>(reader), static_cast<IUnknown*>(converter), static_cast<IUnknown*>(frame)})
      if (u != nullptr) u->Release();
  }
  if (decoder != nullptr) decoder->Release();
  factory->Release();
  return ok;
}

// The Windows build writes the GIF the picture library writes everywhere,
// read back here by the system's decoder: the frames the PNG export draws
// (a sprite keeps every colour), 1/30 s each, transparent where no run
// draws. WebP animation it leaves to the Linux build, refused
// before anything is written.
TEST_F(VaskExeTest, AnimateWritesTheFramesAsAGifAndRefusesWebp) {
  ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED) >= 0, true);
  ASSERT_EQ(RunVask({"export", In("a.gra"), "--animate", In("a.gif"), "--alpha", "--fps", "30"}, dir_.File("out.txt")),
            0)
      << Text(ReadBytes(dir_.File("out.txt")));
  ASSERT_EQ(RunVask({"export", In("a.gra"), "--format", "png", "--alpha", "-o", In("png")}, dir_.File("out.txt")), 0);
  DecodedGif gif;
  ASSERT_TRUE(DecodeGifWithWic(In("a.gif"), gif));
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.width, 7);
  EXPECT_EQ(gif.height, 5);
  for (std::size_t f = 0; f < gif.frames.size(); ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(gif.delays[f], 3);
    pictures::PngPicture png;
    ASSERT_TRUE(pictures::DecodePng(ReadBytes(In("png/a_0" + std::to_string(f + 1) + ".png")), 100, 100, png).Ok());
    for (std::size_t p = 0; p < png.rgba.size(); p += 4) {
      // A GIF pixel is there in its colour or not at all.
      EXPECT_EQ(gif.frames[f][p + 3], png.rgba[p + 3]) << "pixel " << p / 4;
      if (png.rgba[p + 3] != 0) {
        EXPECT_TRUE(std::equal(png.rgba.begin() + static_cast<std::ptrdiff_t>(p),
                               png.rgba.begin() + static_cast<std::ptrdiff_t>(p + 3),
                               gif.frames[f].begin() + static_cast<std::ptrdiff_t>(p)))
            << "pixel " << p / 4;
      }
    }
  }
  ::CoUninitialize();
  for (const char* out : {"a.webp", "A.WEBP"}) {
    EXPECT_EQ(RunVask({"export", In("a.gra"), "--animate", In(out)}, dir_.File("out.txt")), 2) << out;
    EXPECT_NE(Text(ReadBytes(dir_.File("out.txt"))).find("WebP animation is written on Linux only"), std::string::npos);
    EXPECT_FALSE(testing::FileExists(In(out))) << out;
  }
  // The help says what this build does.
  ASSERT_EQ(RunVask({"export", "--help"}, dir_.File("out.txt")), 0);
  const std::string help = Text(ReadBytes(dir_.File("out.txt")));
  EXPECT_NE(help.find("--animate OUT.gif "), std::string::npos);
  EXPECT_EQ(help.find("OUT.webp"), std::string::npos);
  ASSERT_EQ(RunVask({"--help"}, dir_.File("out.txt")), 0);
  EXPECT_EQ(Text(ReadBytes(dir_.File("out.txt"))).find("WebP"), std::string::npos);
}

// What Explorer's Properties show and what vask.exe --version prints are the
// one version CMake has.
TEST_F(VaskExeTest, VersionIsTheOneItsFileCarries) {
  ASSERT_EQ(RunVask({"--version"}, dir_.File("out.txt")), 0);
  std::string out = Text(ReadBytes(dir_.File("out.txt")));
  out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
  EXPECT_EQ(out, std::string("vask ") + VASK_PROJECT_VERSION + "\n");

  const std::wstring file = Wide(VASK_BIN);
  DWORD ignored = 0;
  std::vector<char> info(::GetFileVersionInfoSizeW(file.c_str(), &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(::GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  wchar_t* value = nullptr;
  UINT size = 0;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\040904b0\\ProductVersion",
                               reinterpret_cast<void**>(&value), &size));
  EXPECT_EQ(std::wstring(value), Wide(VASK_PROJECT_VERSION));
}

TEST(WicPng, KeepsEveryPixelAndStraightAlpha) {
  // Colour under alpha 0 and 1 would be lost to premultiplication.
  const std::vector<std::uint8_t> rgba = {255, 0,   0,   255, 10, 200, 30, 0, 40, 50, 60, 1,
                                          255, 255, 255, 128, 0,  0,   0,  0, 1,  2,  3,  254};
  for (const bool alpha : {true, false}) {
    SCOPED_TRACE(alpha);
    std::vector<std::uint8_t> rows;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
      rows.insert(rows.end(), rgba.begin() + static_cast<std::ptrdiff_t>(i),
                  rgba.begin() + static_cast<std::ptrdiff_t>(i + (alpha ? 4 : 3)));
    std::vector<std::uint8_t> file;
    ASSERT_EQ(pictures::PngFaultText(pictures::EncodePng(rows, 3, 2, alpha, file)), "");
    pictures::PngPicture picture;
    ASSERT_EQ(pictures::PngFaultText(pictures::DecodePng(file, 3, 2, picture)), "");
    EXPECT_EQ(picture.hasAlpha, alpha);
    std::vector<std::uint8_t> expected = rgba;
    if (!alpha)
      for (std::size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
    EXPECT_EQ(picture.rgba, expected);
  }
}

TEST(WicPng, RefusesDamagedFilesWithTheirFault) {
  std::vector<std::uint8_t> good;
  const std::vector<std::uint8_t> rows(4 * 4 * 3, 77);
  ASSERT_EQ(pictures::PngFaultText(pictures::EncodePng(rows, 4, 4, false, good)), "");
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    int maxSide;
    const char* fault;
  };
  auto flipped = good;
  flipped[good.size() - 20] ^= 0x40;                                   // inside the last pixel chunk or its checksum
  const std::vector<std::uint8_t> cut(good.begin(), good.end() - 12);  // no IEND
  const Case cases[] = {
      {"not a PNG", {1, 2, 3}, 4, "not a PNG file"},
      {"a changed byte", flipped, 4, "checksum (CRC)"},
      {"no IEND", cut, 4, "cut short"},
      {"larger than allowed", good, 3, "too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pictures::PngPicture picture;
    const std::string error = pictures::PngFaultText(pictures::DecodePng(c.file, c.maxSide, c.maxSide, picture));
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace vask
