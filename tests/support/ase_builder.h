/*
 * Builds sprite documents in memory from the smallest field up. Put16, Put32 and PutString append
 * little-endian fields to a byte vector, Chunk puts a size and a type in front of a body, and
 * Layer, Cel and LinkedCel return finished chunks. A test sorts these into the frame lists of a
 * Doc, whose Build adds the file header and the frame headers. Values are written as given, so
 * parts that disagree with each other can be built too.
 */
#pragma once
// Layered documents (.aseprite) built byte by byte as the format's
// description lays them out, so a test shows the chunks it feeds a reader:
// a header, frames of chunks, layers, cels compressed with zlib or raw,
// linked cels.
#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vask::testing {

using Bytes = std::vector<std::uint8_t>;

// Keeps the low 16 bits only: Put32 relies on that for its lower half, and a negative coordinate
// comes out in two's complement, -1 as FF FF.
inline void Put16(Bytes& b, std::uint32_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}
inline void PutString(Bytes& b, const std::string& s) {
  Put16(b, static_cast<std::uint32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}
inline Bytes Chunk(std::uint16_t type, const Bytes& data) {
  Bytes b;
  // The size counts its own four bytes and the two of the type: 10 bytes of data give 16.
  Put32(b, static_cast<std::uint32_t>(data.size() + 6));
  Put16(b, type);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A document made by hand: a header, then frames of the chunks given.
struct Doc {
  int width = 4, height = 2, depth = 32;
  std::uint32_t flags = 1;
  std::uint8_t transparentIndex = 0;
  std::vector<std::vector<Bytes>> frames;

  Bytes Build() const {
    Bytes b;
    // Holds the place of the file size, which is known only at the end.
    Put32(b, 0);
    Put16(b, 0xA5E0);
    Put16(b, static_cast<std::uint32_t>(frames.size()));
    Put16(b, static_cast<std::uint32_t>(width));
    Put16(b, static_cast<std::uint32_t>(height));
    Put16(b, static_cast<std::uint32_t>(depth));
    Put32(b, flags);
    Put16(b, 100);
    Put32(b, 0);
    Put32(b, 0);
    b.push_back(transparentIndex);
    // The fields so far take 29 bytes; zeros fill the header up to 128, where the first frame
    // starts.
    b.resize(128, 0);
    for (const auto& chunks : frames) {
      Bytes body;
      for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
      // The frame's size includes its 16-byte header and stands before the chunks, so they are
      // gathered in body first.
      Put32(b, static_cast<std::uint32_t>(16 + body.size()));
      Put16(b, 0xF1FA);
      Put16(b, static_cast<std::uint32_t>(chunks.size()));
      Put16(b, 50);
      Put16(b, 0);
      Put32(b, 0);
      b.insert(b.end(), body.begin(), body.end());
    }
    // Patches the size in, low byte first: 300 bytes give 2C 01 00 00.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(b.size() >> (8 * i));
    return b;
  }
};

inline Bytes Layer(const std::string& name, std::uint16_t flags = 3, std::uint16_t type = 0, std::uint16_t level = 0,
                   std::uint16_t blend = 0, std::uint8_t opacity = 255) {
  Bytes d;
  Put16(d, flags);
  Put16(d, type);
  Put16(d, level);
  Put32(d, 0);
  Put16(d, blend);
  d.push_back(opacity);
  d.insert(d.end(), 3, 0);
  PutString(d, name);
  return Chunk(0x2004, d);
}

// The 16 bytes every cel starts with; type tells what follows: 0 raw pixels, 1 a frame number, 2
// zlib data.
inline Bytes CelHead(int layer, int x, int y, std::uint8_t opacity, int type, int z) {
  Bytes d;
  Put16(d, static_cast<std::uint32_t>(layer));
  Put16(d, static_cast<std::uint32_t>(x));
  Put16(d, static_cast<std::uint32_t>(y));
  d.push_back(opacity);
  Put16(d, static_cast<std::uint32_t>(type));
  Put16(d, static_cast<std::uint32_t>(z));
  d.insert(d.end(), 5, 0);
  return d;
}

inline Bytes Zlib(const Bytes& raw) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(n);
  compress(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()));
  // compress has set n to the length it used; without the cut, the unused rest of the bound would
  // end up in the chunk.
  out.resize(n);
  return out;
}

// A compressed (or raw) image cel.
inline Bytes Cel(int layer, int x, int y, int w, int h, const Bytes& pixels, std::uint8_t opacity = 255, int z = 0,
                 bool compressed = true) {
  Bytes d = CelHead(layer, x, y, opacity, compressed ? 2 : 0, z);
  Put16(d, static_cast<std::uint32_t>(w));
  Put16(d, static_cast<std::uint32_t>(h));
  const Bytes data = compressed ? Zlib(pixels) : pixels;
  d.insert(d.end(), data.begin(), data.end());
  return Chunk(0x2005, d);
}

inline Bytes LinkedCel(int layer, int frame) {
  Bytes d = CelHead(layer, 0, 0, 255, 1, 0);
  Put16(d, static_cast<std::uint32_t>(frame));
  return Chunk(0x2005, d);
}

inline Bytes Rgba(std::initializer_list<std::uint32_t> pixels) {  // 0xRRGGBBAA each
  Bytes b;
  // Highest byte first, the reverse of Put32: 0x11223344 gives 11 22 33 44.
  for (std::uint32_t p : pixels)
    b.insert(b.end(), {std::uint8_t(p >> 24), std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
  return b;
}

}  // namespace vask::testing
