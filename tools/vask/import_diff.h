#pragma once
// What `vask import` reports about each imported picture: the pixels that
// change against the frame being replaced, the colours RGB565 merges, and
// the opaque pixels that pack to the key colour's RGB565 value (they would
// be keyed out once the frame goes through a BMP with that key again).
#include <cstdint>
#include <span>
#include <vector>

#include "core/canvas.h"
#include "core/program.h"
#include "editor/bitmap_check.h"
#include "tools/vask/png.h"

namespace vask::cli {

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
ImportPicture PictureFromPng(const PngPicture& png, std::int32_t transparent);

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

// `oldFrame` and `newFrame` are run lists of a spr/gra frame on canvas `g`.
// `key` is the transparent colour given (-1: none, no collisions counted).
ImportDiff DiffImport(std::span<const std::uint8_t> oldFrame, std::span<const std::uint8_t> newFrame,
                      const CanvasGeometry& g, const ImportPicture& picture, std::int32_t key);

}  // namespace vask::cli
