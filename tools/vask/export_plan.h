#pragma once
// What `vask export` is asked for, and what each container will write: every
// picture's name, known from the header and frame table before any picture
// is drawn, so that names that clash (in one container or between two) are
// refused before anything is written.
#include <optional>
#include <string>
#include <vector>

#include "core/program.h"
#include "pictures/animation.h"
#include "text/text.h"
#include "tools/vask/batch.h"
#include "tools/vask/container_arg.h"
#include "tools/vask/document_export.h"
#include "tools/vask/naming.h"
#include "tools/vask/sheet_export.h"

namespace vask::cli {

extern const char* const kExportUsage;

enum class AnimationFormat { gif, webp };

// What the command line asks for.
struct ExportRequest {
  BatchRequest batch;
  std::optional<std::string> kind;
  std::optional<std::string> animate;  // --animate OUT: one animation instead of frame files
  AnimationFormat animation = AnimationFormat::gif;
  int fps = pictures::kAnimationDefaultFps;
  bool png = false;
  bool alpha = false;
  bool layers = false;
  bool mask = false;
  bool opaque = false;
  int scheme = 0;
  bool framesGiven = false;
  int first = 1;  // 1-based, inclusive
  int last = kViewerFrameLimit;
  NamePattern pattern;
  std::optional<std::string> dir;  // -o
  bool json = false;
  bool dryRun = false;
  SheetRequest sheet;        // --sheet: one sheet instead of frame files
  DocumentRequest document;  // --format aseprite: one layered document
};

// One picture to write: a frame (or one eft layer of it) and its name.
struct Output {
  int frame = 0;   // 0-based
  int layer = -1;  // eft layer, or -1 for the whole frame
  std::string path;
  tstring target;  // path in the build's text
};

// One container's export as planned.
struct ExportPlan {
  BatchItem item;
  int code = 0;         // not 0: refused while planning (the message is out)
  std::string refusal;  // its cause, for a JSON report
  int first = 0;        // the frames, 1-based, inclusive
  int last = 0;
  std::vector<Output> outputs;
  std::vector<std::string> folders;  // to make before the first picture, in order
};

// The container's name, kind, header and frame table as Vaskview opens them,
// the frame range against its count, and every picture's name (checked as
// the build can carry it, none the container itself, no two alike). The
// exit code: 0 planned, else refused (the message printed).
int PlanExport(const ExportRequest& o, ExportPlan& p);

// The names of all plans claimed together: 0, or the usage exit after the
// message when two containers would write one file.
int ClaimExportNames(const std::vector<ExportPlan>& plans);

}  // namespace vask::cli
