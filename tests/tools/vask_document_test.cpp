// vask export --format aseprite and import --from, driven as processes: the
// document, read here by a reader written from the format's description
// alone, holds the PNG export's pictures; a document exported and imported
// again gives the container back byte for byte; documents the import cannot
// take as they show are refused with the feature named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ase_builder.h"
#include "tests/support/fixtures.h"
#include "tests/tools/sheet_fixtures.h"
#include "tests/tools/vask_process.h"

namespace vask {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Quote;

// The PNG export's pictures of `sample` with `options`, in name order.
std::vector<pictures::PngPicture> PngPictures(const TempDir& dir, const std::string& sample,
                                              const std::string& options) {
  const std::string out = dir.File("png" + std::to_string(std::hash<std::string>{}(options)));
  const auto r = testing::RunVaskIn(dir.path(), "export " + Quote(testing::CopyOfSample(dir, sample)) +
                                                    " --format png --alpha " + options + " -o " + Quote(out));
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<pictures::PngPicture> pictures;
  for (const std::string& name : testing::Entries(out)) pictures.push_back(testing::ReadPng(out + "/" + name));
  return pictures;
}

TEST(VaskDocument, ASpecReaderFindsThePngExportsPicturesInEachLayer) {
  struct Case {
    std::string sample, options;
    int first, frames, fps;
    std::vector<int> durations;  // of the first frames
  };
  const Case cases[] = {
      {"hero.gra", "", 1, 8, 10, {100, 100}},
      {"hero.gra", "--scheme 3 --frames 2-5", 2, 4, 30, {33, 34, 33}},
      {"slime.spr", "", 1, 6, 7, {143, 143, 143}},
      {"spark.eft", "--frames 2-6", 2, 5, 10, {100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample + " " + c.options);
    TempDir dir;
    const std::string doc = dir.File("d.aseprite");
    const auto r =
        testing::RunVaskIn(dir.path(), "export " + Quote(testing::CopyOfSample(dir, c.sample)) + " " + c.options +
                                           " --format aseprite --fps " + std::to_string(c.fps) + " -o " + Quote(doc));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, doc + "\n");
    const testing::SpecDocument d = testing::ReadAsSpecified(ReadBytes(doc));
    EXPECT_EQ(d.depth, 32);
    EXPECT_EQ(d.flags & 1u, 1u) << "layer opacities are valid";
    ASSERT_EQ(d.frames.size(), static_cast<std::size_t>(c.frames));
    for (std::size_t i = 0; i < c.durations.size(); ++i) EXPECT_EQ(d.frames[i].duration, c.durations[i]);
    const bool range = c.options.find("--frames") != std::string::npos;
    ASSERT_EQ(d.tags.size(), range ? 1u : 0u);
    if (range) {
      EXPECT_EQ(d.tags[0].name, "frames " + std::to_string(c.first) + "-" + std::to_string(c.first + c.frames - 1));
      EXPECT_EQ(d.tags[0].from, 0);
      EXPECT_EQ(d.tags[0].to, c.frames - 1);
    }
    const bool eft = c.sample == "spark.eft";
    ASSERT_EQ(d.layers.size(), eft ? 8u : 1u);
    for (const testing::SpecLayer& l : d.layers) {
      EXPECT_EQ(l.flags & 1, 1) << "visible";
      EXPECT_EQ(l.type, 0);
      EXPECT_EQ(l.blendMode, 0);
    }
    if (!eft) {
      // spr and gra: the PNG export's picture with alpha.
      EXPECT_EQ(d.layers[0].name, c.sample.substr(0, c.sample.find('.')));
      EXPECT_EQ(d.layers[0].opacity, 255);
      const auto pngs = PngPictures(dir, c.sample, c.options);
      ASSERT_EQ(pngs.size(), static_cast<std::size_t>(c.frames));
      for (int f = 0; f < c.frames; ++f)
        EXPECT_TRUE(testing::SamePicture(testing::SpecLayerPicture(d, f, 0), pngs[static_cast<std::size_t>(f)].rgba))
            << "frame " << f;
      continue;
    }
    // eft: each layer's runs in their own colours (the layer drawn alone and
    // opaque), the layer's opacity its green weight, both weights in its
    // user data.
    EXPECT_EQ(d.layers[5].name, "layer 5 (red/blue 132, green 134)");
    EXPECT_EQ(d.layers[5].opacity, 134);
    EXPECT_EQ(d.layers[5].userText, "eft layer 5: blend weights red/blue 132/255, green 134/255");
    const auto pngs = PngPictures(dir, c.sample, c.options + " --layers --opaque");
    ASSERT_EQ(pngs.size(), static_cast<std::size_t>(c.frames * 8));
    for (int f = 0; f < c.frames; ++f)
      for (int l = 0; l < 8; ++l)
        EXPECT_TRUE(
            testing::SamePicture(testing::SpecLayerPicture(d, f, l), pngs[static_cast<std::size_t>(f * 8 + l)].rgba))
            << "frame " << f << " layer " << l;
  }
}

TEST(VaskDocument, ADocumentExportedAndImportedGivesTheContainerBackByteForByte) {
  const struct {
    std::string name;
    Bytes container;
    std::string options;
  } cases[] = {
      {"hero.gra", testing::SampleBytes("hero.gra"), ""},
      {"slime.spr", testing::SampleBytes("slime.spr"), ""},
      {"hero.gra", testing::SampleBytes("hero.gra"), "--frames 4-7"},
      {"big.spr", testing::BigContainer(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.options);
    TempDir dir;
    const std::string container = dir.File(c.name);
    testing::WriteBytes(container, c.container);
    const auto e = testing::RunVaskIn(dir.path(), "export " + Quote(container) + " --format aseprite " + c.options);
    ASSERT_EQ(e.code, 0) << e.err;
    const std::string doc = container.substr(0, container.rfind('.')) + ".aseprite";
    ASSERT_EQ(e.out, doc + "\n");
    const auto i = testing::RunVaskIn(
        dir.path(), "import " + Quote(container) + " --from " + Quote(doc) + " -o " + Quote(dir.File("back")));
    ASSERT_EQ(i.code, 0) << i.err;
    EXPECT_EQ(ReadBytes(dir.File("back")), c.container);
    // A document of frames 4-7 goes back into frames 4-7.
    const std::string first = c.options.empty() ? "1" : "4";
    EXPECT_EQ(i.out.rfind("frame " + first + " from " + doc + " (frame 1): 0 of ", 0), 0u) << i.out;
  }
}

// Documents made by hand, as another program would write them.
TEST(VaskDocument, TheImportCompositesVisibleLayersAndRefusesWhatItCannotShow) {
  using testing::Cel;
  using testing::Doc;
  using testing::Layer;
  using testing::Rgba;
  TempDir dir;
  const std::string spr = dir.File("s.spr");
  const Bytes original = MakeSprContainer(3, 1, {{{0, 0, {0x1234}}}, {{{2, 0, {0x4321}}}}});
  auto document = [](int w, int frames, std::vector<Bytes> chunks, int depth = 32) {
    Doc d;
    d.width = w;
    d.height = 1;
    d.depth = depth;
    d.frames = {std::move(chunks)};
    for (int f = 1; f < frames; ++f) d.frames.emplace_back();
    return d.Build();
  };
  // Two visible layers over a hidden one; the top one's half-transparent
  // pixel counts as opaque, its colour composited over the layer below.
  const Bytes layered = document(
      3, 2,
      {Layer("hidden", 2), Layer("below"), Layer("above"),
       Cel(0, 0, 0, 3, 1, Rgba({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF})),
       Cel(1, 0, 0, 2, 1, Rgba({0xFF0000FF, 0x00000000})), Cel(2, 1, 0, 2, 1, Rgba({0x0000FF80, 0x00FF00FF}))});
  testing::WriteBytes(dir.File("layered.aseprite"), layered);
  testing::WriteBytes(spr, original);
  auto r = testing::RunVaskIn(dir.path(), "import " + Quote(spr) + " --from " + Quote(dir.File("layered.aseprite")) +
                                              " -o " + Quote(dir.File("out.spr")));
  ASSERT_EQ(r.code, 0) << r.err;
  // Frame 1: red, the blue at alpha 128 over nothing (so opaque blue), green.
  // Frame 2 of the document has no cel: the container's frame 2 is empty
  // now, one record of no pixels as Vaskmend stores an empty frame.
  EXPECT_EQ(ReadBytes(dir.File("out.spr")), MakeSprContainer(3, 1, {{{0, 0, {0xF800, 0x001F, 0x07E0}}}, {{0, 0, {}}}}));

  struct Case {
    std::string what;
    Bytes doc;
    std::string err;
  };
  Bytes broken = document(3, 1, {Layer("a"), Cel(0, 0, 0, 1, 1, Rgba({0xFFFFFFFF}))});
  broken[broken.size() - 1] ^= 1;  // the zlib stream's Adler-32
  const Case cases[] = {
      {"canvas", document(4, 1, {Layer("a")}), "the document's canvas is 4 x 1 pixels, and the container's 3 x 1"},
      {"frames", document(3, 3, {Layer("a")}), "the document has 3 frames, and the container 2"},
      {"grayscale", document(3, 1, {Layer("a")}, 16), "the document is grayscale; RGBA and indexed documents are read"},
      {"blend", document(3, 1, {Layer("a"), Layer("glow", 3, 0, 0, 2)}),
       "the document uses the blend mode Screen (layer 2 \"glow\"); only Normal is read"},
      {"tilemap", document(3, 1, {Layer("tiles", 3, 2)}),
       "the document draws a tilemap (layer 1 \"tiles\"); tilemaps are not read"},
      {"damaged", broken,
       "the document is damaged: a cel's compressed pixels do not inflate to its size in frame 1; nothing written"},
      {"not one", Bytes(200, 7), "not an .aseprite document (no header with the magic number A5E0)"},
  };
  for (const Case& c : cases) {
    testing::WriteBytes(dir.File("d.aseprite"), c.doc);
    r = testing::RunVaskIn(dir.path(), "import " + Quote(spr) + " --from " + Quote(dir.File("d.aseprite")));
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_EQ(r.err, "vask: " + dir.File("d.aseprite") + ": " + c.err + "\n") << c.what;
    EXPECT_EQ(ReadBytes(spr), original) << c.what;
    EXPECT_FALSE(FileExists(spr + ".bak")) << c.what;
  }
  // A tag of the export's form places the frames; one from past the end is
  // refused like a document of too many frames.
  Doc tagged;
  tagged.width = 3;
  tagged.height = 1;
  Bytes tags;
  testing::Put16(tags, 1);
  tags.insert(tags.end(), 8, 0);
  testing::Put16(tags, 0);
  testing::Put16(tags, 0);
  tags.insert(tags.end(), 13, 0);
  testing::PutString(tags, "frames 2-2");
  tagged.frames = {{Layer("a"), testing::Chunk(0x2018, tags), Cel(0, 0, 0, 1, 1, Rgba({0xFFFFFFFF}))}};
  testing::WriteBytes(dir.File("t.aseprite"), tagged.Build());
  r = testing::RunVaskIn(dir.path(), "import " + Quote(spr) + " --from " + Quote(dir.File("t.aseprite")) + " -o " +
                                         Quote(dir.File("t.spr")));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir.File("t.spr")), MakeSprContainer(3, 1, {{{0, 0, {0x1234}}}, {{{0, 0, {0xFFFF}}}}}));
}

