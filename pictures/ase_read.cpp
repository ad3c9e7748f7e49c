/*
 * Parses a layered document into an AseDocument and paints single frames of it as straight-alpha
 * RGBA. ReadAseDocument walks the header, then the frames, then the chunks of each frame, giving
 * every chunk parser a Fields cursor over that chunk's bytes alone. Cels keep a view of their
 * still packed pixels, so the file's bytes must outlive the document. DrawAseFrame follows links,
 * sorts the cels, unpacks them one by one against the caller's AseBudget and blends them. Faults
 * travel as an AseReport, which AseFaultText turns into a sentence.
 */
#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

#include "format/bytes.h"
#include "pictures/ase_document.h"
#include "pictures/ase_layout.h"

namespace vask::pictures {

namespace {

using ase::kFrameHeaderBytes;
using ase::kFrameMagic;
using ase::kHeaderBytes;
using ase::kHeaderMagic;

// A 32-bit size and a 16-bit type. The size counts these six bytes too, so a smaller one is
// refused.
constexpr std::size_t kChunkHeaderBytes = 6;
// Bounds the memory that a declared palette size or a run of old packets can ask for: 65536
// entries of four bytes are 256 KiB.
constexpr std::uint32_t kMaxPaletteEntries = 65536;

// The two old kinds differ in range: the first has components up to 255, the second up to 63,
// which ReadOldPalette scales up.
constexpr std::uint16_t kOldPalette = 0x0004;
constexpr std::uint16_t kOldPalette64 = 0x0011;
constexpr std::uint16_t kLayerChunk = 0x2004;
constexpr std::uint16_t kCelChunk = 0x2005;
constexpr std::uint16_t kTagsChunk = 0x2018;
constexpr std::uint16_t kPaletteChunk = 0x2019;

// Bits of AseLayer::flags. The first and the last decide what MarkShownLayers shows; the
// background bit matters when indexed pixels are drawn.
constexpr std::uint16_t kLayerVisible = 1;
constexpr std::uint16_t kLayerBackground = 8;
constexpr std::uint16_t kLayerReference = 64;

// The bytes of one chunk or header, read front to back; a read past the end
// sets `short_` and yields 0, so a parser checks once at the end.
class Fields {
 public:
  explicit Fields(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Take has already moved the cursor past the value, so the value lies just behind at_.
  std::uint32_t U8() { return Take(1) ? bytes_[at_ - 1] : 0; }
  std::uint32_t U16() { return Take(2) ? LoadU16Le(bytes_.data() + at_ - 2) : 0; }
  std::uint32_t U32() { return Take(4) ? LoadU32Le(bytes_.data() + at_ - 4) : 0; }
  // The cast to 16 bits restores the sign: 0xFFFF becomes -1, not 65535.
  std::int32_t S16() { return static_cast<std::int16_t>(U16()); }
  void Skip(std::size_t n) { Take(n); }
  // A 16-bit length, then that many bytes with no terminator. A length beyond the end gives an
  // empty string and marks the cursor short, so callers test Short() to tell it from a truly empty
  // name.
  std::string String() {
    const std::size_t n = U16();
    if (!Take(n)) return {};
    return std::string(reinterpret_cast<const char*>(bytes_.data() + at_ - n), n);
  }
  // Hands out a view and leaves the cursor where it is, so it belongs after the last field.
  std::span<const std::uint8_t> Rest() const { return bytes_.subspan(std::min(at_, bytes_.size())); }
  std::size_t Left() const { return at_ <= bytes_.size() ? bytes_.size() - at_ : 0; }
  bool Short() const { return short_; }

 private:
  // at_ never passes the end, so the subtraction cannot wrap. After one failure every later read
  // fails too, even one that would fit; otherwise the following fields would be read from the
  // wrong place.
  bool Take(std::size_t n) {
    if (short_ || n > bytes_.size() - at_) {
      short_ = true;
      return false;
    }
    at_ += n;
    return true;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool short_ = false;
};

// The frame counts from 0 here; AseFaultText adds the 1.
AseReport FaultIn(AseFault f, int frame) {
  AseReport r(f);
  r.frame = frame;
  return r;
}

// One instance serves all frames, because a new palette chunk may come after old ones. The old
// colours wait here until the last frame has been read.
struct PaletteState {
  bool haveNew = false;
  std::vector<std::uint32_t> old;  // from the old chunks, used only without a new one
};

// A layer's number is its position in doc.layers, and cels refer to it by that number, so layers
// must be added in file order and none left out.
bool ReadLayer(Fields& f, AseDocument& doc) {
  AseLayer l;
  l.flags = static_cast<std::uint16_t>(f.U16());
  l.type = static_cast<std::uint16_t>(f.U16());
  l.childLevel = static_cast<std::uint16_t>(f.U16());
  f.Skip(4);  // default width and height
  l.blendMode = static_cast<std::uint16_t>(f.U16());
  const auto opacity = static_cast<std::uint8_t>(f.U8());
  // The stored opacity counts only when bit 0 of the header's flags is set; without it the layer
  // is fully opaque.
  l.opacity = (doc.flags & 1) != 0 ? opacity : 255;
  f.Skip(3);
  l.name = f.String();
  if (f.Short()) return false;
  doc.layers.push_back(std::move(l));
  return true;
}

// The layer number is stored unchecked; DrawAseFrame passes over a cel whose layer does not exist.
bool ReadCel(Fields& f, AseDocument& doc, int frame) {
  AseCel c;
  c.layer = static_cast<int>(f.U16());
  c.x = f.S16();
  c.y = f.S16();
  c.opacity = static_cast<std::uint8_t>(f.U8());
  c.type = static_cast<int>(f.U16());
  c.zIndex = f.S16();
  f.Skip(5);
  // A link (1) carries just a frame number. Raw (0), compressed (2) and tilemap (3) cels carry a
  // size and data. Any other type makes the chunk bad, since its layout is unknown.
  if (c.type == 1) {
    c.linkFrame = static_cast<int>(f.U16());
  } else if (c.type == 0 || c.type == 2 || c.type == 3) {
    c.width = static_cast<int>(f.U16());
    c.height = static_cast<int>(f.U16());
    // Whether these bytes match width and height is settled in Pixels, when the cel is drawn.
    c.pixels = f.Rest();
  } else {
    return false;
  }
  if (f.Short()) return false;
  doc.cels[static_cast<std::size_t>(frame)].push_back(c);
  return true;
}

// The count may claim up to 65535 tags, but the loop stops once the bytes run out, and the chunk
// is then refused.
bool ReadTags(Fields& f, AseDocument& doc) {
  const std::uint32_t n = f.U16();
  f.Skip(8);
  for (std::uint32_t i = 0; i < n && !f.Short(); ++i) {
    AseTag t;
    t.from = static_cast<int>(f.U16());
    t.to = static_cast<int>(f.U16());
    // The 13 bytes between the range and the name, which TagsChunk in the writer fills with the
    // same widths.
    f.Skip(1 + 2 + 6 + 3 + 1);
    t.name = f.String();
    if (!f.Short()) doc.tags.push_back(std::move(t));
  }
  return !f.Short();
}

// Each chunk gives the palette's full size and the range of entries it sets. As last must be below
// size, and size is at most 65536, the index stays inside the palette and the loop counter cannot
// wrap.
bool ReadPalette(Fields& f, AseDocument& doc, PaletteState& state) {
  const std::uint32_t size = f.U32();
  const std::uint32_t first = f.U32();
  const std::uint32_t last = f.U32();
  f.Skip(8);
  if (f.Short() || size > kMaxPaletteEntries || first > last || last >= size) return false;
  // The first new chunk starts afresh; later ones, also in later frames, change their own range
  // and keep the other entries.
  if (!state.haveNew) doc.palette.clear();
  state.haveNew = true;
  // Entries are packed as RGBA from the high byte down, so this filler is opaque black. A later
  // chunk with a smaller size does not shrink the palette.
  if (doc.palette.size() < size) doc.palette.resize(size, 0x000000FFu);
  for (std::uint32_t i = first; i <= last; ++i) {
    const std::uint32_t flags = f.U16();
    const std::uint32_t r = f.U8(), g = f.U8(), b = f.U8(), a = f.U8();
    // Bit 0 says that a name follows. It is read and dropped, because the next entry begins behind
    // it.
    if (flags & 1) f.String();
    if (f.Short()) return false;
    doc.palette[i] = r << 24 | g << 16 | b << 8 | a;
  }
  return true;
}

// Each packet skips some entries and then sets a run, counting on from where the packet before it
// ended. Skip 2 and count 3 set entries 2 to 4; a next packet with skip 1 starts at entry 6.
bool ReadOldPalette(Fields& f, PaletteState& state, bool sixBits) {
  const std::uint32_t packets = f.U16();
  std::size_t at = 0;
  for (std::uint32_t p = 0; p < packets && !f.Short(); ++p) {
    at += f.U8();
    std::uint32_t n = f.U8();
    // The count is one byte, so a full run of 256 is written as 0.
    if (n == 0) n = 256;
    for (std::uint32_t i = 0; i < n && !f.Short(); ++i, ++at) {
      std::uint32_t r = f.U8(), g = f.U8(), b = f.U8();
      if (sixBits) {
        // Stretches 0..63 to 0..255: 63 becomes 255 and 32 becomes 129.
        r = r * 255 / 63;
        g = g * 255 / 63;
        b = b * 255 / 63;
      }
      if (at >= kMaxPaletteEntries) return false;
      if (state.old.size() <= at) state.old.resize(at + 1, 0x000000FFu);
      // The masks keep a scaled component above 255 out of its neighbour's byte. Old palettes have
      // no alpha, so each colour is opaque.
      state.old[at] = (r & 255) << 24 | (g & 255) << 16 | (b & 255) << 8 | 0xFFu;
    }
  }
  return !f.Short();
}

// Walks exactly `count` chunks; bytes behind the last one are ignored. The parsers append to doc
// as they go, so after a fault doc holds whatever came before it.
AseReport ReadChunks(std::span<const std::uint8_t> frameBody, std::uint32_t count, int frame, AseDocument& doc,
                     PaletteState& palette) {
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto size = ReadU32(frameBody, at);
    const auto type = ReadU16(frameBody, at + 4);
    if (!size || !type) return FaultIn(AseFault::cutShort, frame);
    // `at` never exceeds the body, as each earlier size was checked here, so the subtraction
    // cannot wrap. The lower bound keeps the subspan length below from wrapping and makes every
    // step move forward.
    if (*size < kChunkHeaderBytes || *size > frameBody.size() - at) return FaultIn(AseFault::badChunk, frame);
    Fields f(frameBody.subspan(at + kChunkHeaderBytes, *size - kChunkHeaderBytes));
    bool ok = true;
    switch (*type) {
      case kLayerChunk: ok = ReadLayer(f, doc); break;
      case kCelChunk: ok = ReadCel(f, doc, frame); break;
      case kTagsChunk: ok = ReadTags(f, doc); break;
      case kPaletteChunk: ok = ReadPalette(f, doc, palette); break;
      case kOldPalette: ok = ReadOldPalette(f, palette, false); break;
      case kOldPalette64: ok = ReadOldPalette(f, palette, true); break;
      default: break;  // profiles, user data, slices, tilesets …: nothing a picture needs
    }
    if (!ok) return FaultIn(AseFault::badChunk, frame);
    // Moves by the declared size, not by what the parser used, so unread bytes at a chunk's end do
    // no harm.
    at += *size;
  }
  return {};
}

// The mode is the index into the table, so the order of the names matters: 1 is Multiply, 18 is
// Divide. From 19 on the result is null and AseFaultText prints the number.
const char* BlendName(std::uint32_t mode) {
  static constexpr std::array<const char*, 19> kNames = {
      "Normal",     "Multiply",   "Screen",     "Overlay",    "Darken",    "Lighten", "Color Dodge",
      "Color Burn", "Hard Light", "Soft Light", "Difference", "Exclusion", "Hue",     "Saturation",
      "Color",      "Luminosity", "Addition",   "Subtract",   "Divide"};
  return mode < kNames.size() ? kNames[mode] : nullptr;
}

// Visibility through the groups, from each layer's child level: a layer
// shows when it and every group above it are visible. Reference layers are
// sketches under the drawing, not part of it.
void MarkShownLayers(std::vector<AseLayer>& layers) {
  std::vector<bool> groupShown;  // by child level: the group open at that level shows
  for (AseLayer& l : layers) {
    // Dropping the deeper levels closes the groups this layer is no longer in. A level deeper than
    // the open groups counts as the innermost: level 3 with one group open is treated as 1.
    const std::size_t level = std::min<std::size_t>(l.childLevel, groupShown.size());
    groupShown.resize(level);
    // With no group open the list is empty and all_of gives true, so a top-level layer depends on
    // its own flags alone.
    const bool parentShown = std::all_of(groupShown.begin(), groupShown.end(), [](bool b) { return b; });
    l.shown = parentShown && (l.flags & kLayerVisible) != 0 && (l.flags & kLayerReference) == 0;
    // The list was just cut to this group's level, so the group lands at its own level and its
    // children, one deeper, see it.
    if (l.type == 1) groupShown.push_back(l.shown);
  }
}

// Refuses what the compositor would draw otherwise than the document shows.
AseReport CheckShownLayers(const AseDocument& doc) {
  for (std::size_t i = 0; i < doc.layers.size(); ++i) {
    const AseLayer& l = doc.layers[i];
    // Hidden layers are passed over, so a tilemap or a blend mode nobody sees does not refuse the
    // document. Groups have no pixels of their own.
    if (!l.shown || l.type == 1) continue;
    AseReport r;
    r.name = l.name;
    // The layer's number from 0, which AseFaultText shows from 1 beside the name.
    r.extra = static_cast<std::uint32_t>(i);
    if (l.type == 2) {
      r.fault = AseFault::tilemap;
      return r;
    }
    if (l.blendMode != 0) {
      r.fault = AseFault::blendMode;
      r.number = l.blendMode;
      return r;
    }
  }
  return {};
}

}  // namespace

// Clears doc first, so nothing of an earlier document remains. On a fault doc may be partly filled
// and is not meant to be drawn.
AseReport ReadAseDocument(std::span<const std::uint8_t> file, AseDocument& doc) {
  doc = AseDocument{};
  // The magic number is tested before the length, so a short foreign file is called no document,
  // while one with the right magic is called cut short.
  if (file.size() < 6 || ReadU16(file, 4) != kHeaderMagic) return AseFault::notDocument;
  if (file.size() < kHeaderBytes) return AseFault::cutShort;
  // The fields read below take 29 of the 128 bytes, so this cursor cannot run short and needs no
  // check.
  Fields h(file.first(kHeaderBytes));
  const std::uint32_t fileSize = h.U32();
  h.Skip(2);
  const std::uint32_t frames = h.U16();
  doc.width = static_cast<int>(h.U16());
  doc.height = static_cast<int>(h.U16());
  doc.depth = static_cast<int>(h.U16());
  doc.flags = h.U32();
  const std::uint32_t speed = h.U16();
  h.Skip(8);
  doc.transparentIndex = static_cast<std::uint8_t>(h.U8());
  // A size below the header's would wrap the body length further down. Bytes in the file beyond
  // the stated size are left out of the body.
  if (fileSize < kHeaderBytes) return AseFault::notDocument;
  if (fileSize > file.size()) return AseFault::cutShort;
  if (doc.depth == 16) {
    AseReport r(AseFault::grayscale);
    r.number = 16;
    return r;
  }
  if (doc.depth != 32 && doc.depth != 8) {
    AseReport r(AseFault::badDepth);
    r.number = static_cast<std::uint32_t>(doc.depth);
    return r;
  }
  const std::span<const std::uint8_t> body = file.subspan(kHeaderBytes, fileSize - kHeaderBytes);
  // ReadCel indexes this list by frame, so it must have its full length before the first chunk is
  // read.
  doc.cels.resize(frames);
  // The header's speed is the duration of each frame whose own duration is 0.
  doc.durations.assign(frames, static_cast<int>(speed));
  PaletteState palette;
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const int frame = static_cast<int>(i);
    const auto bytes = ReadU32(body, at);
    const auto magic = ReadU16(body, at + 4);
    // The whole frame header must be present; the reads at offsets 6, 8 and 12 below are
    // dereferenced on the strength of this.
    if (!bytes || !magic || !InRange(body, at, kFrameHeaderBytes)) return FaultIn(AseFault::cutShort, frame);
    if (*magic != kFrameMagic || *bytes < kFrameHeaderBytes) return FaultIn(AseFault::badFrame, frame);
    if (*bytes > body.size() - at) return FaultIn(AseFault::cutShort, frame);
    const std::uint32_t oldCount = *ReadU16(body, at + 6);
    const std::uint32_t duration = *ReadU16(body, at + 8);
    const std::uint32_t newCount = *ReadU32(body, at + 12);
    if (duration > 0) doc.durations[i] = static_cast<int>(duration);
    // The 32-bit count wins when it is set; the 16-bit one serves files that leave it at 0.
    const std::uint32_t count = newCount != 0 ? newCount : oldCount;
    const std::span<const std::uint8_t> frameBody = body.subspan(at + kFrameHeaderBytes, *bytes - kFrameHeaderBytes);
    if (AseReport r = ReadChunks(frameBody, count, frame, doc, palette); !r.Ok()) return r;
    at += *bytes;
  }
  // Old colours are used just when no frame had a new palette chunk.
  if (!palette.haveNew) doc.palette = std::move(palette.old);
  // Needs the complete layer list, and CheckShownLayers in turn reads the `shown` marks set here.
  MarkShownLayers(doc.layers);
  return CheckShownLayers(doc);
}

namespace {

// A cel ready to be painted. The pointer leads into the document's cel lists, which must not
// change while it is in use.
struct Placed {
  const AseCel* cel;  // the one with pixels (a link followed)
  int layer;
  int x, y;
  std::uint8_t opacity;
  int order;  // layer index + z-index
  int zIndex;
};

// The cel of `layer` in `frame`, or null.
const AseCel* CelOf(const AseDocument& doc, int frame, int layer) {
  if (frame < 0 || frame >= doc.Frames()) return nullptr;
  for (const AseCel& c : doc.cels[static_cast<std::size_t>(frame)])
    if (c.layer == layer) return &c;
  return nullptr;
}

// Straight-alpha "over" of one pixel at alpha `sa` (colour s) onto d.
void Over(std::uint8_t* d, std::uint32_t sr, std::uint32_t sg, std::uint32_t sb, std::uint32_t sa) {
  // Leaving here also avoids a division by zero below, when both alphas are 0.
  if (sa == 0) return;
  const std::uint32_t da = d[3];
  if (sa == 255 || da == 0) {
    d[0] = static_cast<std::uint8_t>(sr);
    d[1] = static_cast<std::uint8_t>(sg);
    d[2] = static_cast<std::uint8_t>(sb);
    d[3] = static_cast<std::uint8_t>(sa);
    return;
  }
  // out = s × sa + d × da × (1 - sa), alpha likewise, in 255ths.
  const std::uint32_t below = da * (255 - sa);   // d's share × 255
  // Colour 200 at alpha 128 over an opaque 100: below is 32385, oa255 is 65025, and the mix gives
  // 150 at alpha 255. The largest sums stay near 16.6 million, well inside 32 bits.
  const std::uint32_t oa255 = sa * 255 + below;  // out alpha × 255
  auto mix = [&](std::uint32_t s, std::uint32_t dc) {
    return static_cast<std::uint8_t>((s * sa * 255 + dc * below + oa255 / 2) / oa255);
  };
  d[0] = mix(sr, d[0]);
  d[1] = mix(sg, d[1]);
  d[2] = mix(sb, d[2]);
  d[3] = static_cast<std::uint8_t>((oa255 + 127) / 255);
}

// Fills `out` with one cel's pixels, four bytes each for RGBA or one palette index each. Both
// limits are checked before memory is taken.
AseReport Pixels(const AseDocument& doc, const AseCel& cel, int frame, AseBudget& budget,
                 std::vector<std::uint8_t>& out) {
  const std::size_t bpp = doc.depth == 32 ? 4 : 1;
  // Two 16-bit sides at four bytes can reach some 17 thousand million, so the product needs 64
  // bits.
  const std::uint64_t size = std::uint64_t(cel.width) * std::uint64_t(cel.height) * bpp;
  if (size > budget.limits.celBytes) {
    AseReport r = FaultIn(AseFault::celTooLarge, frame);
    r.number = static_cast<std::uint32_t>(cel.width);
    r.extra = static_cast<std::uint32_t>(cel.height);
    return r;
  }
  // The min stops the subtraction from wrapping if more than the total is already used. With a
  // total of 100 and 90 used, a cel of 20 is refused, as 10 are left.
  if (size > budget.limits.totalBytes - std::min(budget.used, budget.limits.totalBytes))
    return FaultIn(AseFault::inflatesTooMuch, frame);
  // Charged on each drawing, so a cel shown by ten frames through links counts ten times when they
  // share a budget.
  budget.used += size;
  out.resize(static_cast<std::size_t>(size));
  if (cel.type == 0) {
    if (cel.pixels.size() < size) return FaultIn(AseFault::badChunk, frame);
    std::copy_n(cel.pixels.begin(), static_cast<std::size_t>(size), out.begin());
    return {};
  }
  // Exactly the cel's size and no more: a stream that would go on is as
  // broken as one that stops short.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return FaultIn(AseFault::brokenPixelData, frame);
  z.next_in = const_cast<Bytef*>(cel.pixels.data());
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(cel.pixels.size(), std::numeric_limits<uInt>::max()));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(size);
  int r = inflate(&z, Z_FINISH);
  // The stream ended cleanly but left part of the cel unfilled.
  if (r == Z_STREAM_END && z.avail_out != 0) r = Z_DATA_ERROR;  // ended short of the size
  if (r == Z_BUF_ERROR && z.avail_out == 0) {
    // Full: the stream must end here, with nothing more to give.
    std::uint8_t probe = 0;
    z.next_out = &probe;
    z.avail_out = 1;
    // The buffer may have filled before inflate reached the stream's end. One spare byte lets it
    // finish; if that byte gets written, the stream holds more than the cel.
    r = inflate(&z, Z_FINISH);
    if (z.avail_out == 0) r = Z_DATA_ERROR;
  }
  // Comes before the result is judged, so zlib's state is released on failure too.
  inflateEnd(&z);
  if (r != Z_STREAM_END) return FaultIn(AseFault::brokenPixelData, frame);
  return {};
}

}  // namespace

