// Layered documents: what the writer makes reads back to its pictures;
// documents built here byte by byte (indexed, linked cels, z-indexes,
// groups, opacities) composite as the format describes; and damaged or
// unsupported ones are refused with the fault named, never read past their
// bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/ase_document.h"
#include "tests/support/ase_builder.h"

namespace vask {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Cel;
using testing::CelHead;
using testing::Chunk;
using testing::Doc;
using testing::Layer;
using testing::LinkedCel;
using testing::Put16;
using testing::Put32;
using testing::PutString;
using testing::Rgba;
using testing::Zlib;

// One channel of s at alpha sa laid over d at alpha da, straight alpha,
// rounded to the nearest: the colour and the alpha.
std::pair<std::uint32_t, std::uint32_t> Over(std::uint32_t s, std::uint32_t sa, std::uint32_t d, std::uint32_t da) {
  const std::uint32_t below = da * (255 - sa), oa = sa * 255 + below;
  return {(s * sa * 255 + d * below + oa / 2) / oa, (oa + 127) / 255};
}

struct Drawn {
  pictures::AseReport report;
  std::size_t frameBytes = 0;
  std::vector<Bytes> frames;
};

Drawn ReadAll(const Bytes& file, pictures::AseLimits limits = {}) {
  Drawn d;
  pictures::AseDocument doc;
  d.report = pictures::ReadAseDocument(file, doc);
  if (!d.report.Ok()) return d;
  d.frameBytes = static_cast<std::size_t>(doc.width) * static_cast<std::size_t>(doc.height) * 4;
  pictures::AseBudget budget{limits};
  for (int f = 0; f < doc.Frames(); ++f) {
    Bytes rgba;
    d.report = pictures::DrawAseFrame(doc, f, budget, rgba);
    if (!d.report.Ok()) return d;
    d.frames.push_back(rgba);
  }
  return d;
}

TEST(AseDocument, WhatTheWriterMakesReadsBackToItsPictures) {
  const int w = 5, h = 3;
  // Frame 1: two layers; frame 2: the top layer empty, so it has no cel.
  const std::vector<std::vector<Bytes>> pictures = {
      {Rgba({0, 0, 0, 0, 0, 0, 0xFF0000FF, 0x00FF00FF, 0, 0, 0, 0, 0, 0, 0}),
       Rgba({0x0000FFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x102030FF})},
      {Rgba({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x405060FF}), Bytes(w * h * 4, 0)},
  };
  pictures::AseDocumentShape shape;
  shape.width = w;
  shape.height = h;
  shape.layers = {{"below", 255, ""}, {"above", 128, "weights 1 2"}};
  shape.durations = {100, 33};
  shape.tags = {{"frames 2-3", 0, 1}};
  pictures::AseWriter writer(shape);
  for (const auto& frame : pictures) {
    std::vector<Bytes> cels(frame.size());
    for (std::size_t l = 0; l < frame.size(); ++l)
      ASSERT_TRUE(pictures::EncodeAseCel(frame[l], w, h, static_cast<int>(l), cels[l]));
    EXPECT_EQ(cels[1].empty(), &frame == &pictures[1]);
    writer.AddFrame(cels);
  }
  const Bytes file = writer.Finish();

  pictures::AseDocument doc;
  ASSERT_TRUE(pictures::ReadAseDocument(file, doc).Ok());
  EXPECT_EQ(doc.width, w);
  EXPECT_EQ(doc.height, h);
  EXPECT_EQ(doc.depth, 32);
  EXPECT_EQ(doc.durations, (std::vector<int>{100, 33}));
  ASSERT_EQ(doc.layers.size(), 2u);
  EXPECT_EQ(doc.layers[1].name, "above");
  EXPECT_EQ(doc.layers[1].opacity, 128);
  ASSERT_EQ(doc.tags.size(), 1u);
  EXPECT_EQ(doc.tags[0].name, "frames 2-3");
  EXPECT_EQ(doc.tags[0].to, 1);
  ASSERT_EQ(doc.cels[0].size(), 2u);
  // Cropped to what shows: the first layer's cel is two pixels.
  EXPECT_EQ(doc.cels[0][0].x, 1);
  EXPECT_EQ(doc.cels[0][0].y, 1);
  EXPECT_EQ(doc.cels[0][0].width, 2);
  EXPECT_EQ(doc.cels[0][0].height, 1);

  // Each layer alone gives back its picture.
  for (int hide = 0; hide < 2; ++hide) {
    pictures::AseDocument one = doc;
    one.layers[1 - hide].shown = false;
    one.layers[hide].opacity = 255;
    pictures::AseBudget budget;
    Bytes rgba;
    ASSERT_TRUE(pictures::DrawAseFrame(one, 0, budget, rgba).Ok());
    EXPECT_EQ(rgba, pictures[0][hide]) << "layer " << hide;
  }
}

TEST(AseDocument, CompositesShownLayersWithTheirOpacitiesInZOrder) {
  Doc d;
  d.width = 3;
  d.height = 1;
  d.frames = {{Layer("bottom"), Layer("group", 3, 1), Layer("in group", 3, 0, 1, 0, 128), Layer("hidden group", 2, 1),
               Layer("hidden child", 3, 0, 1), Layer("reference", 3 | 64), Layer("top"),
               Cel(0, 0, 0, 3, 1, Rgba({0xFF0000FF, 0xFF0000FF, 0x00000000})),
               // Half of 128 over red: alpha 255, green a quarter of the way.
               Cel(2, 0, 0, 3, 1, Rgba({0x00FF00FF, 0x00FF0000, 0x00FF00FF}), 128),
               Cel(4, 0, 0, 3, 1, Rgba({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF})),
               Cel(5, 0, 0, 3, 1, Rgba({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF})),
               // Raw, off the canvas at the left; z-index 0.
               Cel(6, -1, 0, 2, 1, Rgba({0x123456FF, 0x0000FF40}), 255, 0, false)},
              // Frame 2: the bottom layer's cel linked from frame 1, and the
              // top one moved under it by its z-index.
              {LinkedCel(0, 0), Cel(6, 1, 0, 1, 1, Rgba({0x0000FFFF}), 255, -7)}};
  const Drawn r = ReadAll(d.Build());
  ASSERT_TRUE(r.report.Ok()) << pictures::AseFaultText(r.report);
  ASSERT_EQ(r.frames.size(), 2u);
  // Pixel 0: red, then the group's green at 128 × 128 / 255 = 64, then
  // the raw cel's second pixel, blue at alpha 0x40: each an exact
  // straight-alpha "over".
  const std::uint32_t sa = (128 * 128 + 127) / 255;
  std::uint32_t red = Over(0, sa, 255, 255).first, green = Over(255, sa, 0, 255).first, blue = 0;
  red = Over(0, 0x40, red, 255).first;
  green = Over(0, 0x40, green, 255).first;
  blue = Over(255, 0x40, blue, 255).first;
  EXPECT_EQ(Bytes(r.frames[0].begin(), r.frames[0].begin() + 4),
            (Bytes{std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue), 255}));
  // Pixel 1: the red alone (the green there has alpha 0); pixel 2 the green
  // over nothing. The hidden group's child and the reference layer draw
  // nowhere.
  EXPECT_EQ(Bytes(r.frames[0].begin() + 4, r.frames[0].end()), Rgba({0xFF0000FF, 0x00FF0000 | sa}));
  // Frame 2: the linked red, with the blue under it at pixel 1.
  EXPECT_EQ(r.frames[1], Rgba({0xFF0000FF, 0xFF0000FF, 0}));
}

