// vask export, driven as a process: the viewer's F1 bytes, PNG pixels and
// alpha, eft layers and their alpha rule, names and exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/export.h"
#include "core/open.h"
#include "viewer/open.h"
#include "core/render.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"
#include "tests/tools/vask_process.h"
#include "tools/vask/naming.h"
#include "pictures/composite.h"
#include "pictures/png.h"

namespace vask {
namespace {

// What Vaskview's F1 saves for one frame: rendered with phase 0, then the canvas.
Bytes ViewerF1(const std::string& path, SpriteKind kind, int frame, int scheme, bool mask, bool opaque) {
  ViewerState s;
  s.Create();
  s.view.colouringIndex = scheme;
  s.view.maskOn = mask ? 1 : 0;
  // The tool's --opaque is the reverse of the viewer's translucent flag, so the caller's argument
  // is inverted here.
  s.view.translucentOn = opaque ? 0 : 1;
  testing::ScriptedUi ui;
  if (LoadViewerContainer(s, ui, testing::T(path).c_str(), kind).failure != OpenFailure::none) {
    // ASSERT macros need a void function, so a failed load is recorded as a failure and empty
    // bytes go back; the caller's comparison then runs against those.
    ADD_FAILURE() << "cannot load " << path;
    return {};
  }
  // The index counts from 0 while the tool numbers frames from 1, so frame 2 of an export is
  // compared with index 1 here.
  s.view.currentFrame = frame;
  RenderFrame(s, ui, 0);
  const auto file = CanvasFileBytes(s.pane);
  return Bytes(file.begin(), file.end());
}

// Decodes a written picture and records a fault together with the path. The check does not stop
// the test, so after a bad decode p comes back as the decoder left it, and a caller that loops
// over pixels should assert the size first.
pictures::PngPicture ReadPng(const std::string& path) {
  pictures::PngPicture p;
  EXPECT_EQ(pictures::PngFaultText(pictures::DecodePng(ReadBytes(path), 800, 600, p)), "") << path;
  return p;
}

// Top-down RGB of pixel (x, y) of a 24-bit bottom-up BMP.
std::uint32_t BmpPixel(const Bytes& bmp, int width, int height, int x, int y) {
  // Skips the 54 bytes of BMP headers and counts rows from the bottom. At 6 × 3 the 18 bytes of a
  // row pad to a stride of 20, so pixel (1, 0) lies at 54 + 2 * 20 + 3 = 97.
  const std::size_t at = 54 + static_cast<std::size_t>(height - 1 - y) * RowStride(width) + 3 * x;
  // The file stores blue, green, red; the result is 0xRRGGBB, so that it compares directly with
  // Rgb.
  return (static_cast<std::uint32_t>(bmp[at + 2]) << 16) | (bmp[at + 1] << 8) | bmp[at];
}

// Gives 0xRRGGBB from the decoded rows, which run top-down with four bytes per pixel: at width 6,
// pixel (2, 1) starts at 4 * (6 + 2) = 32. Nothing checks x and y against the size.
std::uint32_t Rgb(const pictures::PngPicture& p, int x, int y) {
  const std::uint8_t* px = p.rgba.data() + 4 * (static_cast<std::size_t>(y) * p.width + x);
  return (static_cast<std::uint32_t>(px[0]) << 16) | (px[1] << 8) | px[2];
}
// Reads the fourth byte of the same four that Rgb takes its colour from.
int Alpha(const pictures::PngPicture& p, int x, int y) {
  return p.rgba[4 * (static_cast<std::size_t>(y) * p.width + x) + 3];
}

// Runs the process once per case and compares its files byte for byte with what ViewerF1 builds in
// this process from the same container, so headers and row padding count as well as pixels.
TEST(VaskExport, BmpFilesAreTheViewersF1BytesForEveryFrameAndSwitch) {
  TempDir dir;
  // Greys (0x0841, 0xFFFF) so that a scheme shows; width 7 has row padding.
  const std::string gra = dir.File("abc.gra");
  WriteBytes(gra,
             MakeSprContainer(7, 5, {{{0, 0, {0x0841, 0xFFFF}}, {2, 3, {0x1234}}}, {{1, 1, {0xF800, 0x8410}}}, {}}));
  const std::string eft = dir.File("fx.eft");
  // Frame 1 fills layers 0, 2 and 7 and leaves the ones between empty; frame 2 has one pixel in
  // its first layer. The frame counts here and in the gra above are repeated by hand in the loop
  // below.
  WriteBytes(eft, MakeEftContainer(
                      5, 3,
                      {{{{0, 0, {0xFFFF, 0x07E0}}}, {}, {{1, 0, {0xF800}}}, {}, {}, {}, {}, {{0, 2, {0x001F, 0x1234}}}},
                       {{{{2, 1, {0x8410}}}}}}));
  // args steers the process, while scheme, mask and opaque steer ViewerF1. The two halves of a row
  // must say the same thing, or the comparison is between different pictures.
  struct Case {
    std::string file;
    SpriteKind kind;
    std::string args;
    int scheme;
    bool mask, opaque;
  } cases[] = {
      {gra, SpriteKind::gra, "", 0, false, false},        {gra, SpriteKind::gra, "--scheme 2", 2, false, false},
      {gra, SpriteKind::gra, "--mask", 0, true, false},   {eft, SpriteKind::eft, "", 0, false, false},
      {eft, SpriteKind::eft, "--opaque", 0, false, true}, {eft, SpriteKind::eft, "--mask", 0, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A folder of its own for each case keeps the files of an earlier case from passing for this
    // one's.
    const std::string out = dir.File("case" + std::to_string(n++));
    const auto r = testing::RunVaskIn(dir.path(), "export " + Quote(c.file) + " " + c.args + " -o " + Quote(out));
    ASSERT_EQ(r.code, 0) << c.args << r.err;
    const int frames = c.kind == SpriteKind::eft ? 2 : 3;
    const std::string stem = c.kind == SpriteKind::eft ? "fx" : "abc";
    std::string listed;
    for (int f = 0; f < frames; ++f) {
      // The fixed "_0" matches the two-digit default name only up to frame 9, so a longer
      // container would need real padding here.
      const std::string file = out + "/" + stem + "_0" + std::to_string(f + 1) + ".bmp";
      listed += file + "\n";
      EXPECT_EQ(ReadBytes(file), ViewerF1(c.file, c.kind, f, c.scheme, c.mask, c.opaque))
          << c.args << " frame " << f + 1;
    }
    // Equality of the whole output also pins the order and rules out extra lines.
    EXPECT_EQ(r.out, listed) << "a pipe gets the written files, one per line";
  }

  // Without -o the files go beside the container under the viewer's default
  // name; --frames limits the range.
  const auto r = testing::RunVaskIn(dir.path(), "export " + Quote(gra) + " --frames 2-3");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, dir.File("abc_02.bmp") + "\n" + dir.File("abc_03.bmp") + "\n");
  EXPECT_FALSE(testing::FileExists(dir.File("abc_01.bmp")));
  // Frame 3 is the one without records, so an empty frame still has to give a full picture of
  // background.
  EXPECT_EQ(ReadBytes(dir.File("abc_03.bmp")), ViewerF1(gra, SpriteKind::gra, 2, 0, false, false));

  // A range of one frame is that frame alone.
  const auto one =
      testing::RunVaskIn(dir.path(), "export " + Quote(gra) + " --frames 2-2 -o " + Quote(dir.File("one")));
  ASSERT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(one.out, dir.File("one/abc_02.bmp") + "\n");
  EXPECT_EQ(ReadBytes(dir.File("one/abc_02.bmp")), ViewerF1(gra, SpriteKind::gra, 1, 0, false, false));
  EXPECT_FALSE(testing::FileExists(dir.File("one/abc_01.bmp")));
  EXPECT_FALSE(testing::FileExists(dir.File("one/abc_03.bmp")));
}

TEST(VaskExport, PngKeepsTheRenderedPixelsAndAlphaMarksWhatRunsCover) {
  TempDir dir;
  // 6 × 3: a black opaque pixel, overlapping runs, a run clipped at the right
  // edge, a run below the canvas, and a record of count 0.
  const testing::Frame frame{{0, 0, {0x0000, 0xF800}}, {1, 0, {0x07E0}}, {4, 1, {0x001F, 0xFFFF, 0x1234, 0x4321}},
                             {0, 5, {0xFFFF}},         {3, 2, {}},       {2, 2, {0x8410}}};
  const std::string spr = dir.File("a.spr");
  WriteBytes(spr, MakeSprContainer(6, 3, {frame}));
  // Indexed [y][x]. The run of four pixels at column 4 of row 1 covers columns 4 and 5, and its
  // last two pixels are dropped, not carried into row 2. The black pixel at (0, 0) counts as
  // covered, so alpha cannot be derived from colour.
  const bool covered[3][6] = {{1, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 1}, {0, 0, 1, 0, 0, 0}};
  // One reference serves both passes, since --alpha must not change any colour.
  const Bytes bmp = ViewerF1(spr, SpriteKind::spr, 0, 0, false, false);
  // The empty string is the pass without the switch; *alpha tells the two apart below.
  for (const char* alpha : {"", "--alpha"}) {
    const std::string out = dir.File(*alpha ? "alpha" : "plain");
    const auto r =
        testing::RunVaskIn(dir.path(), "export " + Quote(spr) + " --format png " + alpha + " -o " + Quote(out));
    ASSERT_EQ(r.code, 0) << r.err;
    const pictures::PngPicture p = ReadPng(out + "/a_01.png");
    // The size has to be right before the loops, because Rgb and Alpha index the pixels without a
    // check.
    ASSERT_EQ(p.width, 6);
    ASSERT_EQ(p.height, 3);
    EXPECT_EQ(p.hasAlpha, *alpha != 0);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 6; ++x) {
        // Colours are compared under alpha 0 too: a transparent pixel keeps the background colour
        // the viewer shows there.
        EXPECT_EQ(Rgb(p, x, y), BmpPixel(bmp, 6, 3, x, y)) << alpha << " " << x << "," << y;
        if (*alpha) {
          EXPECT_EQ(Alpha(p, x, y), covered[y][x] ? 255 : 0) << x << "," << y;
        }
      }
    }
  }
}

