// vask import, driven as a process, against Vaskmend's own open bmp, replace
// and save run in the same order; round trips through PNG; the .bak rule;
// refusals; the diff report.
#include <gtest/gtest.h>
#include <zlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/open.h"
#include "editor/open.h"
#include "viewer/open.h"
#include "editor/bitmap_check.h"
#include "editor/import.h"
#include "editor/replace.h"
#include "tests/editor/bmp_builder.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"
#include "tests/tools/vask_process.h"
#include "format/encode.h"
#include "format/render.h"
#include "format/rgb565.h"
#include "pictures/import_diff.h"
#include "pictures/composite.h"
#include "pictures/png.h"

namespace vask {
namespace {

using testing::BmpLayout;
using testing::MakeBmp;

struct Import {
  int frame;  // 1-based
  std::string image;
};

// Vaskmend, step by step: open the container, then per picture open bmp
// (the transparent-colour dialog answered with `key`) and replace, then save.
Bytes VaskmendSaves(const std::string& container, SpriteKind kind, const std::vector<Import>& imports,
                    std::optional<std::uint32_t> key, const std::string& out) {
  EditorState s;
  s.Create();
  testing::ScriptedUi ui;
  ui.QueueFile(testing::T(container));
  OpenContainer(s, ui, kind);
  if (!s.file.Loaded()) {
    ADD_FAILURE() << "cannot open " << container;
    return {};
  }
  s.transparent = key ? TransparentChoice{true, static_cast<int>(*key >> 16), static_cast<int>((*key >> 8) & 255),
                                          static_cast<int>(*key & 255)}
                      : TransparentChoice{false, 0, 0, 0};
  for (const Import& i : imports) {
    ui.QueueFile(testing::T(i.image));
    ImportBitmap(s, ui);
    s.view.currentFrame = i.frame - 1;
    ui.QueueButton(kIdOk);
    ReplaceFrame(s, ui);
  }
  ui.QueueFile(testing::T(out));
  SaveContainer(s, ui);
  return ReadBytes(out);
}

std::string Args(const std::vector<Import>& imports) {
  std::string a;
  for (const Import& i : imports) a += " --frame " + std::to_string(i.frame) + " " + Quote(i.image);
  return a;
}

BmpLayout Picture(int w, int h, int bits, std::vector<std::uint32_t> px, std::vector<std::uint32_t> palette = {}) {
  BmpLayout b;
  b.width = w;
  b.height = h;
  b.bits = bits;
  b.pixels = std::move(px);
  b.palette = std::move(palette);
  return b;
}

TEST(VaskImport, TheContainerIsWhatVaskmendSavesAfterTheSameImports) {
  TempDir dir;
  const std::string gra = dir.File("left.gra");
  const Bytes original = MakeSprContainer(6, 2, {{{0, 0, {0xF800, 0xF800}}}, {{1, 1, {0x001F}}, {4, 0, {0xFFFF}}}, {}});
  WriteBytes(gra, original);
  // 24 bits with black, near-black (packs to 0x0000) and a colour RGB565 merges.
  WriteBytes(dir.File("a.bmp"), MakeBmp(Picture(6, 2, 24,
                                                {0x000000, 0xFF0000, 0x000007, 0x000000, 0x123456, 0x123457, 0xFFFFFF,
                                                 0xFFFFFF, 0xFFFFFF, 0x000000, 0x000000, 0x000000})));
  // 8 bits with a full table, then 8 bits with a two-entry table whose other
  // indices take what the first left in the table, then 4 bits.
  std::vector<std::uint32_t> table(256);
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint32_t>(i * 0x010203);
  WriteBytes(dir.File("b.bmp"), MakeBmp(Picture(6, 2, 8, {0, 1, 200, 201, 255, 0, 3, 3, 3, 7, 7, 0}, table)));
  WriteBytes(dir.File("c.bmp"),
             MakeBmp(Picture(6, 2, 8, {0, 1, 200, 201, 255, 0, 1, 1, 1, 1, 1, 1}, {0xFF00FF, 0x00FF00})));
  WriteBytes(dir.File("d.bmp"), MakeBmp(Picture(6, 2, 4, {0, 1, 2, 3, 15, 15, 1, 1, 0, 0, 2, 2},
                                                std::vector<std::uint32_t>(16, 0x808080))));
  WriteBytes(dir.File("empty.bmp"), MakeBmp(Picture(6, 2, 24, std::vector<std::uint32_t>(12, 0xFF00FF))));
  struct Case {
    std::vector<Import> imports;
    std::optional<std::uint32_t> key;
    std::string option;
  } cases[] = {
      {{{2, dir.File("a.bmp")}}, 0x000000, ""},
      {{{2, dir.File("a.bmp")}}, std::nullopt, "--transparent none"},
      {{{1, dir.File("b.bmp")}, {3, dir.File("c.bmp")}, {2, dir.File("d.bmp")}}, 0x000000, "--transparent 000000"},
      {{{3, dir.File("a.bmp")}, {3, dir.File("empty.bmp")}, {1, dir.File("c.bmp")}}, 0xFF00FF, "--transparent FF00FF"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string model = dir.File("model" + std::to_string(n) + ".gra");
    const std::string out = dir.File("out" + std::to_string(n++) + ".gra");
    const Bytes want = VaskmendSaves(gra, SpriteKind::gra, c.imports, c.key, model);
    ASSERT_FALSE(want.empty());
    const auto r =
        testing::RunVaskIn(dir.path(), "import " + Quote(gra) + Args(c.imports) + " " + c.option + " -o " + Quote(out));
    ASSERT_EQ(r.code, 0) << c.option << r.err;
    EXPECT_EQ(ReadBytes(out), want) << c.option;
  }
  EXPECT_EQ(ReadBytes(gra), original) << "-o leaves the container alone";
  EXPECT_FALSE(testing::FileExists(gra + ".bak"));
}

// Frames as Vaskmend writes them (row by row, split at transparent pixels)
// come back run for run from PNGs with alpha, black pixels included.
TEST(VaskImport, FramesExportedAsPngWithAlphaComeBackIdentical) {
  TempDir dir;
  const std::string spr = dir.File("s.spr");
  const Bytes original = MakeSprContainer(
      5, 3,
      {{{0, 0, {0x0000, 0xF800}}, {3, 0, {0x0000}}, {0, 1, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}, {2, 2, {0x0001}}},
       {{0, 0, {}}},
       {{4, 2, {0x07E0}}}});
  WriteBytes(spr, original);
  const auto e =
      testing::RunVaskIn(dir.path(), "export " + Quote(spr) + " --format png --alpha -o " + Quote(dir.File("png")));
  ASSERT_EQ(e.code, 0) << e.err;
  const std::string back = dir.File("back.spr");
  const auto r =
      testing::RunVaskIn(dir.path(), "import " + Quote(spr) + " --frame 1 " + Quote(dir.File("png/s_01.png")) +
                                         " --frame 2 " + Quote(dir.File("png/s_02.png")) + " --frame 3 " +
                                         Quote(dir.File("png/s_03.png")) + " -o " + Quote(back));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadBytes(back), original);
  EXPECT_NE(r.out.find("frame 1 from " + dir.File("png/s_01.png") + ": 0 of 15 pixels changed, 6 transparent"),
            std::string::npos)
      << r.out;
}

// Without transparency in the file, a PNG is keyed like a BMP.
TEST(VaskImport, APngWithoutAlphaIsKeyedLikeABmp) {
  TempDir dir;
  const std::string spr = dir.File("s.spr");
  WriteBytes(spr, MakeSprContainer(3, 2, {{{0, 0, {0x1234}}}}));
  const std::vector<std::uint32_t> px = {0xFF00FF, 0x102030, 0xFF00FE, 0x000000, 0xFF00FF, 0xFFFFFF};
  WriteBytes(dir.File("p.bmp"), testing::MakeBmp24(3, 2, px));
  Bytes rgb;
  for (std::uint32_t c : px) rgb.insert(rgb.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
  Bytes png;
  ASSERT_EQ(pictures::PngFaultText(pictures::EncodePng(rgb, 3, 2, false, png)), "");
  WriteBytes(dir.File("p.png"), png);
  for (const char* image : {"p.bmp", "p.png"}) {
    const auto r =
        testing::RunVaskIn(dir.path(), "import " + Quote(spr) + " --frame 1 " + Quote(dir.File(image)) +
                                           " --transparent ff00ff -o " + Quote(dir.File(std::string(image) + ".spr")));
    ASSERT_EQ(r.code, 0) << image << r.err;
  }
  EXPECT_EQ(ReadBytes(dir.File("p.png.spr")), ReadBytes(dir.File("p.bmp.spr")));
}

// PNG files put together chunk by chunk, so that each can be damaged alone.
Bytes PngChunk(const std::string& type, const Bytes& data, std::optional<std::uint32_t> crc = std::nullopt) {
  Bytes c;
  c.reserve(12 + data.size());
  auto put32 = [&c](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) c.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  put32(static_cast<std::uint32_t>(data.size()));
  for (char t : type) c.push_back(static_cast<std::uint8_t>(t));
  for (std::uint8_t b : data) c.push_back(b);
  put32(crc.value_or(static_cast<std::uint32_t>(::crc32(0, c.data() + 4, static_cast<uInt>(c.size() - 4)))));
  return c;
}

Bytes Deflate(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  out.resize(size);
  return out;
}

Bytes Ihdr(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t colourType) {
  return PngChunk("IHDR", {std::uint8_t(w >> 24), std::uint8_t(w >> 16), std::uint8_t(w >> 8), std::uint8_t(w),
                           std::uint8_t(h >> 24), std::uint8_t(h >> 16), std::uint8_t(h >> 8), std::uint8_t(h), depth,
                           colourType, 0, 0, 0});
}

Bytes Png(const std::vector<Bytes>& chunks) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Bytes& c : chunks) png.insert(png.end(), c.begin(), c.end());
  return png;
}

// A 3 × 2 picture, 8 bits per index, rows with filter byte 0.
Bytes IndexedPng(const std::vector<std::uint8_t>& indices, const Bytes& palette, const std::vector<Bytes>& extra = {}) {
  const Bytes raw = {0, indices[0], indices[1], indices[2], 0, indices[3], indices[4], indices[5]};
  std::vector<Bytes> chunks = {Ihdr(3, 2, 8, 3), PngChunk("PLTE", palette)};
  chunks.insert(chunks.end(), extra.begin(), extra.end());
  chunks.push_back(PngChunk("IDAT", Deflate(raw)));
  chunks.push_back(PngChunk("IEND", {}));
  return Png(chunks);
}

// A PNG is checked whole before anything changes: every CRC, the end of the
// file, the pixel data's stream to its checksum, palette indices, the size
// in its header and the extra data it carries; each refusal names its fault.
TEST(VaskImport, RefusesDamagedPngsNamingTheFault) {
  TempDir dir;
  const std::string spr = dir.File("s.spr");
  const Bytes original = MakeSprContainer(3, 2, {{{0, 0, {0x1234}}}});
  WriteBytes(spr, original);
  const Bytes rgb = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Bytes idat = PngChunk("IDAT", Deflate(rgb));
  const Bytes text = PngChunk("tEXt", {'k', 0, 'v'});
  Bytes bigText = {'k', 0, 0};
  const Bytes bigDeflated = Deflate(Bytes(9u << 20, 'x'));
  bigText.insert(bigText.end(), bigDeflated.begin(), bigDeflated.end());
  const Bytes redGreen = {255, 0, 0, 0, 255, 0};
  const std::string damaged = "the PNG is damaged: a chunk's checksum (CRC) does not match its data";
  // A zlib stream that stops before its Adler-32, and one that holds more
  // than the rows with a wrong Adler-32 behind it.
  Bytes noAdler = Deflate(rgb);
  noAdler.resize(noAdler.size() - 4);
  Bytes rgbAndMore = rgb;
  rgbAndMore.resize(rgb.size() + 50, 7);
  Bytes wrongAdler = Deflate(rgbAndMore);
  wrongAdler.back() ^= 1;
  struct Case {
    const char* name;
    Bytes png;
    std::string fault;
  } cases[] = {
      {"idat_crc", Png({Ihdr(3, 2, 8, 2), PngChunk("IDAT", Deflate(rgb), 1234), PngChunk("IEND", {})}), damaged},
      {"text_crc", Png({Ihdr(3, 2, 8, 2), PngChunk("tEXt", {'k', 0, 'v'}, 5), idat, PngChunk("IEND", {})}), damaged},
      {"text_after_crc", Png({Ihdr(3, 2, 8, 2), idat, PngChunk("tEXt", {'k', 0, 'v'}, 5), PngChunk("IEND", {})}),
       damaged},
      {"iend_crc", Png({Ihdr(3, 2, 8, 2), idat, PngChunk("IEND", {}, 7)}), damaged},
      {"no_iend", Png({Ihdr(3, 2, 8, 2), idat, text}), "the PNG is cut short: the file ends before its IEND chunk"},
      {"palette", IndexedPng({0, 1, 0, 1, 2, 0}, redGreen),
       "the PNG is damaged: pixel (1, 1) uses palette index 2, past the end of its 2-colour palette"},
      {"huge", Png({Ihdr(0x7FFFFFFF, 0x7FFFFFFF, 8, 2), idat, PngChunk("IEND", {})}),
       "the picture is too large: 2147483647 x 2147483647 pixels, and a canvas is at most 800 x 600"},
      {"no_adler", Png({Ihdr(3, 2, 8, 2), PngChunk("IDAT", noAdler), PngChunk("IEND", {})}),
       "the PNG is damaged: its compressed pixel data stops before its checksum (Adler-32)"},
      {"wrong_adler", Png({Ihdr(3, 2, 8, 2), PngChunk("IDAT", wrongAdler), PngChunk("IEND", {})}),
       "the PNG is damaged: the checksum (Adler-32) of its pixel data does not match"},
      {"ztxt", Png({Ihdr(3, 2, 8, 2), PngChunk("zTXt", bigText), idat, PngChunk("IEND", {})}),
       "the PNG carries more extra data (text, colour profile, ...) than vask reads: more than 8388608 bytes in one "
       "chunk or 16777216 in all, once decompressed"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File(std::string(c.name) + ".png");
    WriteBytes(path, c.png);
    const auto r = testing::RunVaskIn(dir.path(), "import " + Quote(spr) + " --frame 1 " + Quote(path));
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_EQ(r.err, "vask: " + path + ": " + c.fault + "\n") << c.name;
    EXPECT_EQ(r.out, "") << c.name;
  }
  EXPECT_EQ(ReadBytes(spr), original);
  EXPECT_FALSE(testing::FileExists(spr + ".bak"));

  // The same files, mended, are taken.
  const std::string good = dir.File("good.png");
  WriteBytes(good, Png({Ihdr(3, 2, 8, 2), text, idat, PngChunk("IEND", {})}));
  EXPECT_EQ(testing::RunVaskIn(
                dir.path(), "import " + Quote(spr) + " --frame 1 " + Quote(good) + " -o " + Quote(dir.File("good.spr")))
                .code,
            0);
}

// A palette PNG with tRNS: each index takes its palette colour and its
// alpha from tRNS (255 past the end of tRNS).
TEST(VaskImport, PalettePngsTakeTheirColoursAndTransparencyFromTheirChunks) {
  TempDir dir;
  const std::string spr = dir.File("s.spr");
  WriteBytes(spr, MakeSprContainer(3, 2, {{}}));
  const Bytes palette = {0, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  WriteBytes(dir.File("p.png"), IndexedPng({0, 1, 2, 3, 0, 1}, palette, {PngChunk("tRNS", {0})}));
  const auto r = testing::RunVaskIn(dir.path(), "import " + Quote(spr) + " --frame 1 " + Quote(dir.File("p.png")) +
                                                    " -o " + Quote(dir.File("o.spr")));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir.File("o.spr")),
            MakeSprContainer(3, 2, {{{1, 0, {0x07E0, 0x001F}}, {0, 1, {0xFFFF}}, {2, 1, {0x07E0}}}}));
}

TEST(VaskImport, ReplacesInPlaceAndKeepsTheFirstOriginalAsBak) {
  TempDir dir;
  const std::string gra = dir.File("g.gra");
  const Bytes original = MakeSprContainer(2, 1, {{{0, 0, {0xF800, 0xF800}}}});
  WriteBytes(gra, original);
  WriteBytes(dir.File("one.bmp"), testing::MakeBmp24(2, 1, {0xFFFFFF, 0x000000}));
  WriteBytes(dir.File("two.bmp"), testing::MakeBmp24(2, 1, {0x000000, 0x0000FF}));

  auto r = testing::RunVaskIn(dir.path(), "import " + Quote(gra) + " --frame 1 " + Quote(dir.File("one.bmp")));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadBytes(gra + ".bak"), original);
  EXPECT_EQ(ReadBytes(gra), MakeSprContainer(2, 1, {{{0, 0, {0xFFFF}}}}));
  EXPECT_NE(r.out.find("(the original is kept in " + gra + ".bak)"), std::string::npos) << r.out;

