#pragma once
// Layered pixel-art documents (.aseprite, .ase), written and read as the
// format's published file-format description lays them out: a 128-byte
// header, then frames of chunks (layers, cels, tags, palettes ...), all
// little-endian, cel pixels compressed with zlib. Written: RGBA documents
// of plain layers, a cel for each layer a frame draws on. Read: RGBA and
// indexed documents, each frame composited from its visible layers with
// the normal blend mode and their opacities.
//
// A document is outside input: every size is checked against the bytes
// that are there before it is used, a cel's pixels inflate into a buffer of
// exactly the size its header gives, and what all cels of a document may
// inflate to is capped (AseLimits), so a small file cannot make a large
// amount of work or memory.
//
// zlib does the compressing, so this is built where zlib is (Linux).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vask::pictures {

// ---- Writing -------------------------------------------------------------

// Cels are compressed at zlib's default level, as the PNG export's RGB rows.
inline constexpr int kAseCompressionLevel = 6;

struct AseLayerSpec {
  std::string name;            // UTF-8
  std::uint8_t opacity = 255;  // the layer's own, applied over its cels
  std::string note;            // the layer's user data text; empty for none
};

struct AseTagSpec {
  std::string name;
  int from = 0;  // frames, 0-based, inclusive
  int to = 0;
};

struct AseDocumentShape {
  int width = 0;
  int height = 0;
  std::vector<AseLayerSpec> layers;  // bottom first
  std::vector<int> durations;        // one a frame, in milliseconds (1 to 65535)
  std::vector<AseTagSpec> tags;
};

// The cel chunk of `layer` for a frame whose picture is `rgba` (top-down,
// width × height): a compressed image cropped to the pixels whose alpha is
// not 0. `chunk` is left empty when there are none (the frame then has no
// cel on that layer). Any thread may call it. False when zlib fails.
bool EncodeAseCel(std::span<const std::uint8_t> rgba, int width, int height, int layer,
                  std::vector<std::uint8_t>& chunk);

// The document, frame by frame: the header and the first frame's layer,
// colour profile and tag chunks come from the shape; each AddFrame takes
// that frame's cel chunks (from EncodeAseCel, empty ones skipped).
class AseWriter {
 public:
  explicit AseWriter(const AseDocumentShape& shape);
  void AddFrame(std::span<const std::vector<std::uint8_t>> cels);
  // The whole file, once every frame of the shape has been added.
  std::vector<std::uint8_t> Finish();

 private:
  AseDocumentShape shape_;
  std::vector<std::uint8_t> out_;
  int frames_ = 0;
};

// ---- Reading -------------------------------------------------------------

enum class AseFault {
  none,
  notDocument,          // no document header (size, magic number 0xA5E0)
  cutShort,             // the file ends inside the header, a frame or a chunk
  badFrame,             // a frame header's magic number or size is wrong
  badChunk,             // a chunk's size or its fields do not fit it
  grayscale,            // a grayscale document (AseReport::number: its depth)
  badDepth,             // a colour depth that is none of 8, 16 and 32
  tilemap,              // a visible tilemap layer, or a tilemap cel (AseReport::name: the layer)
  blendMode,            // a visible layer with another blend mode (number: the mode, name: the layer)
  celTooLarge,          // a cel larger than AseLimits::celBytes (number: its width, extra: its height)
  inflatesTooMuch,      // all cels together past AseLimits::totalBytes
  brokenPixelData,      // a cel's zlib data cannot be inflated to its size
  paletteIndexOutside,  // an indexed pixel past the palette (number: the index, extra: the palette's size)
  badLink,              // a linked cel that leads to no cel of its layer
};

struct AseReport {
  AseReport() = default;
  AseReport(AseFault f) : fault(f) {}  // NOLINT(google-explicit-constructor)
  AseFault fault = AseFault::none;
  int frame = -1;  // 0-based, when the fault lies in a frame
  std::string name;
  std::uint32_t number = 0;
  std::uint32_t extra = 0;
  bool Ok() const { return fault == AseFault::none; }
};

// The fault in words, one line: "the document uses the blend mode Multiply
// (layer 2 "shade"); only Normal is read".
std::string AseFaultText(const AseReport& report);

struct AseLimits {
  std::size_t celBytes = 64u << 20;       // one cel's pixels
  std::uint64_t totalBytes = 1ull << 30;  // every cel drawn from one document, links included
};

struct AseLayer {
  std::uint16_t flags = 0;  // 1 visible, 8 background, 64 reference ...
  std::uint16_t type = 0;   // 0 image, 1 group, 2 tilemap
  std::uint16_t childLevel = 0;
  std::uint16_t blendMode = 0;
  std::uint8_t opacity = 255;  // already 255 when the header says opacities are not valid
  std::string name;
  bool shown = false;  // visible, its groups visible, and no reference layer
};

struct AseTag {
  int from = 0;
  int to = 0;
  std::string name;
};

struct AseCel {
  int layer = 0;
  int x = 0;
  int y = 0;
  std::uint8_t opacity = 255;
  int type = 0;  // 0 raw, 1 linked, 2 compressed, 3 compressed tilemap
  int zIndex = 0;
  int linkFrame = 0;  // type 1
  int width = 0;      // types 0 and 2
  int height = 0;
  std::span<const std::uint8_t> pixels;  // the raw or compressed bytes, inside the file
};

struct AseDocument {
  int width = 0;
  int height = 0;
  int depth = 0;  // 32 RGBA, 16 grayscale, 8 indexed
  std::uint32_t flags = 0;
  std::uint8_t transparentIndex = 0;
  std::vector<int> durations;
  std::vector<AseLayer> layers;  // in the order of their chunks (the layer index)
  std::vector<AseTag> tags;
  std::vector<std::uint32_t> palette;     // 0xRRGGBBAA
  std::vector<std::vector<AseCel>> cels;  // a list for each frame
  int Frames() const { return static_cast<int>(durations.size()); }
};

// Reads the header and every frame's chunks, checking each size against the
// file; the cels' pixels are not looked at yet. Refuses what DrawAseFrame
// could not composite as the document shows it: grayscale, and visible
// tilemap layers or blend modes other than normal. `doc` points into `file`.
AseReport ReadAseDocument(std::span<const std::uint8_t> file, AseDocument& doc);

// What the pixels of a document's cels have inflated to so far.
struct AseBudget {
  AseLimits limits;
  std::uint64_t used = 0;
};

// Frame `frame` (0-based) as top-down RGBA of the canvas: the cels of its
// shown layers in layer order (each cel's z-index moving it up or down),
// each laid over what is below with the normal blend mode at its opacity
// times its layer's; straight alpha, transparent where nothing is drawn.
AseReport DrawAseFrame(const AseDocument& doc, int frame, AseBudget& budget, std::vector<std::uint8_t>& rgba);

}  // namespace vask::pictures
