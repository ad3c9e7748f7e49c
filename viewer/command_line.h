#pragma once
// Vaskview's command line: one container path that pre-fills the Open dialog
// of its kind. Anything unusable is ignored without a word.
#include <string>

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

// The arguments after the program name joined by single blanks and turned
// from the locale's encoding into the build's text. Empty when there are no
// arguments or the bytes cannot be converted.
tstring CommandLineFromArgs(int argc, const char* const* argv);

}  // namespace vask
