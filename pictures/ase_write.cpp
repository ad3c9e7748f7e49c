/*
 * Builds a layered RGBA document in memory. EncodeAseCel turns one layer's picture in one frame
 * into a finished cel chunk and shares no state with the writer. The AseWriter constructor writes
 * the header, AddFrame appends the frames in order, and Finish fills in the total size and hands
 * over the bytes. AddFrame must be called once for each duration in the shape, because the
 * header's frame count is taken from there.
 */
#include <zlib.h>

#include <algorithm>

#include "pictures/ase_document.h"
#include "pictures/ase_layout.h"

namespace vask::pictures {

namespace {

using ase::kFrameHeaderBytes;
using ase::kFrameMagic;
using ase::kHeaderBytes;
using ase::kHeaderMagic;

void Put8(std::vector<std::uint8_t>& out, std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
// Low byte first, as the reader's LoadU16Le expects: 0x1234 is stored as 34 12. Higher bits are
// dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put8(out, v);
  Put8(out, v >> 8);
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}
void PutZeros(std::vector<std::uint8_t>& out, std::size_t n) { out.insert(out.end(), n, 0); }
void PutString(std::vector<std::uint8_t>& out, const std::string& s) {
  // The length field has 16 bits, so longer text is cut to 65535 bytes and the field still matches
  // what follows.
  const std::size_t n = std::min<std::size_t>(s.size(), 0xFFFF);
  Put16(out, static_cast<std::uint32_t>(n));
  out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}
// Overwrites four bytes that are already there; at + 4 must not pass the end.
void Patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A chunk: its size (the six bytes of size and type included), type, data.
void PutChunk(std::vector<std::uint8_t>& out, std::uint16_t type, const std::vector<std::uint8_t>& data) {
  Put32(out, static_cast<std::uint32_t>(data.size() + 6));
  Put16(out, type);
  out.insert(out.end(), data.begin(), data.end());
}

// The order and widths must match ReadLayer. All layers are written flat, at child level 0,
// without groups.
std::vector<std::uint8_t> LayerChunk(const AseLayerSpec& layer) {
  std::vector<std::uint8_t> d;
  Put16(d, 1 | 2);  // visible, editable
  Put16(d, 0);      // an image layer
  Put16(d, 0);      // child level
  Put16(d, 0);      // default width and height, ignored
  Put16(d, 0);
  Put16(d, 0);  // normal blend
  // Counts because the header sets bit 0 of its flags; ReadLayer would otherwise take 255.
  Put8(d, layer.opacity);
  PutZeros(d, 3);
  PutString(d, layer.name);
  return d;
}

std::vector<std::uint8_t> UserDataChunk(const std::string& text) {
  std::vector<std::uint8_t> d;
  Put32(d, 1);  // has text
  PutString(d, text);
  return d;
}

// sRGB: the colours are the screen's, as the programs show them.
std::vector<std::uint8_t> ColourProfileChunk() {
  std::vector<std::uint8_t> d;
  Put16(d, 1);
  Put16(d, 0);
  Put32(d, 0);
  PutZeros(d, 8);
  return d;
}

// The fields from the direction to the last single byte add up to the 13 bytes that ReadTags
// skips.
std::vector<std::uint8_t> TagsChunk(const std::vector<AseTagSpec>& tags) {
  std::vector<std::uint8_t> d;
  Put16(d, static_cast<std::uint32_t>(tags.size()));
  PutZeros(d, 8);
  for (const AseTagSpec& t : tags) {
    Put16(d, static_cast<std::uint32_t>(t.from));
    Put16(d, static_cast<std::uint32_t>(t.to));
    Put8(d, 0);   // forward
    Put16(d, 0);  // repeat: unspecified
    PutZeros(d, 6);
    PutZeros(d, 3);  // the old tag colour
    Put8(d, 0);
    PutString(d, t.name);
  }
  return d;
}

}  // namespace

// Crops the picture to the box of its visible pixels and packs that. True with an empty chunk
// means there is nothing to draw, which AddFrame skips; false means that compression failed, and
// the chunk is empty then too.
bool EncodeAseCel(std::span<const std::uint8_t> rgba, int width, int height, int layer,
                  std::vector<std::uint8_t>& chunk) {
  chunk.clear();
  const auto w = static_cast<std::size_t>(width);
  // Sides below 1, or fewer bytes than they need, count as nothing to draw.
  if (width < 1 || height < 1 || rgba.size() < w * static_cast<std::size_t>(height) * 4) return true;
  // The box of the pixels that show.
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rgba.data() + static_cast<std::size_t>(y) * w * 4;
    int first = -1, last = -1;
    for (int x = 0; x < width; ++x)
      if (row[4 * x + 3] != 0) {
        if (first < 0) first = x;
        last = x;
      }
    // A row with no visible pixel leaves the box alone. If every row is like this, right stays -1
    // and no chunk is made.
    if (first < 0) continue;
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < 0) return true;
  // Both edges belong to the box, hence the 1: columns 3 to 5 are 3 wide.
  const std::size_t cw = static_cast<std::size_t>(right) - static_cast<std::size_t>(left) + 1;
  const std::size_t ch = static_cast<std::size_t>(bottom) - static_cast<std::size_t>(top) + 1;
  std::vector<std::uint8_t> pixels(cw * ch * 4);
  for (std::size_t y = 0; y < ch; ++y)
    std::copy_n(rgba.data() + ((static_cast<std::size_t>(top) + y) * w + static_cast<std::size_t>(left)) * 4, cw * 4,
                pixels.data() + y * cw * 4);