  r = testing::RunVaskIn(dir.path(), "import " + Quote(gra) + " --frame 1 " + Quote(dir.File("two.bmp")));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadBytes(gra + ".bak"), original) << "the .bak keeps the first original";
  EXPECT_EQ(ReadBytes(gra), MakeSprContainer(2, 1, {{{1, 0, {0x001F}}}}));

  const std::string other = dir.File("h.gra");
  WriteBytes(other, original);
  WriteBytes(other + ".bak", {'k', 'e', 'e', 'p'});
  r = testing::RunVaskIn(dir.path(), "import " + Quote(other) + " --frame 1 " + Quote(dir.File("one.bmp")));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadBytes(other + ".bak"), (Bytes{'k', 'e', 'e', 'p'})) << "an existing .bak is never overwritten";
}

// Containers of more frames than Vaskmend opens, up to the viewer's limit:
// the picture's runs are what a one-frame import makes of it, every other
// frame keeps its bytes, and the result opens in the viewer.
TEST(VaskImport, ContainersOfUpToTheViewersFrameCountTakeImports) {
  TempDir dir;
  WriteBytes(dir.File("a.bmp"), testing::MakeBmp24(3, 2, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0xFFFFFF}));
  WriteBytes(dir.File("one.gra"), MakeSprContainer(3, 2, {{{0, 0, {7}}}}));
  ASSERT_EQ(testing::RunVaskIn(dir.path(), "import " + Quote(dir.File("one.gra")) + " --frame 1 " +
                                               Quote(dir.File("a.bmp")) + " -o " + Quote(dir.File("one-out.gra")))
                .code,
            0);
  SpriteFile single;
  single.bytes = ReadBytes(dir.File("one-out.gra"));
  ASSERT_EQ(ProbeContainerBytes(SpriteKind::gra, single.bytes, kViewerFrameLimit).failure, OpenFailure::none);
  single.length = static_cast<std::uint32_t>(single.bytes.size());
  single.frameCount = 1;
  BuildFrameIndex(SpriteKind::gra, single.bytes, 1, single.frameIndex);
  const Bytes runs(FrameBytes(single, 0).begin(), FrameBytes(single, 0).end());

  for (const int frames : {50, 124}) {
    std::vector<testing::Frame> f;
    for (int i = 0; i < frames; ++i)
      f.push_back({{0, static_cast<std::uint16_t>(i % 2), {static_cast<std::uint16_t>(i)}}});
    const std::string gra = dir.File("many" + std::to_string(frames) + ".gra");
    const std::string out = dir.File("out" + std::to_string(frames) + ".gra");
    WriteBytes(gra, MakeSprContainer(3, 2, f));
    const auto r = testing::RunVaskIn(dir.path(), "import " + Quote(gra) + " --frame " + std::to_string(frames - 1) +
                                                      " " + Quote(dir.File("a.bmp")) + " -o " + Quote(out));
    ASSERT_EQ(r.code, 0) << frames << r.err;
    auto load = [](const std::string& path, SpriteFile& file) {
      file.bytes = ReadBytes(path);
      const ProbeResult p = ProbeContainerBytes(SpriteKind::gra, file.bytes, kViewerFrameLimit);
      file.length = p.length;
      file.frameCount = static_cast<std::uint8_t>(p.header.frameCount);
      file.frameIndex = p.index;
      return p.failure;
    };
    SpriteFile before, after;
    ASSERT_EQ(load(gra, before), OpenFailure::none);
    ASSERT_EQ(load(out, after), OpenFailure::none) << frames;
    ASSERT_EQ(after.frameCount, frames);
    for (int i = 0; i < frames; ++i) {
      const auto got = FrameBytes(after, i);
      const auto want = i == frames - 2 ? std::span<const std::uint8_t>(runs) : FrameBytes(before, i);
      EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin(), want.end())) << frames << " frame " << i + 1;
    }
  }
}

