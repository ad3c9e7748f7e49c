// The text conversions of the browser build, in place of the iconv ones:
// the page's file names arrive as Unicode and the module's file system keeps
// them as UTF-8, so UTF-8 is the locale and the only encoding there is.
// (The C library's iconv would bring its tables of every legacy encoding
// into the module, more than half of its size.)
#include <string>

#include "platform/textconv.h"

namespace vask {

namespace {

// With `escapes`, a byte that starts no character rides as U+DC00 + byte.
bool DecodeUtf8(std::string_view in, tstring& out, bool escapes) {
  out.clear();
  std::size_t i = 0;
  while (i < in.size()) {
    // An encoded surrogate is no character either: its first byte rides
    // alone like any other stray byte.
    const std::size_t at = i;
    char32_t c = 0;
    if (!NextUtf8(in, i, c) || (c >= 0xD800 && c <= 0xDFFF)) {
      const auto b = static_cast<unsigned char>(in[at]);
      if (!escapes || b < 0x80) return false;
      out += static_cast<char16_t>(0xDC00 | b);
      i = at + 1;
      continue;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return true;
}

bool EncodeUtf8(tstring_view in, std::string& out, bool escapes) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char16_t u = in[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      AppendUtf8(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (in[i + 1] - 0xDC00), out);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      if (!escapes || u < 0xDC80 || u > 0xDCFF) return false;
      out += static_cast<char>(u & 0xFF);
    } else {
      AppendUtf8(u, out);
    }
  }
  return true;
}

}  // namespace

bool Utf8ToText(std::string_view utf8, tstring& out) { return DecodeUtf8(utf8, out, false); }
bool TextToUtf8(tstring_view text, std::string& out) { return EncodeUtf8(text, out, false); }
bool LocaleToText(std::string_view bytes, tstring& out) { return DecodeUtf8(bytes, out, false); }
bool TextToLocale(tstring_view text, std::string& out) { return EncodeUtf8(text, out, false); }

bool LocalePathToText(std::string_view bytes, tstring& out) {
  if (!DecodeUtf8(bytes, out, true)) return false;
  std::string back;
  return EncodeUtf8(out, back, true) && back == bytes;
}

bool TextToLocalePath(tstring_view text, std::string& out) { return EncodeUtf8(text, out, true); }

}  // namespace vask
