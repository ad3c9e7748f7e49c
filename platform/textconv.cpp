// The conversions that are the same on every system; the system's own ones
// are in textconv_posix.cpp and textconv_win32.cpp.
#include "platform/textconv.h"

#include <string>
#include <string_view>

namespace vask {

// Encodes and decodes single code points as UTF-8, and converts whole strings for messages that
// must come out even when some characters cannot be converted. The two lossy functions first try
// the strict conversion of the whole string. Only when that fails do they go through it piece by
// piece, putting '?' for a piece that fails alone.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4 + 6 + 6 bits: U+3042 becomes E3 81 82.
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

bool NextUtf8(std::string_view in, std::size_t& i, char32_t& c) {
  if (i >= in.size()) return false;
  const auto b = static_cast<unsigned char>(in[i]);
  std::size_t len = 0;
  char32_t value = 0, min = 0;
  if (b < 0x80)
    len = 1, value = b;
  else if ((b & 0xE0) == 0xC0)
    len = 2, value = b & 0x1Fu, min = 0x80;
  else if ((b & 0xF0) == 0xE0)
    len = 3, value = b & 0x0Fu, min = 0x800;
  else if ((b & 0xF8) == 0xF0)
    len = 4, value = b & 0x07u, min = 0x10000;
  else
    return false;
  if (i + len > in.size()) return false;
  for (std::size_t k = 1; k < len; ++k) {
    const auto t = static_cast<unsigned char>(in[i + k]);
    if ((t & 0xC0) != 0x80) return false;
    value = (value << 6) | (t & 0x3Fu);
  }
  // `min` is the smallest value that needs this length, so C0 80, which decodes to 0, fails
  // against 0x80. `i` and `c` are written only after this test.
  if (value < min || value > 0x10FFFF) return false;
  c = value;
  i += len;
  return true;
}

std::string ToUtf8Lossy(tstring_view text) {
  std::string out;
  if (TextToUtf8(text, out)) return out;
  // Unit by unit, so one bad character costs only itself.
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string piece;
    std::size_t take = 1;
#if defined(VASK_CODEPAGE_BUILD)
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A lead byte takes its trail byte along; as the last byte of the text it is tried alone.
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < text.size()) take = 2;
#else
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) take = 2;
#endif
    if (TextToUtf8(text.substr(i, take), piece))
      out += piece;
    else
      out += '?';
    // The loop's own ++i moves past the remaining unit.
    i += take - 1;
  }
  return out;
}

tstring FromUtf8Lossy(std::string_view utf8) {
  tstring out;
  if (Utf8ToText(utf8, out)) return out;
  out.clear();
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut short by the end goes byte by byte, so a final E3 81 gives two '?'.
    if (i + len > utf8.size()) len = 1;
    tstring piece;
    if (Utf8ToText(utf8.substr(i, len), piece))
      out += piece;
    else
      out += static_cast<tchar>('?');
    i += len;
  }
  return out;
}

}  // namespace vask
