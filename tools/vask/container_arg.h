#pragma once
// The container a command reads, from its command line to the file layer:
// written once for every command, so each takes its file, its kind and its
// refusals alike.
#include <optional>
#include <string>
#include <vector>

#include "core/open.h"
#include "core/program.h"
#include "format/records.h"
#include "text/text.h"
#include "tools/vask/arguments.h"
#include "tools/vask/batch.h"

namespace vask::cli {

// As the command line gives it.
struct ContainerArg {
  std::string arg;                  // the bytes of the name
  std::optional<std::string> kind;  // --kind, known to name a kind
};

// --kind, when given, must name a kind: "" or the usage problem.
std::string TakeKindOption(const Args& a, std::optional<std::string>& kind);
// A command line that names one container (and may give --kind): "" or the
// usage problem ("no file given", "one file at a time", "unknown kind X").
std::string TakeOneContainer(const Args& a, ContainerArg& out);
// A command line that names any number of containers (batch.h), and may
// give --kind for all of them: "" or the usage problem. With `stdinAllowed`
// "-" is a container on standard input, once, with --kind.
std::string TakeContainers(const Args& a, bool stdinAllowed, BatchRequest& b, std::optional<std::string>& kind);

// Whose words a refusal is in: the program whose opening a command imitates.
enum class Voice { viewer, editor };

// As the file layer takes it.
struct Container {
  std::string arg;  // as given, for messages
  tstring path;     // the same bytes in the build's text
  SpriteKind kind = SpriteKind::spr;
};

// The name in the build's text and the kind (from --kind or the extension).
// A name the build cannot carry, or one whose extension names no kind, is
// refused (printed, in `voice`'s words for the extension) and gives nullopt.
std::optional<Container> ResolveContainer(const ContainerArg& c, Voice voice);

// Prints `voice`'s refusal of the container for `failure`, or the name
// problem the file layer found instead (too long, a device...), and returns
// kExitRefused.
// `why`, when given, is the cause in words instead of the failure's.
int RefuseContainer(const Container& c, OpenFailure failure, FileError errorCode, Voice voice,
                    const std::string& why = {});

// The name of a container in English lines: "standard input" for "-".
std::string ContainerLabel(const std::string& arg);

// Reads the container whole into `bytes` (sized to it) and checks it as the
// openings check it, from its file or, for "-", from standard input; a
// refusal's cause in words, where the failure does not tell it, in `why`.
ProbeResult ProbeContainerArg(const Container& c, int frameLimit, std::vector<std::uint8_t>& bytes, std::string& why);

// Opens the container as Vaskview opens it, with frame 1 drawn into the pane
// and buffers at the file's size. On a refusal says why and returns false.
bool OpenForViewing(ViewerState& s, const Container& c);

}  // namespace vask::cli
