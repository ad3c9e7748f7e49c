/*
 * Turns arbitrary bytes into JSON text, one UTF-8 sequence at a time. JsonString and IsUtf8 rest
 * on the same Utf8SequenceAt, so JsonNameMembers adds the hex member exactly when JsonString had
 * to replace a byte.
 */
#include "tools/vask/json.h"

#include <cstdio>

namespace vask::cli {

namespace {

// The length of the well-formed UTF-8 sequence at `at` (no overlong forms,
// no surrogates, nothing past U+10FFFF), or 0.
std::size_t Utf8SequenceAt(const std::string& s, std::size_t at) {
  const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(at);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  // C0 and C1 are left out because they could only begin overlong forms of ASCII. The narrowed
  // second bytes below shut out the other overlong forms (E0, F0), the surrogates (ED) and values
  // past U+10FFFF (F4).
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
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
      // Just one byte is skipped, so a valid character right after a bad byte survives. A trailing
      // E2 82 gives two replacements.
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

std::string JsonNameMembers(const std::string& key, const std::string& bytes) {
  std::string out = JsonString(key) + ":" + JsonString(bytes);
  if (IsUtf8(bytes)) return out;
  std::string hex;
  // The bytes are taken as unsigned, or E9 could be sign-extended and not print as "e9".
  for (const unsigned char c : bytes) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", c);
    hex += buf;
  }
  return out + "," + JsonString(key + "Hex") + ":\"" + hex + "\"";
}

}  // namespace vask::cli
