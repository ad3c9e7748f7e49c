#pragma once
// What vask says on standard error: its own lines ("vask: ..."), the
// programs' refusal texts as their boxes show them, usage problems, and why
// a file could not be written.
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "text/text.h"

namespace vask::cli {

// A file name as text output shows it: as it is, or, when it holds a
// control character (a newline would split a line, an escape sequence would
// reach the terminal) or starts with '"', in double quotes with C's escapes
// ("a\nb.gra", "\033[31m.gra"), as ls and git show such names.
std::string Shown(const std::string& name);
// A program's text is given the path as Shown shows `arg`, in the build's text.
tstring ShownText(const std::string& arg, const tstring& path);

// One line on stderr, prefixed with "vask: ".
void Error(const std::string& line);
// A program's own refusal or write-error text on stderr exactly as its box
// shows it (line breaks kept), so scripts can match the programs' texts.
void Refusal(const tstring& text);
// The usage problem (if any) and the command's usage line; returns kExitUsage.
int Usage(const std::string& usageLine, const std::string& problem);

inline constexpr const char* kUnusableName =
    "this file name cannot be used: its bytes are no text of the locale's encoding";
// Why PathText could not carry `arg`: kUnusableName, or that the conversion
// ran out of memory.
std::string UnusableNameCause(const std::string& arg);
// Prints "vask: NAME: <UnusableNameCause>" and returns kExitRefused.
int RefuseName(const std::string& arg);
// The file layer could not use the path at all (too long for the file
// system, a loop of links, a device's name): true after printing that, so
// that the caller does not show a program's "in use" text for a name problem.
bool RefusedAsName(const std::string& arg, FileError errorCode);
// "vask: OUTPUT is the input INPUT itself; nothing written"; returns
// kExitRefused. Every command refuses to write over what it reads.
int RefuseOverwritingInput(const std::string& output, const std::string& input);

// Why writing `path` failed, in words that name the real cause the file
// layer found ("a folder of that name is in the way", "the file is
// read-only", "the disk is full", ...).
std::string WriteFailureCause(const std::string& path, FileResult result);
// "vask: cannot write PATH: CAUSE" on stderr.
void WriteFailed(const std::string& path, FileResult result);

// True when the stream goes to a terminal (progress lines), false on a pipe or file.
bool IsTerminal(std::FILE* stream);

}  // namespace vask::cli
