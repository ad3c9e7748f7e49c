#pragma once
// What the sheet and document suites share: the largest container the
// programs open (124 frames of 800 × 600 in just under 2 MiB), pictures read
// back from PNG files, and a reader of .aseprite documents written here from
// the format's published description alone, so the exported documents are
// held to the description rather than to vask's own reader.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/png.h"
#include "tests/support/fixtures.h"

namespace vask::testing {

// A bundled sample's bytes, and a copy of it in `dir` under its own name (the
// names the exports derive from it stay the sample's): vask reads the copy,
// because a reader holds its file alone and other tests read the samples at
// the same moment.
inline std::vector<std::uint8_t> SampleBytes(const std::string& name) {
  return ReadBytes(std::string(VASK_SOURCE_DIR) + "/samples/" + name);
}
inline std::string CopyOfSample(const TempDir& dir, const std::string& name) {
  std::string path = dir.File(name);
  WriteBytes(path, SampleBytes(name));
  return path;
}

// 124 frames, each 21 rows of two runs of noise (a run apart from the next
// and from the row's ends, so the runs are the ones an import encodes back):
// 2,030,000 bytes or so, just under the 2 MiB a container may hold.
inline std::vector<std::uint8_t> BigContainer() {
  std::vector<Frame> frames;
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int f = 0; f < 124; ++f) {
    Frame frame;
    for (int r = 0; r < 21; ++r) {
      const auto y = static_cast<std::uint16_t>(10 + f % 7 + r * 27);
      for (int k = 0; k < 2; ++k) {
        Run run;
        run.x = static_cast<std::uint16_t>(5 + k * 400 + (f * 13 + r) % 150);
        run.y = y;
        for (int i = 0; i < 189; ++i) run.pixels.push_back(static_cast<std::uint16_t>(next() >> 16));
        frame.push_back(run);
      }
    }
    frames.push_back(frame);
  }
  return MakeSprContainer(800, 600, frames);
}

// A PNG file's pixels as RGBA (alpha 255 where it has none).
inline pictures::PngPicture ReadPng(const std::string& path) {
  pictures::PngPicture picture;
  const pictures::PngReport r = pictures::DecodePng(ReadBytes(path), 1 << 20, 1 << 20, picture);
  EXPECT_TRUE(r.Ok()) << path << ": " << pictures::PngFaultText(r);
  return picture;
}

// The w × h pixels at x, y of an RGBA picture.
inline std::vector<std::uint8_t> Cut(const pictures::PngPicture& p, int x, int y, int w, int h) {
  std::vector<std::uint8_t> out;
  for (int r = 0; r < h; ++r) {
    const auto from = p.rgba.begin() + (static_cast<std::ptrdiff_t>(y + r) * p.width + x) * 4;
    out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(w) * 4);
  }
  return out;
}

// ---- A reader of layered documents, from the format's description ---------

struct SpecLayer {
  std::uint16_t flags = 0, type = 0, childLevel = 0, blendMode = 0;
  std::uint8_t opacity = 0;
  std::string name;
  std::string userText;  // from a user data chunk that follows the layer
};

struct SpecCel {
  int layer = 0, x = 0, y = 0, opacity = 0, type = 0, width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // inflated
};

struct SpecFrame {
  int duration = 0;
  std::vector<SpecCel> cels;
};

struct SpecTag {
  int from = 0, to = 0;
  std::string name;
};

struct SpecDocument {
  std::uint32_t fileSize = 0;
  int width = 0, height = 0, depth = 0;
  std::uint32_t flags = 0;
  std::vector<SpecLayer> layers;
  std::vector<SpecFrame> frames;
  std::vector<SpecTag> tags;
};

class SpecBytes {
 public:
  SpecBytes(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t end) : b_(b), at_(at), end_(end) {}
  std::uint32_t Byte() { return at_ < end_ ? b_[at_++] : (ok_ = false, 0u); }
  std::uint32_t Word() { return Byte() | Byte() << 8; }
  std::uint32_t Dword() { return Word() | Word() << 16; }
  int Short() { return static_cast<std::int16_t>(Word()); }
  std::string String() {
    const std::uint32_t n = Word();
    std::string s;
    for (std::uint32_t i = 0; i < n; ++i) s += static_cast<char>(Byte());
    return s;
  }
  void Skip(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) Byte();
  }
  std::size_t At() const { return at_; }
  bool Ok() const { return ok_; }

 private:
  const std::vector<std::uint8_t>& b_;
  std::size_t at_, end_;
  bool ok_ = true;
};