TEST(VaskImport, RefusalsChangeNothing) {
  TempDir dir;
  const std::string gra = dir.File("g.gra");
  const Bytes original = MakeSprContainer(3, 2, {{{0, 0, {1}}}, {{1, 1, {2}}}});
  WriteBytes(gra, original);
  WriteBytes(dir.File("ok.bmp"), testing::MakeBmp24(3, 2, std::vector<std::uint32_t>(6, 0x123456)));
  WriteBytes(dir.File("wide.bmp"), testing::MakeBmp24(4, 2, std::vector<std::uint32_t>(8, 0x123456)));
  BmpLayout sixteen = Picture(3, 2, 8, std::vector<std::uint32_t>(6, 0));
  Bytes b16 = MakeBmp(sixteen);
  testing::PutU16(b16, 28, 16);
  WriteBytes(dir.File("b16.bmp"), b16);
  WriteBytes(dir.File("pic.txt"), testing::MakeBmp24(3, 2, std::vector<std::uint32_t>(6, 0)));
  WriteBytes(dir.File("junk.png"), {'n', 'o', 't', ' ', 'p', 'n', 'g'});
  Bytes wide;
  ASSERT_EQ(pictures::PngFaultText(pictures::EncodePng(Bytes(4 * 2 * 4, 255), 4, 2, true, wide)), "");
  WriteBytes(dir.File("wide.png"), wide);
  const tstring sizeText =
      BitmapRefusalText({BitmapFault::sizeMismatch, 4, 2}, testing::T(dir.File("wide.bmp")).c_str(), 3, 2);
  struct Case {
    std::string image;
    std::string err;
  } cases[] = {
      {"wide.bmp", "the picture is 4 x 2 pixels, the canvas 3 x 2\n" + testing::U8(sizeText) + "\n"},
      {"wide.png", "the picture is 4 x 2 pixels, the canvas 3 x 2\n" + testing::U8(sizeText) + "\n"},
      {"b16.bmp",
       "a BMP of 16 bits a pixel; Vaskmend reads 4, 8 and 24\n"
       "4,8,24bit colorのビットマップ以外は開けません。\n\n（開こうとしたビットマップは 16bit colorです）\n"},
      {"pic.txt", "the name does not end in .bmp or .png\n違う拡張子のファイル開くなよカス！\n"},
      {"gone.bmp", "no such file\n" + testing::U8(ReadFailedText(testing::T(dir.File("gone.bmp")).c_str())) + "\n"},
      {"junk.png", "not a PNG file\n"},
  };
  for (const Case& c : cases) {
    // The good picture first: nothing is applied until every picture passed.
    const auto r = testing::RunVaskIn(dir.path(), "import " + Quote(gra) + " --frame 1 " + Quote(dir.File("ok.bmp")) +
                                                      " --frame 2 " + Quote(dir.File(c.image)));
    EXPECT_EQ(r.code, 1) << c.image;
    // The English line with the cause first, then Vaskmend's own text.
    EXPECT_EQ(r.err, "vask: " + dir.File(c.image) + ": " + c.err) << c.image;
    EXPECT_EQ(ReadBytes(gra), original) << c.image;
    EXPECT_FALSE(testing::FileExists(gra + ".bak")) << c.image;
  }

  const std::string many = dir.File("many.gra");
  WriteBytes(many, MakeSprContainer(3, 2, std::vector<testing::Frame>(125)));
  const auto r = testing::RunVaskIn(dir.path(), "import " + Quote(many) + " --frame 1 " + Quote(dir.File("ok.bmp")));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vask: " + many + ": its frame count is not 1 to 124 (the header's count)\n" +
                       testing::U8(ViewerRefusalText(OpenFailure::badFrameCount, testing::T(many).c_str())) + "\n");
  WriteBytes(dir.File("fx.eft"), testing::MakeEftContainer(3, 2, {{}}));
  EXPECT_EQ(
      testing::RunVaskIn(dir.path(), "import " + Quote(dir.File("fx.eft")) + " --frame 1 " + Quote(dir.File("ok.bmp")))
          .code,
      1);

  const std::string ok = Quote(dir.File("ok.bmp"));
  // An option where a value belongs is a missing value, not a file named "-o".
  const std::vector<std::string> usages = {"",
                                           " --frame 0 " + ok,
                                           " --frame 3 " + ok,
                                           " --frame 1",
                                           " --frame 1 " + ok + " --transparent 12345",
                                           " --frame 1 " + ok + " --bogus",
                                           " --frame 1 -o",
                                           " --frame 1 " + ok + " --transparent",
                                           " --frame 1 --transparent ff00ff",
                                           " -o --frame 1 " + ok,
                                           " --frame 1 " + ok + " -o",
                                           " --frame 125 " + ok};
  for (const std::string& usage : usages) {
    const auto u = testing::RunVaskIn(dir.path(), "import " + Quote(gra) + usage);
    EXPECT_EQ(u.code, 2) << usage;
    EXPECT_NE(u.err.find("usage: vask import"), std::string::npos) << usage;
  }
  EXPECT_EQ(ReadBytes(gra), original);
}

