// vask export --animate: GIF and WebP decoded with the libraries that wrote
// them, frame by frame against the PNG export of the same frames.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <webp/demux.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/gif_decode.h"
#include "tests/tools/vask_process.h"
#include "pictures/animation.h"
#include "pictures/gif_palette.h"
#include "pictures/png.h"

namespace vask {
namespace {

// ---- decoding ---------------------------------------------------------------

using Animation = testing::DecodedAnimation;
using testing::DecodeGif;

// The result's delays hold each frame's end time in milliseconds from the start, as libwebp
// reports it, and not a length per frame as DecodeGif's do. A file that cannot be opened gives no
// frames, which stops the callers at their frame count assertion.
Animation DecodeWebp(const Bytes& file) {
  Animation a;
  WebPAnimDecoderOptions options;
  EXPECT_TRUE(WebPAnimDecoderOptionsInit(&options));
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  // WebPData only points at the file's bytes, so file has to outlive the decoder; it does, since
  // the decoder is deleted before the return.
  const WebPData data{file.data(), file.size()};
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (decoder == nullptr) {
    ADD_FAILURE() << "libwebp cannot read it";
    return a;
  }
  WebPAnimInfo info;
  EXPECT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
  a.width = static_cast<int>(info.canvas_width);
  a.height = static_cast<int>(info.canvas_height);
  a.loopCount = static_cast<int>(info.loop_count);
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* rgba = nullptr;
    int end = 0;
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &end)) {
      ADD_FAILURE() << "a frame does not decode";
      break;
    }
    // The decoder owns this buffer and reuses it for the next frame, so the pixels are copied out
    // now. It is the whole canvas, 4 bytes a pixel, whatever rectangle the frame was stored as.
    a.frames.emplace_back(rgba, rgba + static_cast<std::size_t>(a.width) * a.height * 4);
    a.delays.push_back(end);
  }
  // Also catches a loop that broke off early, since the count comes from the file's header.
  EXPECT_EQ(a.frames.size(), info.frame_count);
  WebPAnimDecoderDelete(decoder);
  return a;
}

// The PNG export of the same frames, as RGBA: the pictures the animation holds.
std::vector<Bytes> PngFrames(const TempDir& dir, const std::string& input, const std::string& options, int first,
                             int last) {
  // The caller passes the first and last frame number that options selects. Files are named by the
  // container's own numbering, which starts at 1: with "--frames 2-5" they are f002.png to
  // f005.png, and frames[0] is frame 2.
  const std::string out = dir.File("png-frames");
  const auto r = testing::RunVaskIn(
      dir.path(), "export " + Quote(input) + " --format png " + options + " -o " + Quote(out) + " --name f{frame:03}");
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<Bytes> frames;
  for (int f = first; f <= last; ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%03d.png", f);
    pictures::PngPicture p;
    // 800 x 600 is the largest canvas a container may have. A fault fails the test, but the
    // picture is pushed all the same so that later frames keep their index.
    EXPECT_EQ(pictures::PngFaultText(pictures::DecodePng(ReadBytes(out + name), 800, 600, p)), "");
    frames.push_back(p.rgba);
  }
  // The next call exports into the same folder name; a leftover file from other options could
  // otherwise be read as its result.
  std::filesystem::remove_all(out);
  return frames;
}

// Packs red, green and blue as 0xRRGGBB and leaves alpha out: 255, 128, 0 gives 0xFF8000.
std::uint32_t Rgb(const std::uint8_t* px) { return std::uint32_t{px[0]} << 16 | std::uint32_t{px[1]} << 8 | px[2]; }