// The rule for eft with --alpha, by the numbers. A white layer-7 pixel has
// premultiplied colour (198, 199, 198) and alpha 199: stored (254, 255, 254).
// Layer 0 green under layer 7 red: premultiplied (198, 0, 0), alpha 199.
TEST(VaskExport, EftAlphaCompositesTheLayersOverTransparency) {
  TempDir dir;
  const std::string eft = dir.File("fx.eft");
  // Pixel 0 is left bare, pixel 1 has white in layer 7 alone, and pixel 2 has red in layer 7 above
  // green in layer 0.
  WriteBytes(eft, MakeEftContainer(3, 1, {{{{2, 0, {0x07E0}}}, {}, {}, {}, {}, {}, {}, {{1, 0, {0xFFFF, 0xF800}}}}}));
  const auto r =
      testing::RunVaskIn(dir.path(), "export " + Quote(eft) + " --format png --alpha -o " + Quote(dir.path()));
  ASSERT_EQ(r.code, 0) << r.err;
  const pictures::PngPicture p = ReadPng(dir.File("fx_01.png"));
  EXPECT_EQ(Alpha(p, 0, 0), 0) << "a pixel no layer covers is transparent";
  EXPECT_EQ(Rgb(p, 0, 0), 0x202020u) << "under alpha 0 the colour is the viewer's background";
  EXPECT_EQ(Alpha(p, 1, 0), 199);
  // PNG colour is not premultiplied, so it is divided by alpha again: 198 * 255 / 199 = 253.7,
  // stored as 254, while green's 199 gives back 255.
  EXPECT_EQ(Rgb(p, 1, 0), 0xFEFFFEu);
  // A second layer beneath does not raise alpha above the 199 of layer 7 alone.
  EXPECT_EQ(Alpha(p, 2, 0), 199);
  EXPECT_EQ(Rgb(p, 2, 0), 0xFE0000u);

  // --opaque follows the plain rule: covered 255.
  const auto o = testing::RunVaskIn(
      dir.path(), "export " + Quote(eft) + " --format png --alpha --opaque --name o -o " + Quote(dir.path()));
  ASSERT_EQ(o.code, 0) << o.err;
  const pictures::PngPicture q = ReadPng(dir.File("o.png"));
  EXPECT_EQ(Alpha(q, 0, 0), 0);
  EXPECT_EQ(Alpha(q, 1, 0), 255);
  // Without translucency the red keeps its full 255, where the composited picture above stores
  // 254.
  EXPECT_EQ(Rgb(q, 2, 0), 0xFF0000u);
}