// A BMP is Vaskmend's input and takes its buffer's size, 2097152 bytes; a
// PNG may be far larger than its pixels (text, profiles), up to vask's 16 MiB.
// Each picture is padded to its size (bytes behind a BMP's rows, a private
// chunk in a PNG) and imported at both sides of its limit; what is taken
// writes the container the unpadded picture writes.
TEST(VaskImport, PicturesAtBothSidesOfTheirSizeLimits) {
  TempDir dir;
  const std::string spr = dir.File("s.spr");
  WriteBytes(spr, MakeSprContainer(3, 2, {{}}));
  const std::vector<std::uint32_t> px = {0x102030, 0, 0x405060, 0x708090, 0xA0B0C0, 0};
  const Bytes bmp = testing::MakeBmp24(3, 2, px);
  Bytes rgb;
  for (std::uint32_t c : px) rgb.insert(rgb.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
  const Bytes idat =
      PngChunk("IDAT", Deflate({0, rgb[0], rgb[1],  rgb[2],  rgb[3],  rgb[4],  rgb[5],  rgb[6],  rgb[7],  rgb[8],
                                0, rgb[9], rgb[10], rgb[11], rgb[12], rgb[13], rgb[14], rgb[15], rgb[16], rgb[17]}));
  // A PNG of `size` bytes: private ancillary chunks (which a reader may
  // skip) of at most 4 MiB each fill what the picture does not.
  auto paddedPng = [&](std::size_t size) {
    std::vector<Bytes> chunks = {Ihdr(3, 2, 8, 2), idat};
    std::size_t used = 8 + chunks[0].size() + chunks[1].size() + 12;
    while (used < size) {
      const std::size_t data = std::min<std::size_t>(size - used - 12, 4u << 20);
      chunks.push_back(PngChunk("prVt", Bytes(data, 0x5A)));
      used += 12 + data;
    }
    chunks.push_back(PngChunk("IEND", {}));
    return Png(chunks);
  };
  auto paddedBmp = [&](std::size_t size) {
    Bytes b = bmp;
    b.resize(size, 0);
    return b;
  };
  WriteBytes(dir.File("plain.bmp"), bmp);
  ASSERT_EQ(testing::RunVaskIn(dir.path(), "import " + Quote(spr) + " --frame 1 " + Quote(dir.File("plain.bmp")) +
                                               " -o " + Quote(dir.File("want.spr")))
                .code,
            0);
  const Bytes want = ReadBytes(dir.File("want.spr"));
  struct Case {
    const char* name;
    std::size_t size;
    bool taken;
  };
  const Case cases[] = {
      {"a.bmp", 2097151, true}, {"b.bmp", 2097152, true},  {"c.bmp", 2097153, false}, {"d.png", 2097152, true},
      {"e.png", 2097153, true}, {"f.png", 16777215, true}, {"g.png", 16777216, true}, {"h.png", 16777217, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string picture = dir.File(c.name);
    const bool png = std::string(c.name).ends_with(".png");
    const Bytes file = png ? paddedPng(c.size) : paddedBmp(c.size);
    ASSERT_EQ(file.size(), c.size);
    WriteBytes(picture, file);
    const std::string out = dir.File(std::string(c.name) + ".spr");
    const auto r =
        testing::RunVaskIn(dir.path(), "import " + Quote(spr) + " --frame 1 " + Quote(picture) + " -o " + Quote(out));
    if (c.taken) {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(ReadBytes(out), want);
      continue;
    }
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(testing::FileExists(out));
    EXPECT_EQ(r.err, png ? "vask: " + picture +
                               ": the file is 16777217 bytes, more than the 16777216 a PNG of a canvas may have\n"
                         : "vask: " + picture + ": the file is 2097153 bytes, more than the 2097152 Vaskmend reads\n" +
                               testing::U8(ImportTooLargeText(testing::T(picture).c_str())) + "\n");
  }
}

// The per-frame report tells what was applied: when the container cannot be
// written nothing was, and nothing is reported.
TEST(VaskImport, AContainerThatCannotBeWrittenGetsNoReport) {
  TempDir dir;
  const std::string spr = dir.File("s.spr");
  const Bytes original = MakeSprContainer(2, 1, {{{0, 0, {0xF800, 0xF800}}}, {}});
  WriteBytes(spr, original);
  WriteBytes(dir.File("p.bmp"), testing::MakeBmp24(2, 1, {0xFFFFFF, 0x000000}));
  ASSERT_EQ(mkdir(dir.File("out.spr").c_str(), 0755), 0);
  const auto r =
      testing::RunVaskIn(dir.path(), "import " + Quote(spr) + " --frame 1 " + Quote(dir.File("p.bmp")) + " --frame 2 " +
                                         Quote(dir.File("p.bmp")) + " -o " + Quote(dir.File("out.spr")));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            WriteFailureText(dir.File("out.spr"), "a folder of that name is in the way", FileError::notRegularFile));
  EXPECT_EQ(ReadBytes(spr), original);
}

// Two red pixels replaced by a picture in which one red stays, a second red
// merges with it under RGB565, a near-black pixel packs to the key's value,
// and five pixels are the key.
TEST(VaskImport, ReportsChangedPixelsMergedColoursAndKeyCollisions) {
  TempDir dir;
  const std::string spr = dir.File("s.spr");
  WriteBytes(spr, MakeSprContainer(4, 2, {{{0, 0, {0xF800, 0xF800}}}}));
  WriteBytes(dir.File("p.bmp"), testing::MakeBmp24(4, 2, {0xFF0000, 0xFF0307, 0x000000, 0x000007, 0, 0, 0, 0}));
  const auto r = testing::RunVaskIn(dir.path(), "import " + Quote(spr) + " --frame 1 " + Quote(dir.File("p.bmp")) +
                                                    " -o " + Quote(dir.File("o.spr")));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "frame 1 from " + dir.File("p.bmp") +
                       ": 1 of 8 pixels changed, 5 transparent\n"
                       "  merged by RGB565: 2 colours into 1 values (FF0000 FF0307 -> F800)\n"
                       "  key collisions: 1 opaque pixels pack to the RGB565 value of 000000 (first at x 3, y 0)\n"
                       "wrote " +
                       dir.File("o.spr") + "\n");
}