  std::vector<std::uint8_t> d;
  Put16(d, static_cast<std::uint32_t>(layer));
  // The box's corner on the canvas puts the cropped pixels back in their place when drawn.
  Put16(d, static_cast<std::uint32_t>(left));
  Put16(d, static_cast<std::uint32_t>(top));
  Put8(d, 255);  // cel opacity
  Put16(d, 2);   // compressed image
  Put16(d, 0);   // z-index
  PutZeros(d, 5);
  Put16(d, static_cast<std::uint32_t>(cw));
  Put16(d, static_cast<std::uint32_t>(ch));
  const std::size_t head = d.size();
  // Room for the worst case. compress2 replaces `packed` with the length really used, and the
  // second resize cuts the rest away, so the chunk size is exact.
  uLongf packed = compressBound(static_cast<uLong>(pixels.size()));
  d.resize(head + packed);
  if (compress2(d.data() + head, &packed, pixels.data(), static_cast<uLong>(pixels.size()), kAseCompressionLevel) !=
      Z_OK)
    return false;
  d.resize(head + packed);
  PutChunk(chunk, 0x2005, d);
  return true;
}

// Writes the fields in the order in which ReadAseDocument takes them.
AseWriter::AseWriter(const AseDocumentShape& shape) : shape_(shape) {
  Put32(out_, 0);  // the file's size, once known
  Put16(out_, kHeaderMagic);
  Put16(out_, static_cast<std::uint32_t>(shape_.durations.size()));
  Put16(out_, static_cast<std::uint32_t>(shape_.width));
  Put16(out_, static_cast<std::uint32_t>(shape_.height));
  Put16(out_, 32);  // RGBA
  Put32(out_, 1);   // layer opacities are valid
  Put16(out_, static_cast<std::uint32_t>(shape_.durations.empty() ? 100 : shape_.durations[0]));  // the old speed field
  Put32(out_, 0);
  Put32(out_, 0);
  Put8(out_, 0);  // transparent index: indexed documents only
  PutZeros(out_, 3);
  Put16(out_, 256);  // colours
  Put8(out_, 1);     // square pixels
  Put8(out_, 1);
  Put16(out_, 0);  // no grid
  Put16(out_, 0);
  Put16(out_, 0);
  Put16(out_, 0);
  // Pads the 44 bytes written so far to 128. Fields added above must stay within that, or the
  // subtraction wraps.
  PutZeros(out_, kHeaderBytes - out_.size());
}

// Takes finished chunks from EncodeAseCel. The body is built first, since the frame header states
// its size and chunk count.
void AseWriter::AddFrame(std::span<const std::vector<std::uint8_t>> cels) {
  std::uint32_t chunks = 0;
  std::vector<std::uint8_t> body;
  // Layers and tags belong to the whole document and are written once, in the first frame. The
  // order of shape_.layers gives the layer numbers that EncodeAseCel is called with.
  if (frames_ == 0) {
    PutChunk(body, 0x2007, ColourProfileChunk());
    ++chunks;
    for (const AseLayerSpec& layer : shape_.layers) {
      PutChunk(body, 0x2004, LayerChunk(layer));
      ++chunks;
      if (!layer.note.empty()) {
        // User data follows the chunk it belongs to.
        PutChunk(body, 0x2020, UserDataChunk(layer.note));
        ++chunks;
      }
    }
    if (!shape_.tags.empty()) {
      PutChunk(body, 0x2018, TagsChunk(shape_.tags));
      ++chunks;
    }
  }
  for (const std::vector<std::uint8_t>& cel : cels) {
    if (cel.empty()) continue;
    body.insert(body.end(), cel.begin(), cel.end());
    ++chunks;
  }
  const int duration = frames_ < static_cast<int>(shape_.durations.size()) ? shape_.durations[frames_] : 100;
  // The size includes the frame header's own 16 bytes, and the reader steps by it.
  Put32(out_, static_cast<std::uint32_t>(kFrameHeaderBytes + body.size()));
  Put16(out_, kFrameMagic);
  // The 16-bit count stops at 0xFFFF; the 32-bit one below is complete, and the reader prefers it.
  Put16(out_, std::min<std::uint32_t>(chunks, 0xFFFF));
  // At least 1, because the reader takes 0 as no duration of its own and falls back to the
  // header's speed.
  Put16(out_, static_cast<std::uint32_t>(std::clamp(duration, 1, 0xFFFF)));
  PutZeros(out_, 2);
  Put32(out_, chunks);
  out_.insert(out_.end(), body.begin(), body.end());
  ++frames_;
}

std::vector<std::uint8_t> AseWriter::Finish() {
  // The size can be known only now; it goes into the four bytes the constructor left at the start.
  // The buffer is then moved out, so the writer is spent.
  Patch32(out_, 0, static_cast<std::uint32_t>(out_.size()));
  return std::move(out_);
}

}  // namespace vask::pictures
