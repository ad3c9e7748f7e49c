/*
 * Reads command-line words into options and positionals, and gives the commands common handling of
 * paths, messages, kinds, numbers and JSON text. Parse fills an Args whose help and error fields
 * are looked at before its options, because parsing stops at the first bad word. Paths stay in the
 * user's bytes for messages and go through PathText for file calls. Messages go to stderr, and the
 * functions that refuse a name or a usage return the exit code to pass on. One UTF-8 scanner
 * decides both what JSON text copies and when a name is repeated in hex.
 */
#include "tools/vask/cli.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <unistd.h>

#include "core/open.h"
#include "viewer/open.h"
#include "platform/files.h"
#include "platform/textconv.h"

namespace vask::cli {

bool Args::Has(const std::string& name) const {
  return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

std::optional<std::string> Args::Value(const std::string& name) const {
  std::optional<std::string> v;
  for (const auto& o : options)
    if (o.first == name) v = o.second;  // the last one wins
  return v;
}

std::vector<std::string> Args::Values(const std::string& name) const {
  std::vector<std::string> v;
  for (const auto& o : options)
    if (o.first == name) v.push_back(o.second);
  return v;
}

// Tells whether a word would be read as an option, so that Parse does not take it as a value. A
// long word is cut at '=', so --kind=spr is compared as --kind. An unlisted word such as -5 is no
// option word and can serve as a value.
bool IsOptionWord(const std::string& arg, const std::vector<std::string>& options) {
  if (arg == "--help" || arg == "-h" || arg == "--") return true;
  const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(0, arg.find('=')) : arg;
  return std::find(options.begin(), options.end(), name) != options.end();
}

// Options keep their order and repeats, which Value and Values rely on. After an error the result
// holds only what came before the bad word.
Args Parse(const std::vector<std::string>& argv, const std::vector<std::string>& valued,
           const std::vector<std::string>& flags) {
  Args a;
  auto in = [](const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
  };
  bool onlyPositional = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    std::string arg = argv[i];
    if (onlyPositional || arg.empty() || arg[0] != '-' || arg == "-") {
      a.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyPositional = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      a.help = true;
      continue;
    }
    std::string value;
    bool hasInlineValue = false;
    // Only long options carry an inline value. The cut is at the first '=', so the value may hold
    // more of them, and --name= gives an empty value that still counts as given.
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasInlineValue = true;
    }
    if (in(valued, arg)) {
      if (!hasInlineValue) {
        // In "--kind --json" the second word is reported as a missing value instead of being
        // swallowed. A long option can still take such a text inline, as --name=--json.
        if (i + 1 >= argv.size() || IsOptionWord(argv[i + 1], valued) || IsOptionWord(argv[i + 1], flags)) {
          a.error = "option " + arg + " needs a value";
          return a;
        }
        value = argv[++i];
      }
      a.options.emplace_back(arg, value);
    } else if (in(flags, arg) && !hasInlineValue) {
      a.options.emplace_back(arg, "");
    } else {
      // A flag given a value, as --json=1, ends here too and is named without the value.
      a.error = "unknown option " + arg;
      return a;
    }
  }
  return a;
}

std::optional<tstring> PathText(const std::string& arg) {
  tstring out;
  if (FromNativePath(arg, out)) return out;
  return std::nullopt;
}

int RefuseName(const std::string& arg) {
  Error(arg + ": " + kUnusableName);
  return kExitRefused;
}

// False also when either path cannot be looked up, so an output that does not exist yet is not the
// same file. The caller chooses whether a link at the output stands for itself or for its target.
bool SameFile(const tstring& input, const tstring& output, bool followLink) {
  FileInfo in, out;
  return PathInfo(input.c_str(), true, in) == FileError::none &&
         PathInfo(output.c_str(), followLink, out) == FileError::none && in.SameFile(out);
}

// False means that nothing was printed and the caller still has to report the failure, as
// OpenForViewing does.
bool RefusedAsName(const std::string& arg, FileError errorCode) {
  if (errorCode == FileError::deviceName) {
    Error(arg + ": this path cannot be used: it is a device name (NUL, CON, COM1...), not a file");
    return true;
  }
  if (errorCode != FileError::badPathName) return false;
  Error(arg + ": this path cannot be used: it is too long for the file system or loops through links");
  return true;
}

std::string NativeText(const tstring& path) {
  std::string out;
  return ToNativePath(path.c_str(), out) ? out : Utf8(path);
}

std::string Utf8(const tstring& text) { return ToUtf8Lossy(text); }