// The change count as it was first written: both frames drawn onto full
// canvases by the renderer, both coverage masks, every canvas pixel compared.
std::int64_t ChangedOnFullCanvases(std::span<const std::uint8_t> oldFrame, std::span<const std::uint8_t> newFrame,
                                   const CanvasGeometry& g) {
  DrawMode plain;
  plain.kind = SpriteKind::spr;
  std::vector<std::uint8_t> before(static_cast<std::size_t>(g.imageBytes)), after(before.size());
  DrawFrame(before, g, oldFrame, plain);
  DrawFrame(after, g, newFrame, plain);
  std::vector<std::uint8_t> coveredBefore, coveredAfter;
  pictures::FrameCoverage(oldFrame, g, SpriteKind::spr, coveredBefore);
  pictures::FrameCoverage(newFrame, g, SpriteKind::spr, coveredAfter);
  std::int64_t changed = 0;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * g.width + x;
      const std::size_t at = static_cast<std::size_t>(g.height - 1 - y) * g.rowStride + 3 * static_cast<std::size_t>(x);
      if (coveredBefore[i] != coveredAfter[i] ||
          (coveredAfter[i] && !std::equal(before.begin() + at, before.begin() + at + 3, after.begin() + at)))
        ++changed;
    }
  return changed;
}

