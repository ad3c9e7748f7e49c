#include "tools/vask/messages.h"

#include <unistd.h>

#include <algorithm>

#include "platform/files.h"
#include "tools/vask/cli.h"
#include "tools/vask/paths.h"

namespace vask::cli {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool NeedsQuotes(const std::string& name) {
  return (!name.empty() && name[0] == '"') ||
         std::any_of(name.begin(), name.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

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

void Error(const std::string& line) {
  std::string one = line;
  std::replace(one.begin(), one.end(), '\n', ' ');
  std::fprintf(stderr, "vask: %s\n", one.c_str());
}

void Refusal(const tstring& text) { std::fprintf(stderr, "%s\n", Utf8(text).c_str()); }

int Usage(const std::string& usageLine, const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "vask: %s\n", problem.c_str());
  std::fprintf(stderr, "usage: %s\n", usageLine.c_str());
  return kExitUsage;
}

std::string UnusableNameCause(const std::string& arg) {
  // The conversion itself may not start (iconv finds no memory for its
  // tables): that is no fault of the name, and a plain ASCII name, which is
  // text in every locale, fails then too.
  tstring text;
  if (FromNativePath(arg, text) || !FromNativePath("a", text))
    return "the system could not convert the name to text (out of memory?)";
  return kUnusableName;
}

int RefuseName(const std::string& arg) {
  Error(Shown(arg) + ": " + UnusableNameCause(arg));
  return kExitRefused;
}

bool RefusedAsName(const std::string& arg, FileError errorCode) {
  if (errorCode == FileError::deviceName) {
    Error(Shown(arg) + ": this path cannot be used: it is a device name (NUL, CON, COM1...), not a file");
    return true;
  }
  if (errorCode != FileError::badPathName) return false;
  Error(Shown(arg) + ": this path cannot be used: it is too long for the file system or loops through links");
  return true;
}

int RefuseOverwritingInput(const std::string& output, const std::string& input) {
  Error(Shown(output) + " is the input " + Shown(input) + " itself; nothing written");
  return kExitRefused;
}

std::string WriteFailureCause(const std::string& path, FileResult result) {
  return FileErrorMessage(result, Shown(DirName(path)));
}

void WriteFailed(const std::string& path, FileResult result) {
  Error("cannot write " + Shown(path) + ": " + WriteFailureCause(path, result));
}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

}  // namespace vask::cli
