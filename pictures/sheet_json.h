#pragma once
// The sprite sheet's JSON in the two forms sheet tools and game engines
// read: "hash" (frames an object keyed by file name) and "array" (frames a
// list, each with its "filename"), with the fields those readers look for:
// frame, rotated, trimmed, spriteSourceSize, sourceSize and duration for
// each cell, and meta with app, version, image, format, size, scale,
// frameTags, layers and slices. Read back, a JSON is outside input: it is
// parsed strictly, nesting and size bounded, and only the cells' names and
// rectangles and the sheet's size are taken from it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vask::pictures {

enum class SheetDataForm { hash, array };

struct SheetRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
};

struct SheetJsonFrame {
  std::string filename;  // UTF-8
  SheetRect frame;       // the cell in the sheet; untrimmed, so also the source size
  int duration = 0;      // milliseconds
};

struct SheetJsonMeta {
  std::string app;
  std::string version;
  std::string image;  // the sheet's file name, as the JSON refers to it
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::string> layers;  // names, bottom first; all normal, opaque
};

// The JSON text, ending with a newline. Names that are not UTF-8 have their
// stray bytes replaced with U+FFFD, so the file stays JSON.
std::string WriteSheetJson(SheetDataForm form, const std::vector<SheetJsonFrame>& frames, const SheetJsonMeta& meta);

// What a sheet JSON says about its cells, in the order it lists them.
struct SheetJsonData {
  std::vector<SheetJsonFrame> frames;  // duration left 0
  std::optional<std::uint32_t> width;  // meta.size, when it is there
  std::optional<std::uint32_t> height;
};

// At most this many bytes of JSON, and this deep, are read.
inline constexpr std::size_t kMaxSheetJsonBytes = 16u << 20;
inline constexpr int kMaxSheetJsonDepth = 64;

// Parses either form. False with `error` in words ("the JSON is not valid
// at line 3, column 7: ...", "frame 2 has no \"frame\" rectangle") when the
// text is not JSON or not a sheet's.
bool ReadSheetJson(std::string_view text, SheetJsonData& data, std::string& error);

}  // namespace vask::pictures