// Run-list words as frame bytes, the last `cut` bytes left off.
Bytes FrameOf(const std::vector<std::uint16_t>& words, std::size_t cut = 0) {
  Bytes b;
  for (std::uint16_t w : words) b.insert(b.end(), {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)});
  b.erase(b.end() - static_cast<std::ptrdiff_t>(std::min(cut, b.size())), b.end());
  return b;
}

std::int64_t ChangedFromRuns(const Bytes& oldFrame, const Bytes& newFrame, const CanvasGeometry& g) {
  return pictures::DiffImport(oldFrame, newFrame, g, pictures::ImportPicture{}, -1).changed;
}

// The count from the runs against the full canvases, on a 7 x 5 canvas
// (row padding 3) and frames that test the renderer's rules: later runs
// overwrite, runs are clipped at the right edge and dropped below or right
// of the canvas, a broken record stops its frame, rows may come in any order.
TEST(VaskImportDiff, CountsFromTheRunsWhatFullCanvasesShow) {
  constexpr std::uint16_t R = 0xF800, G = 0x07E0, B = 0x001F, K = 0x0000;
  struct Case {
    const char* name;
    std::vector<std::uint16_t> before;
    std::vector<std::uint16_t> after;
    std::size_t beforeCut = 0;
    std::size_t afterCut = 0;
    std::int64_t changed;
  };
  const std::vector<Case> cases = {
      {"identical", {0, 0, 3, R, G, B, 2, 4, 2, K, R}, {0, 0, 3, R, G, B, 2, 4, 2, K, R}, 0, 0, 0},
      {"empty before", {}, {0, 0, 3, R, G, B, 2, 4, 2, K, R}, 0, 0, 5},
      {"empty after", {1, 1, 2, R, R}, {}, 0, 0, 2},
      {"both empty", {}, {}, 0, 0, 0},
      {"black covers as any colour", {}, {3, 2, 1, K}, 0, 0, 1},
      {"colour differs", {0, 0, 3, R, G, B}, {0, 0, 3, R, R, B}, 0, 0, 1},
      {"later run overwrites", {0, 0, 3, R, R, R, 1, 0, 1, G}, {0, 0, 3, R, G, R}, 0, 0, 0},
      {"later run overwrites, after", {0, 0, 3, R, G, R}, {0, 0, 3, R, R, R, 1, 0, 1, G}, 0, 0, 0},
      {"earlier run left showing", {0, 0, 3, R, R, R, 1, 0, 1, G}, {1, 0, 1, G, 0, 0, 3, R, R, R}, 0, 0, 1},
      {"overwrite across other rows", {0, 3, 2, R, R, 0, 1, 1, B, 1, 3, 1, G}, {0, 3, 2, R, G, 0, 1, 1, B}, 0, 0, 0},
      {"rows in reverse order", {0, 4, 1, R, 0, 2, 1, G, 0, 0, 1, B}, {0, 0, 1, B, 0, 2, 1, G, 0, 4, 1, R}, 0, 0, 0},
      {"reverse order, one differs",
       {0, 4, 1, R, 0, 2, 1, G, 0, 0, 1, B},
       {0, 0, 1, B, 0, 2, 1, R, 0, 4, 1, R},
       0,
       0,
       1},
      {"clipped at the right edge", {5, 1, 4, R, G, B, B}, {5, 1, 2, R, G}, 0, 0, 0},
      {"differs only past the edge", {5, 1, 4, R, G, B, B}, {5, 1, 4, R, G, R, R}, 0, 0, 0},
      {"starts right of the canvas", {7, 1, 2, R, G}, {}, 0, 0, 0},
      {"below the canvas", {0, 5, 3, R, G, B, 0, 900, 1, R}, {}, 0, 0, 0},
      {"last row", {0, 4, 3, R, G, B}, {}, 0, 0, 3},
      {"empty record", {2, 2, 0, 3, 2, 1, R}, {3, 2, 1, R}, 0, 0, 0},
      {"record runs past the end", {0, 0, 2, R, G, 0, 1, 5, R, G, B, B, B}, {0, 0, 2, R, G}, 4, 0, 0},
      {"broken record drops the rest", {0, 0, 2, R, G, 0, 1, 2, R, G}, {0, 0, 2, R, G, 0, 1, 2, R, G}, 0, 4, 2},
      {"header cut short", {0, 0, 2, R, G, 0, 1, 2}, {0, 0, 2, R, G}, 1, 0, 0},
      {"odd trailing byte", {0, 0, 2, R, G}, {0, 0, 2, R, G, 0}, 0, 1, 0},
      {"whole canvas against nothing",
       {0, 0, 7, R, R, R, R, R, R, R, 0, 1, 7, G, G, G, G, G, G, G, 0, 2, 7, B, B,
        B, B, B, B, B, 0, 3, 7, R, R, R, R, R, R, R, 0, 4, 7, K, K, K, K, K, K, K},
       {},
       0,
       0,
       35},
  };
  const CanvasGeometry g = MakeCanvasGeometry(7, 5);
  for (const Case& c : cases) {
    const Bytes before = FrameOf(c.before, c.beforeCut), after = FrameOf(c.after, c.afterCut);
    EXPECT_EQ(ChangedOnFullCanvases(before, after, g), c.changed) << c.name;
    EXPECT_EQ(ChangedFromRuns(before, after, g), c.changed) << c.name;
  }
}

