#pragma once
// Shared plumbing of the vask commands: arguments, paths, messages, exits.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/container.h"
#include "core/program.h"
#include "platform/files.h"
#include "text/text.h"

namespace vask::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;  // refused input, or a problem found
inline constexpr int kExitUsage = 2;

// CMake's project version, the one every package and resource carries.
inline constexpr const char* kVersion = VASK_VERSION;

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
// option followed by nothing or by another of these options.
Args Parse(const std::vector<std::string>& argv, const std::vector<std::string>& valued,
           const std::vector<std::string>& flags);

// A path as given on the command line, in the build's text, naming exactly
// the bytes given. nullopt for a name that cannot be carried exactly: it is
// refused (RefuseName), never swapped for a look-alike.
std::optional<tstring> PathText(const std::string& arg);
inline constexpr const char* kUnusableName =
    "this file name cannot be used: its bytes are no text of the locale's encoding";
// Prints "vask: NAME: <kUnusableName>" and returns kExitRefused.
int RefuseName(const std::string& arg);
// The file layer could not use the path at all (too long for the file
// system, a loop of links): true after printing that, so that the caller
// does not show a program's "in use" text for a name problem.
bool RefusedAsName(const std::string& arg, FileError errorCode);
// True when writing `output` would overwrite the file `input` names: the same
// file, whatever its names. `followLink` as the write will treat a link at
// `output`.
bool SameFile(const tstring& input, const tstring& output, bool followLink);

// A path the build's text made (a default name) as the bytes it names.
std::string NativeText(const tstring& path);
std::string Utf8(const tstring& text);

// One line on stderr, prefixed with "vask: ".
void Error(const std::string& line);
// A program's own refusal or write-error text on stderr exactly as its box
// shows it (line breaks kept), so scripts can match the programs' texts.
void Refusal(const tstring& text);

// Opens `path` as Vaskview opens it, with frame 1 drawn into the pane and
// buffers at the file's size. On a refusal says why, as every command
// does, and returns false.
bool OpenForViewing(ViewerState& s, const std::string& pathArg, const tstring& path, SpriteKind kind);
int Usage(const std::string& usageLine, const std::string& problem);

// Why writing `path` failed, in words that name the real cause the file
// layer found ("a folder of that name is in the way", "the file is
// read-only", "the disk is full", ...).
std::string WriteFailureCause(const std::string& path, FileResult result);
// "vask: cannot write PATH: CAUSE" on stderr.
void WriteFailed(const std::string& path, FileResult result);

// The kind from --kind or from the file's extension (case-insensitive).
std::optional<SpriteKind> KindFor(const std::string& path, const std::optional<std::string>& kindOption);
const char* KindName(SpriteKind kind);

// Integer parsing with bounds; nullopt when not a number in range.
std::optional<int> ParseInt(const std::string& text, int lo, int hi);

// A JSON string literal (quotes, backslashes and control characters
// escaped). Bytes that are not UTF-8 become U+FFFD, so the document stays
// valid JSON whatever the bytes.
std::string JsonString(const std::string& s);

// The member "key":"text" for bytes such as a file name; when the bytes are
// not valid UTF-8, also "keyHex":"..." with every byte in hex, so that the
// exact name can be recovered.
std::string JsonNameMembers(const std::string& key, const std::string& bytes);

// What ends a folder's name in a path: Windows takes both slashes, Linux
// only '/' (a backslash is a character of a Linux file name).
#ifdef _WIN32
inline constexpr const char* kPathSeparators = "/\\";
#else
inline constexpr const char* kPathSeparators = "/";
#endif

// The file name of a path without its folder, and the folder ("." for none).
std::string BaseName(const std::string& path);
std::string DirName(const std::string& path);

// True when the stream goes to a terminal (progress lines), false on a pipe or file.
bool IsTerminal(std::FILE* stream);

}  // namespace vask::cli