// Laid over the viewer's dark background, the composited picture is the
// viewer's own translucent picture to within a few levels per channel, with
// all eight layers stacked on one pixel.
TEST(VaskExport, EftAlphaOverTheBackgroundGivesBackTheViewersPicture) {
  std::vector<testing::Frame> layers(8);
  const std::uint16_t colours[] = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x8410, 0x1234, 0xABCD, 0x4321};
  for (int i = 0; i < 8; ++i) {
    // Layer i covers columns i..15: the last column carries all eight layers.
    std::vector<std::uint16_t> px(static_cast<std::size_t>(16 - i), colours[i]);
    // Row 1 stacks all eight layers on column 0 in another colour order: layer 0 takes colours[3]
    // and layer 7 takes colours[2]. Column 16 stays bare, as the picture is 17 wide.
    layers[i] = {{static_cast<std::uint16_t>(i), 0, px}, {0, 1, {colours[(i + 3) % 8]}}};
  }
  const Bytes file = MakeEftContainer(17, 2, {layers});
  // The drawing functions take a frame's data without what the container puts ahead of it, hence
  // the 12 bytes skipped. The span owns nothing, so file has to outlive it.
  const std::span<const std::uint8_t> frame(file.data() + 12, file.size() - 12);
  const CanvasGeometry g = MakeCanvasGeometry(17, 2);
  Bytes canvas(static_cast<std::size_t>(g.imageBytes));
  DrawMode mode;
  mode.kind = SpriteKind::eft;
  // Drawing comes before compositing because CompositeEft is handed the finished canvas as well as
  // the frame.
  DrawFrame(canvas, g, frame, mode);
  std::vector<std::uint8_t> rgba;
  pictures::CompositeEft(frame, g, canvas, rgba);
  int worst = 0;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 17; ++x) {
      const std::uint8_t* px = rgba.data() + 4 * (static_cast<std::size_t>(y) * 17 + x);
      // The canvas is bottom-up like a BMP but has no file header, so row y of two starts at (1 -
      // y) strides. Its bytes run blue, green, red, which is why channel c is compared with
      // viewer[2 - c] below.
      const std::uint8_t* viewer = canvas.data() + static_cast<std::size_t>(1 - y) * g.rowStride + 3 * x;
      const bool coveredHere = (y == 0 && x < 16) || (y == 1 && x == 0);
      EXPECT_EQ(px[3] != 0, coveredHere) << x << "," << y;
      for (int c = 0; c < 3; ++c) {
        // The usual over rule for colour that is not premultiplied, with the background at 32
        // (0x20) per channel. Colour 254 at alpha 199 gives (254 * 199 + 32 * 56) / 255, about
        // 205.
        const double over = (px[c] * px[3] + 32.0 * (255 - px[3])) / 255.0;
        worst = std::max(worst, static_cast<int>(std::lround(std::abs(over - viewer[2 - c]))));
      }
    }
  }
  // Colour and alpha are rounded to eight bits before they are laid over the background again, so
  // an exact match cannot be asked for.
  EXPECT_LE(worst, 2);
}