// A GIF frame, as a viewer shows it once the frame is drawn, against its
// picture: transparent exactly where alpha is 0 (with --alpha), and each
// colour the nearest entry of the table the picture's own colours make
// (the colour itself when the frame has at most 256), whichever rectangle
// and table the frame is written with. Returns how many pixels differ
// from the exact colour.
int CheckGifFrame(const Animation& gif, std::size_t f, const Bytes& picture, bool alpha) {
  // got and picture are walked with one index, so both have to be the same size.
  const Bytes& got = gif.frames[f];
  std::map<std::uint32_t, std::uint32_t> counts;
  // The map merges equal colours and keeps them in ascending order, so the table is built from the
  // picture's contents alone and not from the order of its pixels.
  for (std::size_t i = 0; i < picture.size(); i += 4) ++counts[pictures::GifColour(picture.data() + i, alpha)];
  const pictures::GifPalette table = pictures::MakeGifPalette(pictures::GifHistogram(counts.begin(), counts.end()));
  int inexact = 0, wrong = 0;
  for (std::size_t i = 0; i < picture.size(); i += 4) {
    const std::uint32_t want = pictures::GifColour(picture.data() + i, alpha);
    if (want == pictures::kGifTransparent) {
      // Only alpha counts here: the colour stored under a transparent pixel is not compared.
      wrong += got[i + 3] != 0;
      continue;
    }
    const std::uint32_t nearest = table.colours[static_cast<std::size_t>(pictures::NearestGifIndex(table, want))];
    wrong += got[i + 3] != 255 || Rgb(got.data() + i) != nearest;
    // Measures what the 256-entry table costs, not a decoding error: the pixel can equal its
    // nearest entry and still differ from the picture.
    inexact += nearest != want ? 1 : 0;
  }
  EXPECT_EQ(wrong, 0) << "frame " << f << ": pixels not as the frame drawn whole shows them";
  EXPECT_TRUE(counts.size() > 256 || inexact == 0) << "frame " << f;
  return inexact;
}

// ---- the command ------------------------------------------------------------

TEST(VaskAnimate, SamplesComeOutFrameForFrameAsTheirPngExport) {
  TempDir dir;
  struct Case {
    const char* sample;
    const char* options;  // besides --alpha
    int first, last;
  };
  // A last of 0 stands for the container's last frame, which is looked up below through vask info.
  // The final case exports a single frame.
  for (const Case& c : {Case{"hero.gra", "", 1, 0}, Case{"hero.gra", "--scheme 7 --frames 2-5", 2, 5},
                        Case{"slime.spr", "--mask", 1, 0}, Case{"spark.eft", "--frames 2-5", 2, 5},
                        Case{"spark.eft", "--opaque --frames 1", 1, 1}}) {
    for (const bool alpha : {false, true}) {
      const std::string options = std::string(c.options) + (alpha ? " --alpha" : "");
      SCOPED_TRACE(std::string(c.sample) + " " + options);
      // A copy of its own: a reader holds its file alone, and other tests read the samples at once.
      const std::string input = dir.File(c.sample);
      WriteBytes(input, ReadBytes(std::string(VASK_SOURCE_DIR) + "/samples/" + c.sample));
      const auto info = testing::RunVaskIn(dir.path(), "info " + Quote(input) + " --json");
      const auto at = info.out.find("\"frames\":");
      ASSERT_NE(at, std::string::npos) << info.out;
      // The searched text "frames": is 9 characters long, so the number starts at at + 9; stoi
      // stops at the first character that is no digit.
      const int last = c.last > 0 ? c.last : std::stoi(info.out.substr(at + 9));
      const std::vector<Bytes> pictures = PngFrames(dir, input, options, c.first, last);

      // The capital extension shows that the format is chosen without regard to case.
      const auto gifRun = testing::RunVaskIn(
          dir.path(), "export " + Quote(input) + " " + options + " --animate " + Quote(dir.File("a.GIF")));
      ASSERT_EQ(gifRun.code, 0) << gifRun.err;
      EXPECT_EQ(gifRun.out, dir.File("a.GIF") + "\n");
      const Animation gif = DecodeGif(ReadBytes(dir.File("a.GIF")));
      ASSERT_EQ(gif.frames.size(), pictures.size());
      EXPECT_EQ(gif.loopCount, 0);
      for (std::size_t f = 0; f < pictures.size(); ++f) {
        ASSERT_EQ(gif.frames[f].size(), pictures[f].size());
        // GIF counts in hundredths of a second, so 10 is the delay of 10 frames a second, used
        // when no --fps is given.
        EXPECT_EQ(gif.delays[f], 10);
        CheckGifFrame(gif, f, pictures[f], alpha);
      }

      const auto webpRun = testing::RunVaskIn(
          dir.path(), "export " + Quote(input) + " " + options + " --fps 30 --animate " + Quote(dir.File("a.webp")));
      ASSERT_EQ(webpRun.code, 0) << webpRun.err;
      const Animation webp = DecodeWebp(ReadBytes(dir.File("a.webp")));
      ASSERT_EQ(webp.frames.size(), pictures.size());
      for (std::size_t f = 0; f < pictures.size(); ++f) {
        // With one frame, as in the --frames 1 case, timing and loop count are left unchecked and
        // only the pixels are compared.
        if (pictures.size() > 1) {
          EXPECT_EQ(webp.delays[f], pictures::WebpTimestamp(static_cast<int>(f) + 1, 30));
        }
        // All four channels have to match, since the WebP is lossless; no nearest colour is
        // allowed as for GIF.
        EXPECT_TRUE(webp.frames[f] == pictures[f]) << "frame " << f << " differs";
      }
      if (pictures.size() > 1) {
        EXPECT_EQ(webp.loopCount, 0);
        EXPECT_EQ(webp.width, gif.width);
        EXPECT_EQ(webp.height, gif.height);
      }
    }
  }
}

