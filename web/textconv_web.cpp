// The text conversions of the browser build, in place of the iconv ones:
// the page's file names arrive as Unicode and the module's file system keeps
// them as UTF-8, so UTF-8 is the locale and the only encoding there is.
// (The C library's iconv would bring its tables of every legacy encoding
// into the module, more than half of its size.)
#include <string>

#include "platform/textconv.h"

namespace vask {

namespace {

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One character of `in` from `i` on, moving `i` past it; false on a byte
// that starts no well-formed UTF-8 character (overlong forms and encoded
// surrogates included).
bool NextUtf8(std::string_view in, std::size_t& i, char32_t& c) {
  const auto b0 = static_cast<unsigned char>(in[i]);
  std::size_t len = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    c = b0;
    ++i;
    return true;
  }
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (i + len > in.size()) return false;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(in[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  i += len;
  return true;
}

// With `escapes`, a byte that starts no character rides as U+DC00 + byte.
bool DecodeUtf8(std::string_view in, tstring& out, bool escapes) {
  out.clear();
  std::size_t i = 0;
  while (i < in.size()) {
    char32_t c = 0;
    if (!NextUtf8(in, i, c)) {
      const auto b = static_cast<unsigned char>(in[i]);
      if (!escapes || b < 0x80) return false;
      out += static_cast<char16_t>(0xDC00 | b);
      ++i;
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
