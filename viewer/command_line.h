#pragma once
// Vaskview's command line: one container path that pre-fills the Open dialog
// of its kind. Anything unusable is ignored without a word.
#include <string>
#include <string_view>

#include "core/follow.h"
#include "core/program.h"
#include "text/text.h"

namespace vask {

// startKind values: which open command the main window posts at creation.
inline constexpr int kStartNone = 0;
inline constexpr int kStartSpr = 1;
inline constexpr int kStartGra = 2;
inline constexpr int kStartEft = 3;

// Takes the whole text after the program name as one path. Accepted: 3 to
// 259 units (bytes in the code-page build) as received; double quotes are
// dropped wherever they stand; a folder separator ('\\' or '/') must occur;
// the last four units, letters folded, must be ".spr", ".gra" or ".eft".
// The code-page build looks at single bytes, so a trail byte 0x5C counts as
// a backslash. All three dialog paths are emptied first; an accepted path
// goes into the buffer of its kind.
void ParseCommandLine(const tchar* text, ViewerState& s, int& startKind);

// ParseCommandLine for a command line whose text may not be the name given:
// with `exact` false the text holds a look-alike of it (a character the
// build's text cannot hold exactly became another, or '?'), which may name
// another file. A command line the rules would accept is then refused
// instead: false, nothing pre-filled and startKind none, and the program
// starts with the box for a name this build cannot carry.
bool ParseGivenCommandLine(const tchar* text, bool exact, ViewerState& s, int& startKind);

// `vaskview --open PATH`: the container is opened at start without the Open
// dialog. Only a command line whose first argument is "--open" is read this
// way; any other keeps to ParseCommandLine. "--" ends the options, as
// elsewhere: `vaskview --open -- PATH` opens PATH, whatever it starts with.
struct OpenOption {
  bool given = false;    // the first argument is --open
  bool hasPath = false;  // and a path follows it (further arguments are ignored)
  bool carried = true;   // false: the path's bytes are no text of this build
  tstring path;
};
OpenOption ParseOpenOption(int argc, const char* const* argv);

// Where the path of `--open` stands among the arguments (argv[0] the
// program): 2, or 3 behind a "--"; argc or more when no path follows, 0
// when the first argument is not --open. For both entries' argument types.
template <class Char>
int OpenPathIndex(int argc, const Char* const* argv) {
  const auto is = [](const Char* arg, std::string_view want) {
    for (const char c : want)
      if (*arg++ != static_cast<Char>(c)) return false;
    return *arg == Char{};
  };
  if (argc < 2 || !is(argv[1], "--open")) return 0;
  return argc > 2 && is(argv[2], "--") ? 3 : 2;
}

// TakeNoFollow (core/follow.h) for the command line as Windows hands it,
// one text: past a first --no-follow (quoted or not) and the blanks behind it, with `found`
// set; else the whole text.
const tchar* SkipNoFollow(const tchar* commandLine, bool& found);

// `vaskview --help` (or -h) prints ViewerHelpText to standard output and ends.
bool WantsHelp(int argc, const char* const* argv);
// UTF-8, for the terminal.
std::string ViewerHelpText();

// The arguments after the program name (and after a first argument "--",
// which ends the options) joined by single blanks and turned from the
// locale's encoding into the build's text; empty when there are none.
// `exact` (when given) tells whether the text names exactly the bytes
// given; when not, the text is a look-alike for ParseGivenCommandLine.
tstring CommandLineFromArgs(int argc, const char* const* argv, bool* exact = nullptr);

// The same for a command line as Windows hands it, one text: past a first
// "--" (quoted or not) and the blanks behind it, or the whole text.
const tchar* SkipEndOfOptions(const tchar* commandLine);

}  // namespace vask