// Random frame pairs on canvases of every row padding: runs anywhere, a
// few past the canvas, overlapping and out of row order, some frames cut
// inside a record. The two counts must agree on every one.
TEST(VaskImportDiff, CountsFromTheRunsAgreeWithFullCanvasesOnRandomFrames) {
  std::mt19937 rng(1515);
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::uint16_t palette[] = {0xF800, 0x07E0, 0x001F, 0x0000, 0xFFFF};
  const auto frame = [&](int w, int h) {
    std::vector<std::uint16_t> words;
    for (int runs = pick(12); runs > 0; --runs) {
      const int n = pick(w + 3);
      words.insert(words.end(), {static_cast<std::uint16_t>(pick(w + 2)), static_cast<std::uint16_t>(pick(h + 2)),
                                 static_cast<std::uint16_t>(n)});
      for (int k = 0; k < n; ++k) words.push_back(palette[pick(5)]);
    }
    return FrameOf(words, pick(4) == 0 ? static_cast<std::size_t>(pick(7)) : 0);
  };
  for (int w = 1; w <= 8; ++w)
    for (int round = 0; round < 60; ++round) {
      const int h = 1 + pick(6);
      const CanvasGeometry g = MakeCanvasGeometry(w, h);
      const Bytes before = frame(w, h);
      const Bytes after = pick(5) == 0 ? before : frame(w, h);
      ASSERT_EQ(ChangedFromRuns(before, after, g), ChangedOnFullCanvases(before, after, g))
          << w << " x " << h << ", round " << round;
    }
}