// Takes the viewer's picture of a container holding just one layer as the model for that layer's
// file. Layers 1 and 3 to 6 are empty and must still give a file.
TEST(VaskExport, LayersComeOutOneByOneAsTheViewerDrawsEachAlone) {
  TempDir dir;
  const std::vector<testing::Frame> layers = {
      {{0, 0, {0xFFFF, 0xF800}}}, {}, {{1, 0, {0x07E0}}, {0, 1, {0x1234}}}, {}, {}, {}, {}, {{1, 1, {0x001F}}}};
  const std::string eft = dir.File("fx.eft");
  // The second frame is there for --frames 1 to leave out; the last check looks for its first
  // layer.
  WriteBytes(eft, MakeEftContainer(3, 2, {layers, {{{{2, 1, {0x8410}}}}}}));
  const auto r =
      testing::RunVaskIn(dir.path(), "export " + Quote(eft) + " --layers --frames 1 -o " + Quote(dir.File("l")));
  ASSERT_EQ(r.code, 0) << r.err;
  for (int i = 0; i < 8; ++i) {
    std::vector<testing::Frame> alone(8);
    // The layer keeps its own index in the model, so the viewer draws it as the same layer. Layers
    // count from 0 in the file names, frames from 1.
    alone[i] = layers[i];
    const std::string model = dir.File("alone" + std::to_string(i) + ".eft");
    WriteBytes(model, MakeEftContainer(3, 2, {alone}));
    EXPECT_EQ(ReadBytes(dir.File("l/fx_01_layer" + std::to_string(i) + ".bmp")),
              ViewerF1(model, SpriteKind::eft, 0, 0, false, false))
        << "layer " << i;
  }
  EXPECT_FALSE(testing::FileExists(dir.File("l/fx_02_layer0.bmp")));
}