// Starts from a transparent canvas, collects the visible cels, sorts them bottom to top and blends
// each. Expects a document that ReadAseDocument accepted; after a fault, rgba may hold the cels
// painted so far.
AseReport DrawAseFrame(const AseDocument& doc, int frame, AseBudget& budget, std::vector<std::uint8_t>& rgba) {
  const auto w = static_cast<std::size_t>(doc.width);
  const auto h = static_cast<std::size_t>(doc.height);
  rgba.assign(w * h * 4, 0);
  if (frame < 0 || frame >= doc.Frames()) return FaultIn(AseFault::badFrame, frame);
  std::vector<Placed> placed;
  for (const AseCel& c : doc.cels[static_cast<std::size_t>(frame)]) {
    if (c.layer < 0 || static_cast<std::size_t>(c.layer) >= doc.layers.size()) continue;
    const AseLayer& layer = doc.layers[static_cast<std::size_t>(c.layer)];
    if (!layer.shown || layer.type != 0) continue;
    // A linked cel shows another frame's cel of its layer where it is.
    const AseCel* source = &c;
    // A chain that visits no frame twice has fewer links than there are frames, so a longer one is
    // a circle. Two frames linking to each other end in badLink after two steps.
    for (int steps = 0; source != nullptr && source->type == 1; ++steps)
      source = steps < doc.Frames() ? CelOf(doc, source->linkFrame, c.layer) : nullptr;
    if (source == nullptr) return FaultIn(AseFault::badLink, frame);
    if (source->type == 3) {
      AseReport r = FaultIn(AseFault::tilemap, frame);
      r.name = layer.name;
      r.extra = static_cast<std::uint32_t>(c.layer);
      return r;
    }
    // Place and opacity come from the cel with the pixels, the z-index from the cel in this frame.
    placed.push_back({source, c.layer, source->x, source->y, source->opacity, c.layer + c.zIndex, c.zIndex});
  }
  // On equal order the lower z-index goes first. Layer 1 with z-index 1 and layer 2 with 0 both
  // have order 2, so layer 1's cel is painted later and lies on top.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.order < b.order || (a.order == b.order && a.zIndex < b.zIndex);
  });
  std::vector<std::uint8_t> pixels;
  for (const Placed& p : placed) {
    if (AseReport r = Pixels(doc, *p.cel, frame, budget, pixels); !r.Ok()) return r;
    const AseLayer& layer = doc.layers[static_cast<std::size_t>(p.layer)];
    // The product of both opacities, rounded back to 0..255: 128 and 128 give 64.
    const std::uint32_t opacity = (std::uint32_t{p.opacity} * layer.opacity + 127) / 255;
    const bool background = (layer.flags & kLayerBackground) != 0;
    const auto cw = static_cast<std::size_t>(p.cel->width);
    for (int cy = 0; cy < p.cel->height; ++cy) {
      // A cel may hang over any edge, with negative positions too; the parts outside the canvas
      // are skipped.
      const std::int64_t y = std::int64_t{p.y} + cy;
      if (y < 0 || y >= static_cast<std::int64_t>(h)) continue;
      for (int cx = 0; cx < p.cel->width; ++cx) {
        const std::int64_t x = std::int64_t{p.x} + cx;
        if (x < 0 || x >= static_cast<std::int64_t>(w)) continue;
        std::uint32_t r, g, b, a;
        const std::size_t i = static_cast<std::size_t>(cy) * cw + static_cast<std::size_t>(cx);
        if (doc.depth == 32) {
          const std::uint8_t* s = pixels.data() + 4 * i;
          r = s[0], g = s[1], b = s[2], a = s[3];
        } else {
          const std::uint8_t index = pixels[i];
          // On a background layer the transparent index is an ordinary colour. The test comes
          // before the palette check, so a skipped index needs no palette entry.
          if (!background && index == doc.transparentIndex) continue;
          if (index >= doc.palette.size()) {
            AseReport fault = FaultIn(AseFault::paletteIndexOutside, frame);
            fault.number = index;
            fault.extra = static_cast<std::uint32_t>(doc.palette.size());
            return fault;
          }
          const std::uint32_t c = doc.palette[index];
          r = c >> 24, g = (c >> 16) & 255, b = (c >> 8) & 255, a = c & 255;
        }
        Over(rgba.data() + (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4, r, g, b,
             (a * opacity + 127) / 255);
      }
    }
  }
  return {};
}

