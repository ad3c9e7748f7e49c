#pragma once
// What vask says on standard error: its own lines ("vask: ..."), the
// programs' refusal texts as their boxes show them, usage problems, and why
// a file could not be written.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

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
// "vask: FILE: CAUSE", the line every message about a file starts with (the
// name as Shown shows it).
void FileProblem(const std::string& file, const std::string& cause);
// The cause of the first FileProblem (or usage problem) on this thread since
// ForgetProblems, for a JSON report of the work that failed.
void ForgetProblems();
const std::string& FirstProblem();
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
// "vask: OUTPUT: it is the input INPUT itself; nothing written"; returns
// kExitRefused. Every command refuses to write over what it reads.
int RefuseOverwritingInput(const std::string& output, const std::string& input);

// Why writing `path` failed, in words that name the real cause the file
// layer found ("a folder of that name is in the way", "the file is
// read-only", "the disk is full", ...).
std::string WriteFailureCause(const std::string& path, FileResult result);
// "vask: PATH: cannot be written: CAUSE" on stderr (`what` in place of
// "cannot be written"), then the programs' write-error text for the code
// ("ファイルに書き込めませんでした。..." for a read-only file, the disk-full
// text, or the general one).
void WriteFailed(const std::string& path, FileResult result, const std::string& what = "cannot be written");
// One file a command makes (a sheet, a document, an animation, a
// thumbnail): `bytes` written to `target` whole or not at all, then its
// name `arg` on standard output. False after WriteFailed.
bool WriteNamedFile(const std::string& arg, const tstring& target, std::span<const std::uint8_t> bytes);

// True when the stream goes to a terminal (progress lines), false on a pipe or file.
bool IsTerminal(std::FILE* stream);

// Where the work on this thread prints: standard output and standard error,
// or, while a batch runs one container's work here, that container's own
// buffers, printed in the containers' order once it is done (batch.h).
struct CapturedOutput {
  std::string out;
  std::string err;
};
// Sets this thread's capture; null goes back to the streams.
void CaptureOutput(CapturedOutput* into);
// Text for standard output, or standard error, through the capture.
void Out(std::string_view text);
// The checks of the printf that runs: mingw's own (C99) where the Windows
// build takes it, not the system library's older one.
#if defined(__MINGW32__)
#define VASK_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define VASK_PRINTF_FORMAT printf
#endif
void Outf(const char* format, ...) __attribute__((format(VASK_PRINTF_FORMAT, 1, 2)));
void Err(std::string_view text);

}  // namespace vask::cli