// Pictures are written in frame order and the first one that cannot be
// written ends the export: nothing after it reaches the disk, however many
// workers encode ahead, and the message says which file and why.
TEST(VaskExport, StopsAtTheFirstPictureThatCannotBeWritten) {
  TempDir dir;
  const std::string gra = dir.File("abc.gra");
  // Forty frames leave plenty after the blocked seventh for workers to have encoded already.
  // Column and colour vary with i, so the pictures differ.
  std::vector<testing::Frame> frames;
  for (int i = 0; i < 40; ++i)
    frames.push_back({{static_cast<std::uint16_t>(i % 8), 1, {static_cast<std::uint16_t>(i * 997)}}});
  WriteBytes(gra, MakeSprContainer(8, 3, frames));
  for (const char* format : {"bmp", "png"}) {
    const std::string out = dir.File(std::string("out_") + format);
    const std::string blocked = out + "/abc_07." + format;
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    // A folder under the name of picture 7 makes that one write fail and leaves its neighbours
    // free.
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    const auto r = testing::RunVaskIn(dir.path(), "export " + Quote(gra) + " --format " + format + " -o " + Quote(out));
    EXPECT_EQ(r.code, 1) << format;
    EXPECT_EQ(r.err, WriteFailureText(blocked, "a folder of that name is in the way", FileError::notRegularFile))
        << format;
    std::string listed;
    for (int f = 1; f <= 40; ++f) {
      char name[32];
      std::snprintf(name, sizeof name, "/abc_%02d.%s", f, format);
      if (f < 7) listed += out + name + "\n";
      // Name 7 is taken by the folder made above, so its presence would say nothing about the
      // export.
      if (f != 7) {
        EXPECT_EQ(testing::FileExists(out + name), f < 7) << format << " frame " << f;
      }
    }
    EXPECT_EQ(r.out, listed) << "only the pictures written are listed";
  }
}

