// Conversions through Windows' own tables: MultiByteToWideChar and
// WideCharToMultiByte. The "locale" is the system's ANSI code page; file
// names are UTF-16, carried as bytes in their generalised UTF-8.
#include <windows.h>

#include <climits>
#include <cstdint>
#include <string>

#include "platform/textconv.h"
#include "platform/win32_text.h"

namespace vask {

namespace win32 {

bool MultiToWide(unsigned codePage, std::string_view in, std::wstring& out) {
  out.clear();
  if (in.empty()) return true;
  if (in.size() > INT_MAX) return false;
  const int inLen = static_cast<int>(in.size());
  const int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), inLen, nullptr, 0);
  if (n <= 0) return false;
  out.resize(static_cast<std::size_t>(n));
  return ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), inLen, out.data(), n) == n;
}

namespace {

bool WideToMulti(unsigned codePage, std::wstring_view in, std::string& out) {
  out.clear();
  if (in.empty()) return true;
  if (in.size() > INT_MAX) return false;
  const int inLen = static_cast<int>(in.size());
  // UTF-8 refuses a lone surrogate; a code page refuses what it has no
  // code for instead of writing a look-alike or '?'.
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
  const int n = ::WideCharToMultiByte(codePage, flags, in.data(), inLen, nullptr, 0, nullptr, usedDefaultOut);
  if (n <= 0 || usedDefault) return false;
  out.resize(static_cast<std::size_t>(n));
  if (::WideCharToMultiByte(codePage, flags, in.data(), inLen, out.data(), n, nullptr, usedDefaultOut) != n)
    return false;
  if (usedDefault) return false;
  // Some code pages take a character to another and back to a different
  // one; only an exact way back counts.
  if (!utf8) {
    std::wstring back;
    if (!MultiToWide(codePage, out, back) || back != in) return false;
  }
  return true;
}

}  // namespace

bool TextToWide(tstring_view text, std::wstring& out) {
#if defined(VASK_CODEPAGE_BUILD)
  return MultiToWide(kCodePage932, std::string_view(text.data(), text.size()), out);
#else
  out.assign(text.begin(), text.end());
  return true;
#endif
}

bool WideToText(std::wstring_view wide, tstring& out) {
#if defined(VASK_CODEPAGE_BUILD)
  std::string bytes;
  if (!WideToMulti(kCodePage932, wide, bytes)) return false;
  out.assign(bytes.begin(), bytes.end());
#else
  out.assign(wide.begin(), wide.end());
#endif
  return true;
}

std::string WideToWtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = static_cast<std::uint16_t>(wide[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      const char32_t low = static_cast<std::uint16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(c, out);
  }
  return out;
}

bool Wtf8ToWide(std::string_view bytes, std::wstring& out) {
  out.clear();
  bool lastWasHighSurrogate = false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t c = 0;
    if (!NextUtf8(bytes, i, c)) return false;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
      lastWasHighSurrogate = false;
    } else {
      // A pair of surrogates written one by one would come back as one
      // four-byte character: such bytes are no name of ours.
      if (lastWasHighSurrogate && c >= 0xDC00 && c <= 0xDFFF) return false;
      out += static_cast<wchar_t>(c);
      lastWasHighSurrogate = c >= 0xD800 && c <= 0xDBFF;
    }
  }
  return true;
}

}  // namespace win32

namespace {

bool TextFromWide(const std::wstring& wide, tstring& out) { return win32::WideToText(wide, out); }

}  // namespace

bool Utf8ToText(std::string_view utf8, tstring& out) {
  std::wstring wide;
  return win32::MultiToWide(CP_UTF8, utf8, wide) && TextFromWide(wide, out);
}

bool TextToUtf8(tstring_view text, std::string& out) {
  std::wstring wide;
  return win32::TextToWide(text, wide) && win32::WideToMulti(CP_UTF8, wide, out);
}

bool LocaleToText(std::string_view bytes, tstring& out) {
  std::wstring wide;
  return win32::MultiToWide(CP_ACP, bytes, wide) && TextFromWide(wide, out);
}

bool TextToLocale(tstring_view text, std::string& out) {
  std::wstring wide;
  return win32::TextToWide(text, wide) && win32::WideToMulti(CP_ACP, wide, out);
}

bool LocalePathToText(std::string_view bytes, tstring& out) {
  out.clear();
  std::wstring wide;
  if (!win32::Wtf8ToWide(bytes, wide) || !TextFromWide(wide, out)) return false;
  std::string back;
  return TextToLocalePath(out, back) && back == bytes;
}

bool TextToLocalePath(tstring_view text, std::string& out) {
  out.clear();
  std::wstring wide;
  if (!win32::TextToWide(text, wide)) return false;
  out = win32::WideToWtf8(wide);
  return true;
}

}  // namespace vask
