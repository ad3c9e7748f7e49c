#include "tools/vask/export_plan.h"

#include <set>
#include <string_view>

#include "core/frame_read.h"
#include "tools/vask/cli.h"
#include "tools/vask/messages.h"
#include "tools/vask/paths.h"

namespace vask::cli {

namespace {

// The folder the pattern's names are in: -o, else beside the container; a
// pattern with {dir}/ mirrors the folders below the folder argument, so
// there it starts from that argument. Empty: the name alone, as the viewer's
// default name keeps a path given without folder.
std::string BaseFolder(const ExportRequest& o, const BatchItem& item) {
  if (o.dir) return *o.dir;
  if (o.pattern.usesDir && !item.dir.empty()) return item.root;
  return item.arg.find_first_of(kPathSeparators) == std::string::npos ? std::string() : DirName(item.arg);
}

// The header and frame table as the viewer's opening checks them: the frame
// count, or an exit code.
std::optional<int> ReadFrameCount(const ExportRequest& o, ExportPlan& p, const Container& input, int& frames) {
  ContainerFrameReader reader;
  const ProbeResult head = OpenFrameReader(input.path.c_str(), input.kind, kViewerFrameLimit, reader);
  if (head.failure != OpenFailure::none) return RefuseContainer(input, head.failure, head.errorCode, Voice::viewer);
  frames = head.header.frameCount;
  p.first = o.first;
  p.last = o.framesGiven ? o.last : frames;
  if (p.last > frames)
    return Usage(kExportUsage, Shown(input.arg) + ": the container has " + std::to_string(frames) + " frames");
  return std::nullopt;
}

}  // namespace

int PlanExport(const ExportRequest& o, ExportPlan& p) {
  ForgetProblems();
  const auto input = ResolveContainer(ContainerArg{p.item.arg, o.kind}, Voice::viewer);
  if (!input) return kExitRefused;
  if (o.layers && input->kind != SpriteKind::eft)
    return Usage(kExportUsage, Shown(p.item.arg) + ": --layers needs an eft container");
  int frames = 0;
  if (const auto exit = ReadFrameCount(o, p, *input, frames)) return *exit;
  // An animation, a sheet or a document: one file, named by its own option.
  if (o.animate || o.sheet.sheet || o.document.on) return kExitOk;
  const std::string base = BaseFolder(o, p.item);
  const std::string stem = StemOf(p.item.arg);
  const std::string extension = o.png ? ".png" : ".bmp";
  std::set<std::string> seen;
  for (int f = p.first - 1; f < p.last; ++f) {
    for (int layer = o.layers ? 0 : -1; layer < (o.layers ? kEftLayers : 0); ++layer) {
      const std::string name = ExpandName(o.pattern, stem, f + 1, layer, extension, p.item.dir);
      const std::string out = Joined(base, name);
      if (!seen.insert(out).second)
        return Usage(kExportUsage, "--name gives two pictures the same name " + name + " (add {frame} or {layer})");
      const auto target = PathText(out);
      if (!target) return RefuseName(out);
      if (SameFile(input->path, *target, false)) return RefuseOverwritingInput(out, input->arg);
      if (p.folders.empty() || p.folders.back() != DirName(out)) p.folders.push_back(DirName(out));
      p.outputs.push_back({f, layer, out, *target});
    }
  }
  // Without -o nothing is made: the pictures go where the containers are.
  if (!o.dir) p.folders.clear();
  return kExitOk;
}

int ClaimExportNames(const std::vector<ExportPlan>& plans) {
  OutputNames names;
  for (std::size_t i = 0; i < plans.size(); ++i)
    for (const Output& out : plans[i].outputs)
      if (const auto other = names.Claim(out.path, i))
        return RefuseNameClash(kExportUsage, out.path, plans[*other].item.arg, plans[i].item.arg,
                               "add {dir}/ to --name");
  return kExitOk;
}

}  // namespace vask::cli
