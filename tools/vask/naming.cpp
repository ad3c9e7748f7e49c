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
    onText(p.substr(i, open - i));
    const std::size_t end = p.find('}', open);
    if (end == std::string::npos) {
      error = "unclosed token in --name: " + p.substr(open);
      return false;
    }
    const std::string token = p.substr(open + 1, end - open - 1);
    if (!onToken(token)) {
      error = "unknown token {" + token + "} in --name (known: {name} {frame} {frame:03} {layer})";
      return false;
    }
    i = end + 1;
  }
  return true;
}

// {frame:0N}: the width N, or 0 when the token is not of that form.
int PaddedFrameWidth(const std::string& token) {
  if (token.size() != 8 || token.compare(0, 7, "frame:0") != 0) return 0;
  const char d = token[7];
  return (d >= '1' && d <= '9') ? d - '0' : 0;
}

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
        return false;
      });
  if (!ok) return std::nullopt;
  if (pattern.empty()) {
    error = "--name is empty";
    return std::nullopt;
  }
  return p;
}

bool IsPlainFileName(const std::string& pattern) { return pattern.find('/') == std::string::npos && pattern != ".."; }

std::string ExpandName(const NamePattern& pattern, const std::string& name, int frame, int layer,
                       const std::string& extension) {
  std::string out;
  std::string ignored;
  WalkPattern(
      pattern.text, ignored, [&out](const std::string& text) { out += text; },
      [&](const std::string& token) {
        if (token == "name") {
          out += name;
        } else if (token == "frame") {
          out += std::to_string(frame);
        } else if (token == "layer") {
          out += std::to_string(layer);
        } else {
          char buf[32];
          std::snprintf(buf, sizeof buf, "%0*d", PaddedFrameWidth(token), frame);
          out += buf;
        }
        return true;
      });
  if (!EndsWithFolded(out, extension)) out += extension;
  return out;
}

std::string StemOf(const std::string& path) {
  const std::string base = BaseName(path);
  const auto dot = base.find_last_of('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

}  // namespace vask::cli