void Error(const std::string& line) {
  std::string one = line;
  // A file name may hold a newline; the message still takes one line.
  std::replace(one.begin(), one.end(), '\n', ' ');
  std::fprintf(stderr, "vask: %s\n", one.c_str());
}

void Refusal(const tstring& text) { std::fprintf(stderr, "%s\n", Utf8(text).c_str()); }

int Usage(const std::string& usageLine, const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "vask: %s\n", problem.c_str());
  std::fprintf(stderr, "usage: %s\n", usageLine.c_str());
  return kExitUsage;
}

std::string WriteFailureCause(const std::string& path, FileResult result) {
  return FileErrorMessage(result, DirName(path));
}

void WriteFailed(const std::string& path, FileResult result) {
  Error("cannot write " + path + ": " + WriteFailureCause(path, result));
}

// A given option replaces the extension altogether: an unknown value there gives no kind, even for
// a file named a.spr.
std::optional<SpriteKind> KindFor(const std::string& path, const std::optional<std::string>& kindOption) {
  std::string k;
  if (kindOption) {
    k = *kindOption;
  } else {
    const auto slash = path.find_last_of(kPathSeparators);
    const auto dot = path.find_last_of('.');
    // A dot before the last separator belongs to a folder, so a.spr/frame has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    k = path.substr(dot + 1);
  }
  std::transform(k.begin(), k.end(), k.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
  if (k == "spr") return SpriteKind::spr;
  if (k == "gra") return SpriteKind::gra;
  if (k == "eft") return SpriteKind::eft;
  return std::nullopt;
}

const char* KindName(SpriteKind kind) {
  switch (kind) {
    case SpriteKind::spr: return "spr";
    case SpriteKind::gra: return "gra";
    case SpriteKind::eft: return "eft";
  }
  return "?";
}

std::optional<int> ParseInt(const std::string& text, int lo, int hi) {
  int v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  // The whole text has to be the number: 12x stops at the x and is refused, as are empty text, a
  // leading plus or blank, and a number too large for int. Both bounds are inclusive.
  if (r.ec != std::errc() || r.ptr != end || v < lo || v > hi) return std::nullopt;
  return v;
}

namespace {

// The length of the well-formed UTF-8 sequence at `at` (no overlong forms,
// no surrogates, nothing past U+10FFFF), or 0.
std::size_t Utf8SequenceAt(const std::string& s, std::size_t at) {
  const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(at);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  // C0 and C1 could only begin overlong forms, and 80 to BF only continue a sequence, so they all
  // fall through to 0.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // E0 80 would be overlong, and ED A0 would begin a surrogate (ED A0 80 is U+D800).
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // The length is tested first, so a sequence cut off by the end of the string is not read past
  // it.
  if (at + n > s.size() || byte(at + 1) < lo || byte(at + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (byte(at + k) < 0x80 || byte(at + k) > 0xBF) return 0;
  return n;
}

bool IsUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = Utf8SequenceAt(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = Utf8SequenceAt(s, i);
    if (n == 0) {
      // Only the stray byte is skipped, so a good character behind it survives: C3 41 gives one
      // replacement and then A.
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.append(s, i, n);
    }
    i += n;
  }
  return out + "\"";
}

// The result has no braces and no outer commas, so the caller can set it among other members. For
// key file and bytes 61 FF it holds file with a and U+FFFD, then fileHex with 61ff.
std::string JsonNameMembers(const std::string& key, const std::string& bytes) {
  std::string out = JsonString(key) + ":" + JsonString(bytes);
  if (IsUtf8(bytes)) return out;
  std::string hex;
  for (const unsigned char c : bytes) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", c);
    hex += buf;
  }
  return out + "," + JsonString(key + "Hex") + ":\"" + hex + "\"";
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of(kPathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path) {
  const auto slash = path.find_last_of(kPathSeparators);
  if (slash == std::string::npos) return ".";
  // For /a.spr the cut below would leave an empty string instead of the root.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

bool OpenForViewing(ViewerState& s, const std::string& pathArg, const tstring& path, SpriteKind kind) {
  NullUi ui;
  const ProbeResult r = LoadViewerContainer(s, ui, path.c_str(), kind);
  if (r.failure != OpenFailure::none) {
    if (!RefusedAsName(pathArg, r.errorCode)) Refusal(ViewerRefusalText(r.failure, path.c_str()));
    return false;
  }
  // A load without a failure is not enough: the canvas is a condition of its own for returning
  // true.
  if (!s.pane.HasCanvas()) {
    Error("out of memory for the canvas");
    return false;
  }
  return true;
}

}  // namespace vask::cli
