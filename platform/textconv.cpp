// The conversions that are the same on every system; the system's own ones
// are in textconv_posix.cpp and textconv_win32.cpp.
#include "platform/textconv.h"

#include <string>

namespace vask {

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
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < text.size()) take = 2;
#else
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) take = 2;
#endif
    if (TextToUtf8(text.substr(i, take), piece))
      out += piece;
    else
      out += '?';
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
