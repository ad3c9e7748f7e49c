#include "tools/vask/container_arg.h"

#include "editor/open.h"
#include "tools/vask/cli.h"
#include "tools/vask/messages.h"
#include "tools/vask/paths.h"
#include "viewer/open.h"

namespace vask::cli {

std::string TakeKindOption(const Args& a, std::optional<std::string>& kind) {
  kind = a.Value("--kind");
  if (kind && !KindFor("", kind)) return "unknown kind " + *kind;
  return {};
}

std::string TakeOneContainer(const Args& a, ContainerArg& out) {
  if (a.positional.size() != 1) return a.positional.empty() ? "no file given" : "one file at a time";
  out.arg = a.positional[0];
  if (std::string problem = EmptyNameProblem(out.arg, "FILE"); !problem.empty()) return problem;
  return TakeKindOption(a, out.kind);
}

std::optional<Container> ResolveContainer(const ContainerArg& c, Voice voice) {
  const auto path = PathText(c.arg);
  if (!path) {
    RefuseName(c.arg);
    return std::nullopt;
  }
  const auto kind = KindFor(c.arg, c.kind);
  if (!kind) {
    const tstring shown = ShownText(c.arg, *path);
    Refusal(voice == Voice::editor ? EditorRefusalText(OpenFailure::extension, shown.c_str())
                                   : ViewerRefusalText(OpenFailure::extension, shown.c_str()));
    return std::nullopt;
  }
  return Container{c.arg, *path, *kind};
}

int RefuseContainer(const Container& c, OpenFailure failure, FileError errorCode, Voice voice) {
  if (RefusedAsName(c.arg, errorCode)) return kExitRefused;
  const tstring shown = ShownText(c.arg, c.path);
  Refusal(voice == Voice::editor ? EditorRefusalText(failure, shown.c_str())
                                 : ViewerRefusalText(failure, shown.c_str()));
  return kExitRefused;
}

bool OpenForViewing(ViewerState& s, const Container& c) {
  NullUi ui;
  const ProbeResult r = LoadViewerContainer(s, ui, c.path.c_str(), c.kind);
  if (r.failure != OpenFailure::none) {
    RefuseContainer(c, r.failure, r.errorCode, Voice::viewer);
    return false;
  }
  if (!s.pane.HasCanvas()) {
    Error("out of memory for the canvas");
    return false;
  }
  return true;
}

}  // namespace vask::cli