// A frame of 300 colours takes a table of its own, cut to 256 and read back
// as the nearest entries; the flat frame after it keeps its colours exactly.
// WebP keeps all 300.
TEST(VaskAnimate, ManyColoursTakeLocalTablesAndTheNearestEntry) {
  TempDir dir;
  testing::Run rainbow{0, 0, {}};
  // The largest value is 299 * 211 + 7 = 63096, which fits 16 bits, so nothing wraps and all 300
  // values are distinct.
  for (int i = 0; i < 300; ++i) rainbow.pixels.push_back(static_cast<std::uint16_t>(i * 211 + 7));
  testing::Frame many;
  // Cuts the 300 pixels into 15 rows of 20, which fill the 20 x 15 canvas exactly.
  for (int y = 0; y < 15; ++y)
    many.push_back({0, static_cast<std::uint16_t>(y),
                    std::vector<std::uint16_t>(rainbow.pixels.begin() + y * 20, rainbow.pixels.begin() + y * 20 + 20)});
  const testing::Frame flat{{2, 3, {0xF800, 0xF800, 0x07E0}}, {0, 10, {0x001F}}};
  const std::string spr = dir.File("many.spr");
  WriteBytes(spr, MakeSprContainer(20, 15, {many, flat}));
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "--alpha" : "opaque");
    const std::string options = alpha ? "--alpha" : "";
    const std::vector<Bytes> pictures = PngFrames(dir, spr, options, 1, 2);
    ASSERT_EQ(testing::RunVaskIn(
                  dir.path(), "export " + Quote(spr) + " " + options + " --fps 7 --animate " + Quote(dir.File("m.gif")))
                  .code,
              0);
    const Animation gif = DecodeGif(ReadBytes(dir.File("m.gif")));
    ASSERT_EQ(gif.frames.size(), 2u);
    EXPECT_EQ(gif.palettes[0].size(), 256u);
    // 100 / 7 = 14.29 hundredths, rounded to 14; each entry is the length of one frame.
    EXPECT_EQ(gif.delays, (std::vector<int>{14, 14}));
    EXPECT_GT(CheckGifFrame(gif, 0, pictures[0], alpha), 0) << "300 colours cannot all be exact";
    EXPECT_EQ(CheckGifFrame(gif, 1, pictures[1], alpha), 0);

    ASSERT_EQ(testing::RunVaskIn(dir.path(), "export " + Quote(spr) + " " + options + " --fps 7 --animate " +
                                                 Quote(dir.File("m.webp")))
                  .code,
              0);
    const Animation webp = DecodeWebp(ReadBytes(dir.File("m.webp")));
    ASSERT_EQ(webp.frames.size(), 2u);
    // End times: 1000 / 7 = 142.86 gives 143, and 2000 / 7 = 285.71 gives 286.
    EXPECT_EQ(webp.delays, (std::vector<int>{143, 286}));
    EXPECT_TRUE(webp.frames[0] == pictures[0]);
    EXPECT_TRUE(webp.frames[1] == pictures[1]);
  }
}

