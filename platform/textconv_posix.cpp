// Conversions through iconv and the locale's character set (Linux).
#include "platform/textconv.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace vask {

namespace {

#if defined(VASK_CODEPAGE_BUILD)
constexpr const char* kTextEncoding = "CP932";
#else
constexpr const char* kTextEncoding = "UTF-16LE";
#endif

// The locale's character set. A plain C locale on Linux still means UTF-8
// file names in practice, so that is what it is taken for.
const char* LocaleEncoding() {
  const char* cs = nl_langinfo(CODESET);
  if (cs == nullptr || *cs == 0 || std::strcmp(cs, "ANSI_X3.4-1968") == 0 || std::strcmp(cs, "ASCII") == 0)
    return "UTF-8";
  return cs;
}

// What to do with a byte the source encoding does not know: append a
// stand-in for it to `out` and return true, or return false to fail.
using InvalidByte = bool (*)(unsigned char byte, std::string& out);

bool Convert(const char* from, const char* to, const char* in, std::size_t inBytes, std::string& out,
             InvalidByte onInvalid = nullptr) {
  out.clear();
  if (inBytes == 0) return true;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> buf(inBytes * 4 + 16);
  char* src = const_cast<char*>(in);
  std::size_t srcLeft = inBytes;
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = buf.data();
    std::size_t dstLeft = buf.size();
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf.data(), buf.size() - dstLeft);
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (onInvalid != nullptr && (errno == EILSEQ || errno == EINVAL) &&
          onInvalid(static_cast<unsigned char>(*src), out)) {
        ++src;
        --srcLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        continue;
      }
      ok = false;
      break;
    }
    if (r > 0 && r != static_cast<std::size_t>(-1)) {
      // Irreversible conversions (substitutions) count as failures.
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  return ok;
}

std::string TextBytes(tstring_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(tchar));
}

tstring BytesText(const std::string& bytes) {
  tstring out(bytes.size() / sizeof(tchar), 0);
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(tchar));
  return out;
}

}  // namespace

bool Utf8ToText(std::string_view utf8, tstring& out) {
  std::string bytes;
  if (!Convert("UTF-8", kTextEncoding, utf8.data(), utf8.size(), bytes)) return false;
  out = BytesText(bytes);
  return true;
}

bool TextToUtf8(tstring_view text, std::string& out) {
  const std::string bytes = TextBytes(text);
  return Convert(kTextEncoding, "UTF-8", bytes.data(), bytes.size(), out);
}

bool LocaleToText(std::string_view in, tstring& out) {
  std::string bytes;
  if (!Convert(LocaleEncoding(), kTextEncoding, in.data(), in.size(), bytes)) return false;
  out = BytesText(bytes);
  return true;
}

bool TextToLocale(tstring_view text, std::string& out) {
  const std::string bytes = TextBytes(text);
  return Convert(kTextEncoding, LocaleEncoding(), bytes.data(), bytes.size(), out);
}

#if defined(VASK_CODEPAGE_BUILD)

bool LocalePathToText(std::string_view bytes, tstring& out) {
  if (!LocaleToText(bytes, out)) return false;
  std::string back;
  return TextToLocale(out, back) && back == bytes;
}

bool TextToLocalePath(tstring_view text, std::string& out) { return TextToLocale(text, out); }

#else

namespace {

constexpr char16_t kEscapeFirst = 0xDC80;
constexpr char16_t kEscapeLast = 0xDCFF;

bool IsEscape(tstring_view text, std::size_t i) {
  const char16_t c = text[i];
  if (c < kEscapeFirst || c > kEscapeLast) return false;
  // A low surrogate after a high one is half of a real character.
  return i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF;
}

}  // namespace

bool LocalePathToText(std::string_view in, tstring& out) {
  out.clear();
  // A byte that is no text in the locale (never an ASCII one) is carried as
  // the lone low surrogate U+DC00 + byte, which TextToLocalePath turns back.
  const InvalidByte escape = [](unsigned char b, std::string& bytes) {
    if (b < 0x80) return false;
    const char16_t escaped = static_cast<char16_t>(0xDC00 | b);
    bytes.append(reinterpret_cast<const char*>(&escaped), sizeof escaped);
    return true;
  };
  std::string bytes;
  if (!Convert(LocaleEncoding(), kTextEncoding, in.data(), in.size(), bytes, escape)) return false;
  out = BytesText(bytes);
  std::string back;
  return TextToLocalePath(out, back) && back == in;
}

bool TextToLocalePath(tstring_view text, std::string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && !IsEscape(text, end)) ++end;
    if (end > i) {
      std::string piece;
      if (!TextToLocale(text.substr(i, end - i), piece)) return false;
      out += piece;
    }
    for (i = end; i < text.size() && IsEscape(text, i); ++i) out += static_cast<char>(text[i] & 0xFF);
  }
  return true;
}

#endif

}  // namespace vask