// What number and extra mean depends on the fault: width and height of a cel, colour index and
// palette size, or the layer's number in extra.
std::string AseFaultText(const AseReport& r) {
  const std::string in = r.frame >= 0 ? " in frame " + std::to_string(r.frame + 1) : "";
  auto layer = [&r] {
    std::string clean;
    // Control characters become question marks, so a name cannot break the message into lines. The
    // cast keeps bytes from 0x80 up, as in UTF-8 names, from looking negative and being replaced.
    for (char c : r.name) clean += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return "layer " + std::to_string(r.extra + 1) + " \"" + clean + "\"";
  };
  switch (r.fault) {
    case AseFault::none: return "no fault";
    case AseFault::notDocument: return "not an .aseprite document (no header with the magic number A5E0)";
    case AseFault::cutShort: return "the document is cut short" + in;
    case AseFault::badFrame: return "the document is damaged: a frame header is wrong" + in;
    case AseFault::badChunk: return "the document is damaged: a chunk does not fit its size" + in;
    case AseFault::grayscale: return "the document is grayscale; RGBA and indexed documents are read";
    case AseFault::badDepth:
      return "the document's colour depth is " + std::to_string(r.number) + " bits; RGBA (32) and indexed (8) are read";
    case AseFault::tilemap: return "the document draws a tilemap (" + layer() + "); tilemaps are not read";
    case AseFault::blendMode: {
      const char* name = BlendName(r.number);
      return "the document uses the blend mode " + (name ? std::string(name) : "number " + std::to_string(r.number)) +
             " (" + layer() + "); only Normal is read";
    }
    case AseFault::celTooLarge:
      return "a cel of " + std::to_string(r.number) + " x " + std::to_string(r.extra) + " pixels" + in +
             " is larger than a document of this canvas can need";
    case AseFault::inflatesTooMuch: return "the document's cels inflate to more pixels than its frames can hold";
    case AseFault::brokenPixelData:
      return "the document is damaged: a cel's compressed pixels do not inflate to its size" + in;
    case AseFault::paletteIndexOutside:
      return "the document is damaged: a pixel" + in + " has the colour index " + std::to_string(r.number) +
             " and the palette " + std::to_string(r.extra) + " entries";
    case AseFault::badLink: return "the document is damaged: a linked cel" + in + " leads to no cel";
  }
  return "the document is damaged";
}

}  // namespace vask::pictures
