#pragma once
// vask export --format aseprite: the container as one layered document for
// the pixel-art editor modders use: a frame for each frame with its
// duration, spr and gra as one layer (the PNG export's picture with alpha),
// eft as its eight layers, each cel that layer's runs in their own colours,
// each layer's opacity and note its blend weights; a --frames range named by
// a tag. `vask import --from` reads such a document back.
#include <optional>
#include <string>

#include "tools/vask/arguments.h"
#include "tools/vask/container_arg.h"
#include "tools/vask/frame_pictures.h"

namespace vask::cli {

struct DocumentRequest {
  bool on = false;                 // --format aseprite
  std::optional<std::string> out;  // -o OUT.aseprite (default: beside the container)
};

// --format aseprite and the options that go with it: "" or the usage
// problem. `format` is --format's value.
std::string TakeDocumentOptions(const Args& a, const std::string& format, DocumentRequest& o);

// What the document holds: frames first … last (1-based) of `input`;
// `range` when --frames chose them (the document then tags them).
struct DocumentSource {
  const Container* input = nullptr;
  int first = 1;
  int last = 1;
  bool range = false;
  int fps = 10;
  int workers = 1;  // threads that compress the cels
};

// Draws and compresses every cel (on every core), then writes the document
// whole or not at all. `mode` is the export's; eft layers are drawn opaque.
// The exit code.
int WriteDocument(const DocumentRequest& o, const DocumentSource& src, ViewerState& s, const DrawMode& mode);

// Whether a name is a layered document's (.aseprite or .ase, in any case).
bool IsDocumentName(const std::string& path);

// The tag a document carries for frames first … last (1-based) of its
// container, and back: "frames 3-5". nullopt for a name of another form.
std::string RangeTagName(int first, int last);
std::optional<std::pair<int, int>> ParseRangeTag(const std::string& name);

}  // namespace vask::cli