// A PNG's left-out pixels take the least colour no opaque pixel has, in
// the whole 24-bit range: the colours the opaque pixels fill up from 0, the
// colour of a left-out pixel that no opaque one shares, and none at all.
TEST(VaskImportDiff, TheKeyIsTheLeastColourNoOpaquePixelHas) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> colour;
    std::vector<std::uint8_t> opaque;
    std::uint32_t key;
  };
  const Case cases[] = {
      {"0 to 5 all taken", {3, 1, 0, 5, 2, 4}, {1, 1, 1, 1, 1, 1}, 6},
      {"repeats and high colours", {1, 0, 1, 2, 0xFFFFFF, 3}, {1, 1, 1, 1, 1, 1}, 4},
      {"a left-out pixel's colour is free", {0, 1, 2, 3, 4, 5}, {1, 1, 0, 1, 1, 1}, 2},
      {"0 free", {0xFFFFFF, 7, 0x123456, 1, 2, 3}, {1, 1, 1, 1, 1, 1}, 0},
      {"nothing opaque", {0, 1, 2, 3, 4, 5}, {0, 0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    pictures::ImportPicture picture{3, 2, c.colour, c.opaque};
    std::uint32_t key = 0xABCDEF;
    const auto rows = pictures::KeyedBmpRows(picture, key);
    EXPECT_EQ(key, c.key) << c.name;
    // Rows bottom up, 12 bytes each; pixel i of the top row is at 12 + 3i.
    for (int i = 0; i < 6; ++i) {
      const std::size_t at = (i < 3 ? 12 : 0) + 3 * static_cast<std::size_t>(i % 3);
      const std::uint32_t got = rows[at] | (rows[at + 1] << 8) | (rows[at + 2] << 16);
      EXPECT_EQ(got, c.opaque[i] ? c.colour[i] : c.key) << c.name << " pixel " << i;
    }
  }
}

// The colour report as it was first written: every opaque pixel's (RGB565
// value, colour) pair sorted, equal pairs dropped, runs of one value counted.
pictures::ImportDiff ColoursBySorting(const pictures::ImportPicture& picture, std::int32_t key) {
  pictures::ImportDiff d;
  std::vector<std::uint64_t> pairs;
  const bool keyed = key >= 0 && key <= 0xFFFFFF;
  for (std::size_t i = 0; i < picture.colour.size(); ++i) {
    if (!picture.opaque[i]) {
      ++d.transparent;
      continue;
    }
    const std::uint32_t c = picture.colour[i];
    const std::uint16_t packed = PackRgb565(c);
    pairs.push_back((static_cast<std::uint64_t>(packed) << 24) | c);
    if (keyed && packed == PackRgb565(static_cast<std::uint32_t>(key))) {
      if (d.collisions++ == 0) {
        d.firstCollisionX = static_cast<int>(i % static_cast<std::size_t>(picture.width));
        d.firstCollisionY = static_cast<int>(i / static_cast<std::size_t>(picture.width));
      }
    }
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  for (std::size_t i = 0, j = 0; i < pairs.size(); i = j) {
    for (j = i + 1; j < pairs.size() && (pairs[j] >> 24) == (pairs[i] >> 24);) ++j;
    if (j - i < 2) continue;
    d.mergedColours += static_cast<int>(j - i);
    ++d.mergedValues;
    if (d.examples.size() == 3) continue;
    pictures::MergedGroup g;
    g.packed = static_cast<std::uint16_t>(pairs[i] >> 24);
    g.total = static_cast<int>(j - i);
    for (std::size_t k = i; k < j && g.colours.size() < 4; ++k) g.colours.push_back(pairs[k] & 0xFFFFFF);
    d.examples.push_back(g);
  }
  return d;
}

void ExpectSameColours(const pictures::ImportDiff& got, const pictures::ImportDiff& want, const std::string& what) {
  EXPECT_EQ(got.transparent, want.transparent) << what;
  EXPECT_EQ(got.mergedColours, want.mergedColours) << what;
  EXPECT_EQ(got.mergedValues, want.mergedValues) << what;
  ASSERT_EQ(got.examples.size(), want.examples.size()) << what;
  for (std::size_t i = 0; i < got.examples.size(); ++i) {
    EXPECT_EQ(got.examples[i].packed, want.examples[i].packed) << what;
    EXPECT_EQ(got.examples[i].total, want.examples[i].total) << what;
    EXPECT_EQ(got.examples[i].colours, want.examples[i].colours) << what;
  }
  EXPECT_EQ(got.collisions, want.collisions) << what;
  EXPECT_EQ(got.firstCollisionX, want.firstCollisionX) << what;
  EXPECT_EQ(got.firstCollisionY, want.firstCollisionY) << what;
}

// One differ serves picture after picture (its tables must come back clear)
// and reads only the pixels of the encoder's runs, straight from the BMP's
// rows, yet reports what the sorted pairs of every pixel of the decoded
// picture give: 24-bit noise with many merges, palettes of 8 and 4
// bits, a key that collides or none, and rows cut off by the file's end.
TEST(VaskImportDiff, ReadsEachBmpsColoursAsTheSortedPairsOfItsPicture) {
  std::mt19937 random(5);
  auto noise = [&](std::size_t n, std::uint32_t mask) {
    std::vector<std::uint32_t> v(n);
    for (auto& c : v) c = static_cast<std::uint32_t>(random()) & mask;
    return v;
  };
  std::vector<std::uint32_t> palette = noise(256, 0x0F0F0F);
  palette[3] = 0x000000;
  palette[4] = 0x000007;  // packs as the black key does
  std::vector<std::uint32_t> smallPalette(palette.begin(), palette.begin() + 16);
  auto indices = [&](std::size_t n, std::uint32_t top) {
    std::vector<std::uint32_t> v(n);
    for (auto& i : v) i = static_cast<std::uint32_t>(random()) % top;
    return v;
  };
  struct Case {
    const char* name;
    BmpLayout layout;
    std::int32_t key;
    std::size_t cut = 0;  // bytes left off the file's end
  };
  const std::vector<Case> cases = {
      {"24-bit noise, black key", Picture(37, 23, 24, noise(37 * 23, 0x1F0F1F)), 0},
      {"24-bit noise, no key", Picture(37, 23, 24, noise(37 * 23, 0x1F0F1F)), -1},
      {"24-bit, a key no pixel has", Picture(16, 9, 24, noise(16 * 9, 0xFFFFFF)), 0x123456},
      {"24-bit, rows cut off", Picture(13, 11, 24, noise(13 * 11, 0x0F0F0F)), 0, 3 * 40 + 1},
      {"8-bit", Picture(21, 7, 8, indices(21 * 7, 256), palette), 0},
      {"8-bit, no key", Picture(21, 7, 8, indices(21 * 7, 256), palette), -1},
      {"4-bit, odd width", Picture(9, 5, 4, indices(9 * 5, 16), smallPalette), 0},
      {"4-bit, rows cut off", Picture(9, 5, 4, indices(9 * 5, 16), smallPalette), 0, 9},
      {"all transparent", Picture(6, 2, 24, std::vector<std::uint32_t>(12, 0)), 0},
      {"one colour", Picture(6, 2, 24, std::vector<std::uint32_t>(12, 0x808080)), 0},
  };
  pictures::ImportDiffer differ;
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      const Bytes file = MakeBmp(c.layout);
      const BitmapCheck check = CheckBitmap(file, c.layout.width, c.layout.height);
      ASSERT_EQ(check.fault, BitmapFault::none) << c.name;
      BmpPalette table{};
      CopyBitmapPalette(file, check, table);
      const std::span<const std::uint8_t> bytes = std::span(file).first(file.size() - c.cut);
      const CanvasGeometry g = MakeCanvasGeometry(c.layout.width, c.layout.height);
      // The report is read from the runs the encoder makes of the picture.
      Bytes runs(std::size_t{1} << 16);
      const EncodeResult encoded = EncodeRuns(bytes.subspan(std::min<std::size_t>(check.pixelOffset, bytes.size())),
                                              c.layout.width, c.layout.height, c.layout.bits, table, c.key, runs);
      runs.resize(encoded.end);
      const pictures::ImportDiff got = differ.Diff({}, runs, g, bytes, check, table, c.key);
      const pictures::ImportPicture picture = pictures::PictureFromBmp(bytes, check, table, c.key);
      ExpectSameColours(got, ColoursBySorting(picture, c.key), c.name);
      ExpectSameColours(differ.Diff({}, runs, g, picture, c.key), ColoursBySorting(picture, c.key), c.name);
      EXPECT_EQ(got.pixels, static_cast<std::int64_t>(c.layout.width) * c.layout.height) << c.name;
    }
  }
}

}  // namespace
}  // namespace vask
