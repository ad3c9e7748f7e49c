/*
 * Takes a container from the command line to checked bytes or an opened viewer state, and prints
 * the refusal when that fails. The Take functions only validate and return a problem text, empty
 * when all is well, which the caller turns into a usage message. ResolveContainer then settles
 * path and kind, and its result feeds ProbeContainerArg or OpenForViewing. ResolveContainer and
 * OpenForViewing report their own failures, so callers need only stop, whereas ProbeContainerArg
 * prints nothing and leaves the report to its caller.
 */
#include "tools/vask/container_arg.h"

#include <algorithm>

#include "editor/open.h"
#include "tools/vask/causes.h"
#include "tools/vask/cli.h"
#include "tools/vask/messages.h"
#include "tools/vask/paths.h"
#include "tools/vask/stdio.h"
#include "viewer/open.h"

namespace vask::cli {

std::string TakeKindOption(const Args& a, std::optional<std::string>& kind) {
  kind = a.Value("--kind");
  // The empty file name gives KindFor no extension to go by, so the option's value alone decides.
  if (kind && !KindFor("", kind)) return "unknown kind " + *kind;
  return {};
}

std::string TakeOneContainer(const Args& a, ContainerArg& out) {
  if (a.positional.size() != 1) return a.positional.empty() ? "no file given" : "one file at a time";
  out.arg = a.positional[0];
  if (std::string problem = EmptyNameProblem(out.arg, "FILE"); !problem.empty()) return problem;
  return TakeKindOption(a, out.kind);
}

std::string TakeContainers(const Args& a, bool stdinAllowed, BatchRequest& b, std::optional<std::string>& kind) {
  if (std::string problem = TakeBatchOptions(a, b); !problem.empty()) return problem;
  if (std::string problem = TakeKindOption(a, kind); !problem.empty()) return problem;
  // TakeBatchOptions has to run first, since it fills the list counted here.
  const auto stdins = std::count_if(b.args.begin(), b.args.end(), IsStandardStream);
  if (stdins > 0 && !stdinAllowed) return "this command reads no container from standard input (-); ./- names a file";
  if (stdins > 1) return "standard input (-) can be read once";
  // A stream has no extension from which the kind could be derived.
  if (stdins > 0 && !kind) return "a container on standard input (-) needs --kind";
  return {};
}

std::string ContainerLabel(const std::string& arg) { return IsStandardStream(arg) ? kStandardInputName : arg; }

ProbeResult ProbeContainerArg(const Container& c, int frameLimit, std::vector<std::uint8_t>& bytes, std::string& why) {
  if (!IsStandardStream(c.arg)) {
    bytes.clear();
    return ProbeContainerFileSized(c.path.c_str(), c.kind, frameLimit, bytes);
  }
  std::string cause;
  const StdinRead r = ReadStandardInput(kMaxFileSize, bytes, cause);
  if (r == StdinRead::tooLarge) return ProbeFailure(OpenFailure::tooLarge);
  if (r != StdinRead::ok) {
    // Only a failed read needs words of its own; an input that is too large is already told by its
    // failure code, so `why` stays as the caller passed it.
    why = StdinCause(r, kMaxFileSize, cause);
    return ProbeFailure(OpenFailure::readFailed);
  }
  return ProbeContainerBytes(c.kind, bytes, frameLimit);
}

std::optional<Container> ResolveContainer(const ContainerArg& c, Voice voice) {
  const auto path = PathText(c.arg);
  if (!path) {
    RefuseName(c.arg);
    return std::nullopt;
  }
  const auto kind = KindFor(c.arg, c.kind);
  if (!kind) {
    // RefuseContainer reads only the name and the path, so the kind given here has no effect on
    // the message.
    RefuseContainer(Container{c.arg, *path, SpriteKind::spr}, OpenFailure::extension, FileError::none, voice);
    return std::nullopt;
  }
  return Container{c.arg, *path, *kind};
}

// Prints two messages: the cause in plain words, then the imitated program's own refusal. A given
// `why` replaces only the first; the second always follows from `failure`. A name problem is
// reported by RefusedAsName alone and ends the call early.
int RefuseContainer(const Container& c, OpenFailure failure, FileError errorCode, Voice voice, const std::string& why) {
  if (RefusedAsName(c.arg, errorCode)) return kExitRefused;
  const int frameLimit = voice == Voice::editor ? kEditorFrameLimit : kViewerFrameLimit;
  FileProblem(ContainerLabel(c.arg), why.empty() ? OpenFailureCause(failure, errorCode, frameLimit, c.arg) : why);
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
  // Loading can succeed and still leave the pane without a canvas, so this is checked apart from
  // the load result.
  if (!s.pane.HasCanvas()) {
    FileProblem(c.arg, "out of memory for the canvas");
    return false;
  }
  return true;
}

}  // namespace vask::cli
