#pragma once
// `vask export`'s work on one planned container: drawn as the viewer draws
// it, each picture encoded and written (or, in a dry run, only encoded) in
// frame order, or the frames as one animation.
#include "tools/vask/batch.h"
#include "tools/vask/export_plan.h"

namespace vask::cli {

// How the pictures of one container go out.
struct ExportMode {
  bool alone = true;                // the only container: its own progress line on a terminal
  unsigned workers = 1;             // threads that encode and write beside the drawing one (0: none)
  BatchProgress* counts = nullptr;  // pictures done, for a batch's progress line
};

// Draws and writes the plan's pictures; the listing (or the container's
// JSON object) on standard output. The exit code.
int ExportPictures(const ExportRequest& o, const ExportPlan& plan, const ExportMode& mode);

// The frames as one GIF or WebP, written whole through the atomic writer
// once every frame is encoded.
int ExportAnimation(const ExportRequest& o, const ExportPlan& plan);

// The frames as one sheet (--sheet) or one layered document (--format
// aseprite). The exit code.
int ExportWhole(const ExportRequest& o, const ExportPlan& plan);

}  // namespace vask::cli
