/*
 * Turns --name patterns into file names and tells whether a given file name fits a pattern.
 * ParseNamePattern, ExpandName and LooksLikeFrameName all run WalkPattern with their own
 * callbacks, so a new token has to be handled in each of them. Parsing comes first: the other two
 * drop the walker's error, and ExpandName takes a token it does not know for a padded frame
 * number.
 */
#include "tools/vask/naming.h"

#include <algorithm>
#include <cstdio>

#include "tools/vask/paths.h"

namespace vask::cli {

namespace {

// Calls onText for literal text and onToken for each token; false on a bad token.
template <typename OnText, typename OnToken>
bool WalkPattern(const std::string& p, std::string& error, OnText onText, OnToken onToken) {
  std::size_t i = 0;
  while (i < p.size()) {
    const std::size_t open = p.find('{', i);
    const std::size_t close = p.find('}', i);
    if (close != std::string::npos && (open == std::string::npos || close < open)) {
      error = "a '}' without its '{' in --name";
      return false;
    }
    if (open == std::string::npos) {
      onText(p.substr(i));
      return true;
    }
    // Called with empty text too, when a token opens the pattern or follows another directly.
    // "{name}_{frame:02}" gives "", name, "_", frame:02, and no text call after the last token.
    onText(p.substr(i, open - i));
    const std::size_t end = p.find('}', open);
    if (end == std::string::npos) {
      error = "unclosed token in --name: " + p.substr(open);
      return false;
    }
    const std::string token = p.substr(open + 1, end - open - 1);
    if (!onToken(token)) {
      error = "unknown token {" + token + "} in --name (known: {name} {frame} {frame:03} {layer} {dir})";
      return false;
    }
    i = end + 1;
  }
  return true;
}

// {frame:0N}: the width N, or 0 when the token is not of that form.
int PaddedFrameWidth(const std::string& token) {
  // "frame:03" is seven fixed characters and one digit, giving 3. "frame:00" and "frame:010" give
  // 0, which ParseNamePattern refuses as unknown tokens.
  if (token.size() != 8 || token.compare(0, 7, "frame:0") != 0) return 0;
  const char d = token[7];
  return (d >= '1' && d <= '9') ? d - '0' : 0;
}

// Only s is folded, and only its ASCII letters, so suffix must be given in lower case.
bool EndsWithFolded(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<NamePattern> ParseNamePattern(const std::string& pattern, std::string& error) {
  NamePattern p;
  p.text = pattern;
  const bool ok = WalkPattern(
      pattern, error, [](const std::string&) {},
      [&p](const std::string& token) {
        if (token == "name") return true;
        if (token == "frame" || PaddedFrameWidth(token) > 0) {
          p.usesFrame = true;
          return true;
        }
        if (token == "layer") {
          p.usesLayer = true;
          return true;
        }
        if (token == "dir") {
          p.usesDir = true;
          return true;
        }
        return false;
      });
  if (!ok) return std::nullopt;
  for (std::size_t at = pattern.find("{dir}"); at != std::string::npos; at = pattern.find("{dir}", at + 1)) {
    // At the end of the pattern compare sees just the five characters of "{dir}", which differ
    // from the six wanted, so a bare {dir} is refused too.
    if (pattern.compare(at, 6, "{dir}/") != 0) {
      error = "{dir} in --name stands for folders: write {dir}/ (as in {dir}/{name}_{frame:02})";
      return std::nullopt;
    }
  }
  // An empty pattern passes the walk, which has nothing to look at, so it needs its own check.
  if (pattern.empty()) {
    error = "--name is empty";
    return std::nullopt;
  }
  return p;
}

bool IsPlainFileName(const std::string& pattern) {
  std::string rest = pattern;
  // The search resumes where the piece was cut out, so "{dir}/{dir}/x" shrinks to "x". "{dir}/"
  // alone leaves nothing and "{dir}/.." leaves "..", and both are refused below.
  for (std::size_t at = rest.find("{dir}/"); at != std::string::npos; at = rest.find("{dir}/", at)) rest.erase(at, 6);
  return rest.find('/') == std::string::npos && rest != ".." && !rest.empty();
}

std::string ExpandName(const NamePattern& pattern, const std::string& name, int frame, int layer,
                       const std::string& extension, const std::string& dir) {
  std::string out;
  std::string ignored;
  bool afterDir = false;  // the '/' that follows {dir} goes with it when it is empty
  WalkPattern(
      pattern.text, ignored,
      [&](const std::string& text) {
        // With an empty dir, "{dir}/{name}" must give "abc", not "/abc". Dropping one character is
        // right because ParseNamePattern made sure that a '/' follows {dir}.
        out += afterDir && dir.empty() && !text.empty() ? text.substr(1) : text;
        afterDir = false;
      },
      [&](const std::string& token) {
        afterDir = token == "dir";
        if (token == "dir") {
          out += dir;
        } else if (token == "name") {
          out += name;
        } else if (token == "frame") {
          out += std::to_string(frame);
        } else if (token == "layer") {
          out += std::to_string(layer);
        } else {
          char buf[32];
          // The width is a minimum: with {frame:02}, 7 becomes "07" and 123 stays "123". At most
          // nine digits of padding, or a longer int, fit the buffer.
          std::snprintf(buf, sizeof buf, "%0*d", PaddedFrameWidth(token), frame);
          out += buf;
        }
        return true;
      });
  // Only the wanted extension counts: "{name}.BMP" with ".bmp" is left alone, while "{name}.png"
  // with ".bmp" becomes "abc.png.bmp".
  if (!EndsWithFolded(out, extension)) out += extension;
  return out;
}

bool LooksLikeFrameName(const NamePattern& pattern, const std::string& name, const std::string& file) {
  // Matched piece by piece: literal text and {name} exactly, a frame token
  // as one or more digits; then .bmp or .png unless the pattern ends in one.
  std::size_t at = 0;
  bool ok = true;
  std::string ignored;
  auto take = [&](const std::string& text) {
    // After a mismatch, at may run past the end of file, where compare would throw; testing ok
    // first prevents that call.
    ok = ok && file.compare(at, text.size(), text) == 0;
    at += text.size();
  };
  WalkPattern(pattern.text, ignored, take, [&](const std::string& token) {
    if (token == "name") {
      take(name);
    } else if (token == "frame" || PaddedFrameWidth(token) > 0) {
      // Takes every digit in a row, whatever the padding, so abc_1 and abc_0001 both fit
      // "{name}_{frame:02}".
      const std::size_t start = at;
      while (at < file.size() && file[at] >= '0' && file[at] <= '9') ++at;
      ok = ok && at > start;
    } else {
      ok = false;  // {layer} and {dir} name no frame of a container that is imported into
    }
    return true;
  });
  if (!ok || at > file.size()) return false;
  const std::string rest = file.substr(at);
  if (EndsWithFolded(pattern.text, ".bmp") || EndsWithFolded(pattern.text, ".png")) return rest.empty();
  // Exactly four characters, so nothing may stand between the match and the extension: abc_01.PNG
  // fits the default pattern, abc_01x.png does not.
  return rest.size() == 4 && (EndsWithFolded(rest, ".bmp") || EndsWithFolded(rest, ".png"));
}

std::string StemOf(const std::string& path) {
  // The folder goes first, so that a dot in it is not taken for the extension's: "a.b/c" gives
  // "c".
  const std::string base = BaseName(path);
  const auto dot = base.find_last_of('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

}  // namespace vask::cli