TEST(AseDocument, IndexedDocumentsTakeTheirPaletteAndTransparentIndex) {
  Doc d;
  d.depth = 8;
  d.width = 4;
  d.height = 1;
  d.transparentIndex = 2;
  Bytes palette;
  Put32(palette, 4);
  Put32(palette, 0);
  Put32(palette, 3);
  palette.insert(palette.end(), 8, 0);
  for (std::uint32_t c : {0x10203040u, 0xA0B0C0FFu, 0x00000000u, 0xFFFFFFFFu}) {
    Put16(palette, c == 0xFFFFFFFFu ? 1 : 0);
    palette.insert(palette.end(),
                   {std::uint8_t(c >> 24), std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
    if (c == 0xFFFFFFFFu) PutString(palette, "white");
  }
  d.frames = {{Chunk(0x2019, palette), Layer("background", 3 | 8), Layer("top"), Cel(0, 0, 0, 4, 1, {2, 2, 1, 1}),
               Cel(1, 0, 0, 4, 1, {2, 3, 2, 0})}};
  Drawn r = ReadAll(d.Build());
  ASSERT_TRUE(r.report.Ok()) << pictures::AseFaultText(r.report);
  // The background layer draws index 2 (the transparent index, but not in a
  // background layer): its palette colour has alpha 0. Above it index 2 is
  // transparent, index 0 a colour at alpha 0x40.
  Bytes expected = Rgba({0x00000000, 0xFFFFFFFF, 0xA0B0C0FF, 0});
  const std::uint8_t below[3] = {0xA0, 0xB0, 0xC0}, above[3] = {0x10, 0x20, 0x30};
  for (int c = 0; c < 3; ++c) expected[12 + c] = static_cast<std::uint8_t>(Over(above[c], 0x40, below[c], 255).first);
  expected[15] = 255;
  EXPECT_EQ(r.frames[0], expected);

  d.frames[0].back() = Cel(1, 0, 0, 4, 1, {2, 3, 2, 4});
  r = ReadAll(d.Build());
  EXPECT_EQ(r.report.fault, pictures::AseFault::paletteIndexOutside);
  EXPECT_EQ(pictures::AseFaultText(r.report),
            "the document is damaged: a pixel in frame 1 has the colour index 4 and the palette 4 entries");
}

TEST(AseDocument, RefusesWhatItWouldDrawWrongNamingTheFeature) {
  struct Case {
    std::string what;
    Doc doc;
    std::string text;
  };
  auto one = [](std::vector<Bytes> chunks, int depth = 32) {
    Doc d;
    d.depth = depth;
    d.frames = {std::move(chunks)};
    return d;
  };
  const Bytes pixel = Rgba({0xFFFFFFFF});
  Bytes tileCel = CelHead(0, 0, 0, 255, 3, 0);
  tileCel.resize(tileCel.size() + 32, 0);
  const Case cases[] = {
      {"grayscale", one({Layer("a")}, 16), "the document is grayscale; RGBA and indexed documents are read"},
      {"depth 24", one({Layer("a")}, 24), "the document's colour depth is 24 bits; RGBA (32) and indexed (8) are read"},
      {"multiply",
       one({Layer("a"), Layer("sh\x1b"
                              "ade",
                              3, 0, 0, 1)}),
       "the document uses the blend mode Multiply (layer 2 \"sh?ade\"); only Normal is read"},
      {"mode 40", one({Layer("a", 3, 0, 0, 40)}),
       "the document uses the blend mode number 40 (layer 1 \"a\"); only Normal is read"},
      {"tilemap layer", one({Layer("tiles", 3, 2)}),
       "the document draws a tilemap (layer 1 \"tiles\"); tilemaps are not read"},
      {"tilemap cel", one({Layer("a"), Chunk(0x2005, tileCel)}),
       "the document draws a tilemap (layer 1 \"a\"); tilemaps are not read"},
      {"bad link", one({Layer("a"), LinkedCel(0, 3)}),
       "the document is damaged: a linked cel in frame 1 leads to no cel"},
      {"link to itself", one({Layer("a"), LinkedCel(0, 0)}),
       "the document is damaged: a linked cel in frame 1 leads to no cel"},
  };
  for (const Case& c : cases) {
    const Drawn r = ReadAll(c.doc.Build());
    EXPECT_FALSE(r.report.Ok()) << c.what;
    EXPECT_EQ(pictures::AseFaultText(r.report), c.text) << c.what;
  }
  // What is hidden cannot be drawn wrong: a hidden layer may blend as it likes.
  const Drawn hidden = ReadAll(one({Layer("a", 2, 0, 0, 1), Layer("t", 2, 2), Cel(0, 0, 0, 1, 1, pixel)}).Build());
  EXPECT_TRUE(hidden.report.Ok()) << pictures::AseFaultText(hidden.report);
}

TEST(AseDocument, DamagedPixelDataAndHugeCelsAreRefusedBeforeTheyCost) {
  const Bytes pixels = Rgba({0xFFFFFFFF, 0x000000FF});
  Bytes broken = CelHead(0, 0, 0, 255, 2, 0);
  Put16(broken, 2);
  Put16(broken, 1);
  Bytes z = Zlib(pixels);
  z[z.size() - 1] ^= 1;  // the Adler-32
  broken.insert(broken.end(), z.begin(), z.end());
  Bytes longer = CelHead(0, 0, 0, 255, 2, 0);  // says one pixel, inflates to two
  Put16(longer, 1);
  Put16(longer, 1);
  z = Zlib(pixels);
  longer.insert(longer.end(), z.begin(), z.end());
  Bytes shorter = CelHead(0, 0, 0, 255, 2, 0);  // says three, inflates to two
  Put16(shorter, 3);
  Put16(shorter, 1);
  shorter.insert(shorter.end(), z.begin(), z.end());
  Bytes huge = CelHead(0, 0, 0, 255, 2, 0);  // 65535 × 65535 from a few bytes
  Put16(huge, 0xFFFF);
  Put16(huge, 0xFFFF);
  huge.insert(huge.end(), z.begin(), z.end());
  struct Case {
    Bytes cel;
    std::string text;
  };
  const Case cases[] = {
      {broken, "the document is damaged: a cel's compressed pixels do not inflate to its size in frame 1"},
      {longer, "the document is damaged: a cel's compressed pixels do not inflate to its size in frame 1"},
      {shorter, "the document is damaged: a cel's compressed pixels do not inflate to its size in frame 1"},
      {huge, "a cel of 65535 x 65535 pixels in frame 1 is larger than a document of this canvas can need"},
  };
  for (const Case& c : cases) {
    Doc d;
    d.frames = {{Layer("a"), Chunk(0x2005, c.cel)}};
    const Drawn r = ReadAll(d.Build());
    EXPECT_EQ(pictures::AseFaultText(r.report), c.text) << &c - cases;
  }
  // All cels of a document together: a cel linked into many frames counts
  // each time it is drawn.
  Doc many;
  many.frames.push_back({Layer("a"), Cel(0, 0, 0, 2, 1, pixels)});
  for (int f = 1; f < 10; ++f) many.frames.push_back({LinkedCel(0, 0)});
  pictures::AseLimits limits;
  limits.totalBytes = 8 * 5;
  const Drawn r = ReadAll(many.Build(), limits);
  EXPECT_EQ(r.report.fault, pictures::AseFault::inflatesTooMuch);
  EXPECT_EQ(r.report.frame, 5);
}

// Every prefix of a document, and every byte of it changed, is read without
// reading past it; cut ones are refused.
TEST(AseDocument, EveryCutAndEveryChangedByteIsReadSafely) {
  Doc d;
  d.frames = {{Layer("a"), Layer("b", 3, 0, 0, 0, 200), Cel(0, 1, 0, 2, 2, Rgba({1, 2, 3, 4})),
               Cel(1, -1, -1, 2, 1, Rgba({0x11223344, 0x55667788}), 7, 1)},
              {LinkedCel(0, 0)}};
  const Bytes file = d.Build();
  ASSERT_TRUE(ReadAll(file).report.Ok());
  for (std::size_t n = 0; n < file.size(); ++n) {
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(ReadAll(cut).report.Ok()) << n;
  }
  for (std::size_t i = 0; i < file.size(); ++i)
    for (std::uint8_t v : {std::uint8_t{0}, std::uint8_t{0xFF}, static_cast<std::uint8_t>(file[i] + 1)}) {
      Bytes changed = file;
      changed[i] = v;
      const Drawn r = ReadAll(changed);
      for (const Bytes& f : r.frames) EXPECT_EQ(f.size(), r.frameBytes);
    }
}

}  // namespace
}  // namespace vask