TEST(VaskAnimate, RefusalsWriteNothing) {
  TempDir dir;
  const std::string gra = dir.File("abc.gra");
  // Two frames, so that "--frames 2-3" below reaches one past the end.
  WriteBytes(gra, MakeSprContainer(2, 2, {{{0, 0, {1}}}, {{1, 1, {2}}}}));
  const std::string out = dir.File("out.gif");
  // Each of these has to end with exit code 2 and the usage text. In ".gif/x" the extension
  // belongs to the folder, so it must not count as the output's.
  const std::string usages[] = {
      "--animate " + Quote(dir.File("out.png")),
      "--animate " + Quote(dir.File("out")),
      "--animate " + Quote(dir.File("out.gif.txt")),
      "--animate " + Quote(dir.File(".gif/x")),
      "--animate " + Quote(out) + " --frames 2-3",
      "--animate " + Quote(out) + " --frames 2-1",
      "--animate " + Quote(out) + " --frames 0",
      "--animate " + Quote(out) + " --fps 0",
      "--animate " + Quote(out) + " --fps 51",
      "--animate " + Quote(out) + " --fps ten",
      "--fps 10",
      "--animate " + Quote(out) + " --format png",
      "--animate " + Quote(out) + " -o " + Quote(dir.File("d")),
      "--animate " + Quote(out) + " --name x",
      "--animate " + Quote(out) + " --layers",
      "--animate",
      "--animate --alpha",
  };
  for (const std::string& u : usages) {
    const auto r = testing::RunVaskIn(dir.path(), "export " + Quote(gra) + " " + u);
    EXPECT_EQ(r.code, 2) << u;
    EXPECT_NE(r.err.find("usage: vask export"), std::string::npos) << u;
  }
  // Besides the named outputs, this looks for the stills an ordinary export would write if
  // --animate were ignored.
  for (const char* stray : {"out.gif", "out.png", "out", "out.gif.txt", "d", "abc_01.bmp", "x.bmp"})
    EXPECT_FALSE(testing::FileExists(dir.File(stray))) << stray;

  // A damaged container (its frame table reaches past the end) and a missing
  // one: refused as the viewer refuses them, an existing output untouched.
  Bytes damaged = MakeSprContainer(2, 2, {{{0, 0, {1}}}});
  // The single frame ends at byte 31; the cut leaves 27 bytes while the frame table still says 31.
  damaged.resize(damaged.size() - 4);
  WriteBytes(dir.File("bad.gra"), damaged);
  WriteBytes(out, {'o', 'l', 'd'});
  for (const char* input : {"bad.gra", "none.gra"}) {
    for (const char* name : {"out.gif", "out.webp"}) {
      const auto r =
          testing::RunVaskIn(dir.path(), "export " + Quote(dir.File(input)) + " --animate " + Quote(dir.File(name)));
      // Code 1 is a failure of the files, code 2 above a wrong command line.
      EXPECT_EQ(r.code, 1) << input;
      EXPECT_NE(r.err, "") << input;
      EXPECT_EQ(r.out, "") << input;
    }
  }
  EXPECT_EQ(ReadBytes(out), (Bytes{'o', 'l', 'd'}));
  EXPECT_FALSE(testing::FileExists(dir.File("out.webp")));

  // Outputs that cannot be written: nothing is left behind.
  const std::string missing = dir.File("no/such/folder/a.webp");
  const auto r1 = testing::RunVaskIn(dir.path(), "export " + Quote(gra) + " --animate " + Quote(missing));
  EXPECT_EQ(r1.code, 1);
  EXPECT_EQ(r1.err, WriteFailureText(missing, "the folder " + dir.File("no/such/folder") + " does not exist",
                                     FileError::pathNotFound));
  // The folder stays writable, and there POSIX lets a new file be renamed over a read-only one, so
  // the refusal depends on the output's own mode being looked at.
  chmod(out.c_str(), 0444);
  const auto r2 = testing::RunVaskIn(dir.path(), "export " + Quote(gra) + " --animate " + Quote(out));
  EXPECT_EQ(r2.code, 1);
  EXPECT_EQ(r2.err, WriteFailureText(out, "the file is read-only", FileError::accessDenied));
  EXPECT_EQ(ReadBytes(out), (Bytes{'o', 'l', 'd'}));
  // Counting every entry finds a leftover under any name; a file added to this test changes the
  // expected 4.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 4u) << "abc.gra, bad.gra, out.gif and the stderr file; no temporary left";
}

}  // namespace
}  // namespace vask
