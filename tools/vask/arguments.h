#pragma once
// A vask command's words: options with and without values, positional
// arguments, `--` as the end of options, numbers in range.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vask::cli {

// Thrown nowhere: commands return exit codes. Usage errors print the
// command's usage line on stderr.
struct Args {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name -> value ("" for flags)
  bool help = false;
  std::string error;  // set on a malformed command line

  bool Has(const std::string& name) const;
  std::optional<std::string> Value(const std::string& name) const;
  std::vector<std::string> Values(const std::string& name) const;
};

// True when `arg` is one of `options` (also as --name=value), --help, -h or
// --: the next word after an option that takes a value is not its value
// when it is another option of the same command, so `-o` at the end of a
// line is a missing value rather than a file named "-o".
bool IsOptionWord(const std::string& arg, const std::vector<std::string>& options);

// `valued` lists the options that take a value ("--kind", "-o", ...); every
// other option is a flag. Unknown options are an error, and so is a valued
// option followed by nothing or by another of these options. Every word
// after `--` is positional, whatever it starts with.
Args Parse(const std::vector<std::string>& argv, const std::vector<std::string>& valued,
           const std::vector<std::string>& flags);

// A file name given as an empty word names no file (the file layer would
// take it for the current folder): "" or the usage problem "an empty file
// name for WHAT".
std::string EmptyNameProblem(const std::string& name, const std::string& what);

// Integer parsing with bounds; nullopt when not a number in range.
std::optional<int> ParseInt(const std::string& text, int lo, int hi);

// Option `name` as a number from lo to hi into `value`, which keeps its
// default when the option is absent; false when it is given but is no such
// number.
bool TakeNumber(const Args& a, const std::string& name, int lo, int hi, int& value);

// The output named by -o or --output (-o first), if any.
std::optional<std::string> OutputOption(const Args& a);

// --frames: "A-B" (1-based, A <= B) or one frame number "N", each at most
// `limit`. False for anything else.
bool ParseFrameRange(const std::string& text, int limit, int& first, int& last);

}  // namespace vask::cli