TEST(VaskExportNames, TokensExpandAndTheExtensionIsAddedOnce) {
  struct Case {
    std::string pattern;
    int frame, layer;
    std::string ext, want;
  } cases[] = {
      {cli::kDefaultNamePattern, 5, -1, ".bmp", "abc_05.bmp"},
      {cli::kDefaultNamePattern, 124, -1, ".bmp", "abc_124.bmp"},
      {"{name}-{frame}", 7, -1, ".png", "abc-7.png"},
      {"f{frame:03}", 12, -1, ".png", "f012.png"},
      {"{frame:01}_{layer}", 3, 6, ".png", "3_6.png"},
      {"{name}/{frame:02}.PNG", 1, -1, ".png", "abc/01.PNG"},
      {cli::kDefaultLayerNamePattern, 2, 0, ".bmp", "abc_02_layer0.bmp"},
      {"x.bmp", 1, -1, ".png", "x.bmp.png"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto p = cli::ParseNamePattern(c.pattern, error);
    ASSERT_TRUE(p) << c.pattern << ": " << error;
    EXPECT_EQ(cli::ExpandName(*p, "abc", c.frame, c.layer, c.ext), c.want) << c.pattern;
  }
  // Refused are a width without its leading zero, a width of zero, an unknown or empty token, a
  // brace without its partner and an empty pattern.
  for (const char* bad : {"{frame:3}", "{frame:00}", "{bogus}", "{name", "name}", "{}", ""}) {
    std::string error;
    EXPECT_FALSE(cli::ParseNamePattern(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  // Only the last extension goes, and a dot in the folder's name does not count as one.
  EXPECT_EQ(cli::StemOf("dir.d/abc.def.gra"), "abc.def");
  EXPECT_EQ(cli::StemOf("dir.d/noext"), "noext");
}

TEST(VaskExport, ExitCodesAndMessages) {
  TempDir dir;
  const std::string gra = dir.File("abc.gra");
  WriteBytes(gra, MakeSprContainer(2, 2, {{{0, 0, {1}}}, {{1, 1, {2}}}}));
  // Command lines that must end with code 2 and the usage text. The container has two frames, so
  // 2-3 runs past its end and the fixed name "same" would be written twice. An option that lacks
  // its value must not swallow the next option in its place.
  struct Usage {
    std::string args;
  } usages[] = {
      {"export"},
      {"export " + Quote(gra) + " --alpha"},
      {"export " + Quote(gra) + " --layers"},
      {"export " + Quote(gra) + " --frames 2-3"},
      {"export " + Quote(gra) + " --frames 2-1"},
      {"export " + Quote(gra) + " --format gif"},
      {"export " + Quote(gra) + " --name {frame:x}"},
      {"export " + Quote(gra) + " --name same -o " + Quote(dir.File("same"))},
      {"export " + Quote(gra) + " --bogus"},
      {"export " + Quote(gra) + " --name {frame}-{layer}"},
      {"export " + Quote(gra) + " -o"},
      {"export " + Quote(gra) + " -o --alpha"},
      {"export " + Quote(gra) + " --frames --layers"},
  };
  for (const Usage& u : usages) {
    const auto r = testing::RunVaskIn(dir.path(), u.args);
    EXPECT_EQ(r.code, 2) << u.args;
    EXPECT_NE(r.err.find("usage: vask export"), std::string::npos) << u.args;
  }
  EXPECT_FALSE(testing::FileExists(dir.File("same"))) << "a name clash is found before anything is written";
  // Names that wrongly accepted lines would leave behind: the default first picture,
  // {frame}-{layer} expanded with a layer of -1, and a folder made from taking --alpha as the
  // value of -o.
  for (const char* stray : {"abc_01.bmp", "1--1.bmp", "--alpha"})
    EXPECT_FALSE(testing::FileExists(dir.File(stray))) << stray;

  // The command line is well formed here, so the code is 1, not the 2 of a usage error. The
  // message gives the tool's own cause first and the viewer's refusal text on the line after it.
  const auto missing = testing::RunVaskIn(dir.path(), "export " + Quote(dir.File("none.gra")));
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err,
            "vask: " + dir.File("none.gra") + ": no such file\n" +
                testing::U8(ViewerRefusalText(OpenFailure::cannotOpen, testing::T(dir.File("none.gra")).c_str())) +
                "\n");

  // Known contents let the last check tell an untouched file from one that was emptied or replaced
  // before the failure.
  WriteBytes(dir.File("abc_01.bmp"), {'o', 'l', 'd'});
  chmod(dir.File("abc_01.bmp").c_str(), 0444);
  const auto ro = testing::RunVaskIn(dir.path(), "export " + Quote(gra));
  EXPECT_EQ(ro.code, 1);
  EXPECT_EQ(ro.err, WriteFailureText(dir.File("abc_01.bmp"), "the file is read-only", FileError::accessDenied));
  EXPECT_EQ(ReadBytes(dir.File("abc_01.bmp")), (Bytes{'o', 'l', 'd'}));

  EXPECT_EQ(testing::RunVaskIn(dir.path(), "export --help").code, 0);
  EXPECT_NE(testing::RunVaskIn(dir.path(), "--version").out.find("vask "), std::string::npos);
}

}  // namespace
}  // namespace vask
