#pragma once
// The colouring schemes as vask names them: by the number `--scheme` takes
// (0 none, 1-40) or by the name the viewer's status text shows. The status
// counts from 1 ("graの着色方法 =  3/41 NAME" is scheme 2), so `vask schemes`
// lists both numbers side by side.
#include <optional>
#include <string>

#include "tools/vask/arguments.h"

namespace vask::cli {

// A scheme's number from "0"-"40" or from its name ("none" is 0); nullopt
// for anything else.
std::optional<int> ParseScheme(const std::string& word);

// --scheme of `a` into `scheme` (kept when absent): "" or the usage problem.
std::string TakeSchemeOption(const Args& a, int& scheme);

// The usage problem of a --scheme value that names no scheme.
inline constexpr const char* kSchemeProblem =
    "--scheme takes a number from 0 to 40 or a scheme's name (vask schemes lists them)";

}  // namespace vask::cli
