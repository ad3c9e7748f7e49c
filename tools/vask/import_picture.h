#pragma once
// The pictures `vask import` takes, read and checked the way Vaskmend's
// "open bmp" reads and checks a BMP (a PNG by vask's own rules), from a file
// or, for the name "-", from standard input.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/program.h"
#include "format/bmp.h"
#include "pictures/png.h"
#include "platform/files.h"

namespace vask::cli {

struct Pair {
  int frame = 0;  // 1-based as given
  std::string image;
};

struct Pending {
  Pair pair;
  bool png = false;
  bool fromStdin = false;
  std::vector<std::uint8_t> bytes;
  FileInfo identity;  // the file read (none for standard input)
  BitmapCheck check;
  pictures::PngPicture picture;
};

// A PNG is no Vaskmend input, so its limit is ours: far above any picture of
// an 800 × 600 canvas, however badly compressed.
inline constexpr std::uint64_t kMaxPngFileSize = 16u << 20;

// Reads and checks one picture for the canvas of `s`'s left pane, up to the
// point where Vaskmend would ask for the transparent colour. A refusal is
// printed: "vask: PICTURE: cause", then Vaskmend's text where it has one.
// `out`'s buffers are reused from picture to picture.
bool ReadPicture(const Pair& pair, const EditorState& s, Pending& out);

// "RRGGBB" (or "#RRGGBB") as 0xRRGGBB, "none" as -1; nullopt otherwise.
std::optional<std::int32_t> ParseColour(std::string text);

}  // namespace vask::cli
