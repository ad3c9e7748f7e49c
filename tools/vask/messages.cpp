/*
 * Sends everything the tool prints through Out and Err, which append to the calling thread's
 * capture buffers or, without one, write to the standard streams. Error, Refusal and Usage build
 * on Err, and complaints about a file go through FileProblem, which quotes the name and keeps the
 * first cause for FirstProblem. Both the capture and that cause are thread-local, so a thread that
 * takes up new work has to set the one and clear the other itself.
 */
#include "tools/vask/messages.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>

#include "core/export.h"
#include "platform/files.h"
#include "tools/vask/cli.h"
#include "tools/vask/paths.h"

namespace vask::cli {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A leading quote forces quoting so that a plain name cannot pass for a quoted one. A backslash or
// a later quote alone does not, and bytes from 0x80 up count as ordinary text.
bool NeedsQuotes(const std::string& name) {
  return (!name.empty() && name[0] == '"') ||
         std::any_of(name.begin(), name.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

// Not owned: the buffers must outlive the capture, until CaptureOutput is called with null or
// another one.
thread_local CapturedOutput* g_capture = nullptr;
thread_local std::string g_firstProblem;  // since ForgetProblems

}  // namespace

std::string Shown(const std::string& name) {
  if (!NeedsQuotes(name)) return name;
  std::string out = "\"";
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    const char* named = nullptr;
    switch (c) {
      case '"': named = "\\\""; break;
      case '\\': named = "\\\\"; break;
      case '\a': named = "\\a"; break;
      case '\b': named = "\\b"; break;
      case '\t': named = "\\t"; break;
      case '\n': named = "\\n"; break;
      case '\v': named = "\\v"; break;
      case '\f': named = "\\f"; break;
      case '\r': named = "\\r"; break;
      default: break;
    }
    if (named != nullptr) {
      out += named;
    } else if (IsControl(c)) {
      char octal[8];
      // Always three digits, so that a digit following in the name is not read into the escape:
      // byte 0x1B and then '1' give \0331.
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

tstring ShownText(const std::string& arg, const tstring& path) {
  if (!NeedsQuotes(arg)) return path;
  const auto shown = PathText(Shown(arg));
  return shown ? *shown : path;
}

void CaptureOutput(CapturedOutput* into) { g_capture = into; }

void Out(std::string_view text) {
  if (g_capture != nullptr)
    g_capture->out += text;
  else
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void Outf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  // The first vsnprintf uses up args, so the second pass for long text needs its own copy.
  va_copy(again, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  // n leaves out the terminator: 511 characters still fit, 512 take the second pass. A negative n,
  // a formatting error, prints nothing.
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    Out(std::string_view(small, static_cast<std::size_t>(n)));
  } else if (n > 0) {
    // One byte more for the terminator vsnprintf writes; pop_back drops it again so that it is not
    // printed.
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, again);
    big.pop_back();
    Out(big);
  }
  va_end(again);
}

void Err(std::string_view text) {
  if (g_capture != nullptr)
    g_capture->err += text;
  else
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void Error(const std::string& line) {
  std::string one = "vask: " + line + "\n";
  // The range stops before the closing newline, so only breaks inside the line become spaces.
  std::replace(one.begin(), one.end() - 1, '\n', ' ');
  Err(one);
}

void FileProblem(const std::string& file, const std::string& cause) {
  if (g_firstProblem.empty()) g_firstProblem = cause;
  Error(Shown(file) + ": " + cause);
}

void ForgetProblems() { g_firstProblem.clear(); }

// Refers to the thread's own string, which the next ForgetProblems empties; copy it to keep it
// longer.
const std::string& FirstProblem() { return g_firstProblem; }

void Refusal(const tstring& text) { Err(Utf8(text) + "\n"); }

int Usage(const std::string& usageLine, const std::string& problem) {
  if (g_firstProblem.empty()) g_firstProblem = problem;
  std::string text = problem.empty() ? std::string() : "vask: " + problem + "\n";
  Err(text + "usage: " + usageLine + "\n");
  return kExitUsage;
}

std::string UnusableNameCause(const std::string& arg) {
  // The conversion itself may not start (iconv finds no memory for its
  // tables): that is no fault of the name, and a plain ASCII name, which is
  // text in every locale, fails then too.
  tstring text;
  // The name is blamed only when it fails while "a" converts.
  if (FromNativePath(arg, text) || !FromNativePath("a", text))
    return "the system could not convert the name to text (out of memory?)";
  return kUnusableName;
}

int RefuseName(const std::string& arg) {
  FileProblem(arg, UnusableNameCause(arg));
  return kExitRefused;
}

bool RefusedAsName(const std::string& arg, FileError errorCode) {
  if (errorCode == FileError::deviceName) {
    FileProblem(arg, "this path cannot be used: it is a device name (NUL, CON, COM1...), not a file");
    return true;
  }
  // Other errors print nothing here and are left to the caller to report.
  if (errorCode != FileError::badPathName) return false;
  FileProblem(arg, "this path cannot be used: it is too long for the file system or loops through links");
  return true;
}

int RefuseOverwritingInput(const std::string& output, const std::string& input) {
  FileProblem(output, "it is the input " + Shown(input) + " itself; nothing written");
  return kExitRefused;
}

std::string WriteFailureCause(const std::string& path, FileResult result) {
  return FileErrorMessage(result, Shown(DirName(path)));
}

void WriteFailed(const std::string& path, FileResult result, const std::string& what) {
  FileProblem(path, what + ": " + WriteFailureCause(path, result));
  // Refusal leaves the first cause alone, so FirstProblem keeps the one FileProblem was given.
  Refusal(WriteErrorText(result.error));
}

bool WriteNamedFile(const std::string& arg, const tstring& target, std::span<const std::uint8_t> bytes) {
  const FileResult err = WriteFileAtomic(target.c_str(), bytes, WriteOptions{});
  if (!err.Ok()) {
    WriteFailed(arg, err);
    return false;
  }
  // Printed only after the write succeeded, so standard output lists no file that failed.
  Out(Shown(arg) + "\n");
  return true;
}

// Asks about the stream itself; a capture set on this thread makes no difference.
bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

}  // namespace vask::cli