// Header, frames, and the chunks a picture needs: layers (0x2004), their
// user data (0x2020), compressed image cels (0x2005, type 2), tags (0x2018).
inline SpecDocument ReadAsSpecified(const std::vector<std::uint8_t>& file) {
  SpecDocument d;
  SpecBytes h(file, 0, std::min<std::size_t>(128, file.size()));
  d.fileSize = h.Dword();
  EXPECT_EQ(h.Word(), 0xA5E0u) << "header magic";
  const std::uint32_t frames = h.Word();
  d.width = static_cast<int>(h.Word());
  d.height = static_cast<int>(h.Word());
  d.depth = static_cast<int>(h.Word());
  d.flags = h.Dword();
  EXPECT_TRUE(h.Ok());
  EXPECT_EQ(d.fileSize, file.size());
  std::size_t at = 128;
  for (std::uint32_t f = 0; f < frames; ++f) {
    SpecBytes fh(file, at, file.size());
    const std::uint32_t bytes = fh.Dword();
    EXPECT_EQ(fh.Word(), 0xF1FAu) << "frame magic, frame " << f;
    const std::uint32_t oldChunks = fh.Word();
    SpecFrame frame;
    frame.duration = static_cast<int>(fh.Word());
    fh.Skip(2);
    const std::uint32_t newChunks = fh.Dword();
    const std::uint32_t chunks = newChunks != 0 ? newChunks : oldChunks;
    std::size_t c = at + 16;
    bool lastWasLayer = false;
    for (std::uint32_t k = 0; k < chunks; ++k) {
      SpecBytes ch(file, c, at + bytes);
      const std::uint32_t size = ch.Dword();
      const std::uint32_t type = ch.Word();
      SpecBytes data(file, c + 6, c + size);
      if (type == 0x2004) {
        SpecLayer l;
        l.flags = static_cast<std::uint16_t>(data.Word());
        l.type = static_cast<std::uint16_t>(data.Word());
        l.childLevel = static_cast<std::uint16_t>(data.Word());
        data.Skip(4);
        l.blendMode = static_cast<std::uint16_t>(data.Word());
        l.opacity = static_cast<std::uint8_t>(data.Byte());
        data.Skip(3);
        l.name = data.String();
        d.layers.push_back(l);
      } else if (type == 0x2020 && lastWasLayer) {
        if (data.Dword() & 1) d.layers.back().userText = data.String();
      } else if (type == 0x2005) {
        SpecCel cel;
        cel.layer = static_cast<int>(data.Word());
        cel.x = data.Short();
        cel.y = data.Short();
        cel.opacity = static_cast<int>(data.Byte());
        cel.type = static_cast<int>(data.Word());
        data.Skip(7);
        cel.width = static_cast<int>(data.Word());
        cel.height = static_cast<int>(data.Word());
        EXPECT_EQ(cel.type, 2) << "a compressed image";
        cel.rgba.resize(static_cast<std::size_t>(cel.width) * static_cast<std::size_t>(cel.height) * 4);
        uLongf n = static_cast<uLongf>(cel.rgba.size());
        EXPECT_EQ(uncompress(cel.rgba.data(), &n, file.data() + data.At(), static_cast<uLong>(c + size - data.At())),
                  Z_OK);
        EXPECT_EQ(n, cel.rgba.size());
        frame.cels.push_back(cel);
      } else if (type == 0x2018) {
        const std::uint32_t n = data.Word();
        data.Skip(8);
        for (std::uint32_t t = 0; t < n; ++t) {
          SpecTag tag;
          tag.from = static_cast<int>(data.Word());
          tag.to = static_cast<int>(data.Word());
          data.Skip(1 + 2 + 6 + 3 + 1);
          tag.name = data.String();
          d.tags.push_back(tag);
        }
      }
      EXPECT_TRUE(data.Ok()) << "chunk " << std::hex << type << " of frame " << std::dec << f;
      lastWasLayer = type == 0x2004;
      c += size;
    }
    EXPECT_EQ(c, at + bytes) << "the chunks fill frame " << f;
    d.frames.push_back(frame);
    at += bytes;
  }
  EXPECT_EQ(at, file.size());
  return d;
}

// Layer `layer` of frame `frame` on the whole canvas, RGBA, transparent
// where it has no cel.
inline std::vector<std::uint8_t> SpecLayerPicture(const SpecDocument& d, int frame, int layer) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height) * 4, 0);
  for (const SpecCel& c : d.frames[static_cast<std::size_t>(frame)].cels) {
    if (c.layer != layer) continue;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        for (int k = 0; k < 4; ++k)
          out[(static_cast<std::size_t>(c.y + y) * static_cast<std::size_t>(d.width) +
               static_cast<std::size_t>(c.x + x)) *
                  4 +
              k] =
              c.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(x)) *
                         4 +
                     k];
  }
  return out;
}

// Two RGBA pictures alike where it matters: every alpha, and the colour of
// every pixel that shows.
inline bool SamePicture(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i + 3 < a.size(); i += 4) {
    if (a[i + 3] != b[i + 3]) return false;
    if (a[i + 3] != 0 && (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2])) return false;
  }
  return true;
}

}  // namespace vask::testing
