#pragma once
// What an import reports about each picture (vask import, scripts): the pixels that
// change against the frame being replaced, the colours RGB565 merges, and
// the opaque pixels that pack to the key colour's RGB565 value (they would
// be keyed out once the frame goes through a BMP with that key again).
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "format/bmp.h"
#include "format/canvas_geometry.h"
#include "pictures/png.h"

namespace vask::pictures {

// An imported picture as the encoder sees it, top-down: each pixel's 24-bit
// colour 0x00RRGGBB and whether it becomes part of a run.
struct ImportPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> colour;
  std::vector<std::uint8_t> opaque;  // 1 opaque, 0 left out
};

// A checked BMP read with the palette the encoder uses (4 and 8 bits), and
// the transparent colour (-1 for none) compared on all 24 bits.
ImportPicture PictureFromBmp(std::span<const std::uint8_t> bytes, const BitmapCheck& check, const BmpPalette& palette,
                             std::int32_t transparent);

// A decoded PNG: with transparency in the file, alpha 0 is left out and any
// other alpha is opaque; without it, the transparent colour decides as for a BMP.
ImportPicture PictureFromPng(const pictures::PngPicture& png, std::int32_t transparent);

// Pixels as 24-bit bottom-up BMP rows (stride 3 × width rounded up to 4) in
// which every left-out pixel holds `key`, a colour no opaque pixel has; the
// encoder then leaves out exactly those pixels.
std::vector<std::uint8_t> KeyedBmpRows(const ImportPicture& picture, std::uint32_t& key);

struct MergedGroup {
  std::uint16_t packed = 0;
  std::vector<std::uint32_t> colours;  // the first few colours that became `packed`
  int total = 0;                       // how many distinct colours did
};

struct ImportDiff {
  std::int64_t pixels = 0;            // canvas pixels
  std::int64_t changed = 0;           // covered or not, or RGB565 value, differs from the replaced frame
  std::int64_t transparent = 0;       // pixels left out of the runs
  int mergedColours = 0;              // distinct colours sharing their RGB565 value with another
  int mergedValues = 0;               // the RGB565 values they became
  std::vector<MergedGroup> examples;  // the first three such values
  std::int64_t collisions = 0;        // opaque pixels packing to the key's RGB565 value
  int firstCollisionX = -1;
  int firstCollisionY = -1;
};

// `oldFrame` and `newFrame` are run lists of a spr/gra frame on canvas `g`,
// `newFrame` the encoder's of `picture`. `key` is the transparent colour
// given (-1: none, no collisions counted).
ImportDiff DiffImport(std::span<const std::uint8_t> oldFrame, std::span<const std::uint8_t> newFrame,
                      const CanvasGeometry& g, const ImportPicture& picture, std::int32_t key);

// The same reports, one picture after another, computed from the new
// frame's runs: `newFrame` is what the encoder made of the picture, so its
// runs are the opaque pixels and only they are looked at (a picture that is
// mostly transparent costs little). The distinct colours are marked in a
// table of every 24-bit colour by its RGB565 value, kept from picture to
// picture and cleared only where a picture marked it; nothing is sorted.
class ImportDiffer {
 public:
  ImportDiffer();
  ImportDiffer(const ImportDiffer&) = delete;
  ImportDiffer& operator=(const ImportDiffer&) = delete;

  ImportDiff Diff(std::span<const std::uint8_t> oldFrame, std::span<const std::uint8_t> newFrame,
                  const CanvasGeometry& g, const ImportPicture& picture, std::int32_t key);
  // A checked BMP read from its rows as PictureFromBmp reads it, with no
  // picture made in between.
  ImportDiff Diff(std::span<const std::uint8_t> oldFrame, std::span<const std::uint8_t> newFrame,
                  const CanvasGeometry& g, std::span<const std::uint8_t> bmp, const BitmapCheck& check,
                  const BmpPalette& palette, std::int32_t key);

 private:
  struct Free {
    void operator()(void* p) const;
  };
  void Start(ImportDiff& d, std::int32_t key);
  void Opaque(ImportDiff& d, std::uint32_t colour, int x, int y) {
    const std::uint16_t packed =
        static_cast<std::uint16_t>(((colour >> 8) & 0xF800) | ((colour >> 5) & 0x07E0) | ((colour >> 3) & 0x001F));
    // The bits RGB565 drops, in the order of the colours' values.
    const unsigned dropped = ((colour >> 11) & 0xE0) | ((colour >> 5) & 0x18) | (colour & 0x07);
    std::uint64_t& word = seen_.get()[4 * static_cast<std::size_t>(packed) + (dropped >> 6)];
    marked_.get()[packed] = 1;
    word |= std::uint64_t{1} << (dropped & 63);
    if (keyed_ && packed == keyPacked_) {
      if (d.collisions == 0) {
        d.firstCollisionX = x;
        d.firstCollisionY = y;
      }
      ++d.collisions;
    }
  }
  void Finish(ImportDiff& d);
  void Merged(ImportDiff& d, std::uint16_t packed);

  std::unique_ptr<std::uint64_t, Free> seen_;   // 65536 × 256 bits: the colours seen per RGB565 value
  std::unique_ptr<std::uint8_t, Free> marked_;  // 65536: a value has colours in seen_
  bool keyed_ = false;
  std::uint16_t keyPacked_ = 0;
};

}  // namespace vask::pictures