TEST(VaskDocument, OptionsThatDoNotGoWithADocumentAreUsageErrors) {
  TempDir dir;
  const std::string hero = Quote(testing::CopyOfSample(dir, "hero.gra"));
  const std::pair<std::string, std::string> cases[] = {
      {"export " + hero + " --format aseprite --name x", "--name does not go with --format aseprite"},
      {"export " + hero + " --format aseprite --mask", "--mask does not go with --format aseprite"},
      {"export " + hero + " --format aseprite -o x.png", "--format aseprite writes -o OUT.aseprite (or .ase)"},
      {"export " + hero + " --format tiff", "--format takes bmp, png or aseprite"},
      {"export " + hero + " --format aseprite --json", "--json does not go with --format aseprite"},
      {"export " + hero + " " + hero + " --format aseprite", "--format aseprite writes one file: give one container"},
      // --from names a document by its extension, else a folder of pictures.
      {"import " + hero + " --from d.ASE --name x", "--name goes with --from DIR"},
      {"import " + hero + " --from d.aseprite --frame 1 a.png",
       "--frame, --sheet and --from do not go together: the pictures come from one of them"},
      {"import " + hero + " --from d.aseprite --sheet s.png",
       "--frame, --sheet and --from do not go together: the pictures come from one of them"},
  };
  for (const auto& [args, problem] : cases) {
    const auto r = testing::RunVaskIn(dir.path(), args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "vask: " + problem) << args;
  }
}

}  // namespace
}  // namespace vask
