/*
 * Bounded text handling for fixed tchar buffers: measuring, copying, appending and wsprintf-like
 * formatting. Text that does not fit is cut, and a buffer with room for at least one unit ends up
 * terminated. AppendText builds on TextLength and CopyText, while FormatText sends its output
 * through a cursor that enforces the limit. The writing functions return the units stored without
 * the terminator, so a cut cannot be told from the result alone.
 */
#include "text/text.h"

#include <algorithm>
#include <vector>

namespace vask {

std::size_t TextLength(const tchar* text, std::size_t capacity) {
  if (text == nullptr) return 0;
  std::size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return n;
}

// One unit is kept for the terminator: "abcdef" into a capacity of 4 stores "abc" and returns 3.
std::size_t CopyText(tchar* dst, std::size_t capacity, tstring_view src) {
  if (dst == nullptr || capacity == 0) return 0;
  const std::size_t n = std::min(src.size(), capacity - 1);
  std::copy_n(src.data(), n, dst);
  dst[n] = 0;
  return n;
}

std::size_t AppendText(tchar* dst, std::size_t capacity, tstring_view src) {
  if (dst == nullptr || capacity == 0) return 0;
  // Searching capacity - 1 units leaves room for at least the terminator, even when dst had none.
  // The result counts the appended units, not the whole text.
  const std::size_t have = TextLength(dst, capacity - 1);
  return CopyText(dst + have, capacity - have, src);
}

namespace {

// Bounded output cursor: everything past the capacity is dropped.
class Out {
 public:
  Out(tchar* dst, std::size_t capacity) : dst_(dst), capacity_(capacity) {}
  void Put(tchar c) {
    // The + 1 keeps the last place free for Finish.
    if (dst_ != nullptr && written_ + 1 < capacity_) dst_[written_++] = c;
  }
  void Finish() {
    if (dst_ != nullptr && capacity_ > 0) dst_[written_] = 0;
  }
  std::size_t written() const { return written_; }

 private:
  tchar* dst_;
  std::size_t capacity_;
  std::size_t written_ = 0;
};

void PutNumber(Out& out, std::uint32_t magnitude, bool negative, unsigned base, bool upper, bool leftAlign,
               bool zeroPad, int width, int precision) {
  char digits[16];
  int n = 0;
  // The digits come out lowest first and are written backwards later. Running at least once gives
  // "0" for zero.
  do {
    const unsigned d = magnitude % base;
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : (upper ? 'A' : 'a') + d - 10);
    magnitude /= base;
  } while (magnitude != 0);
  const int zeros = std::max(0, precision - n);
  int body = n + zeros + (negative ? 1 : 0);
  // wsprintf ignores the '0' flag when a precision is given.
  const bool padWithZeros = zeroPad && precision < 0 && !leftAlign;
  // With -42, width 8 and precision 4, the body is 2 digits, 2 zeros and the sign, so 3 spaces
  // give "   -0042". With the zero flag and width 6 instead, the sign comes before the padding:
  // "-00042".
  int pad = std::max(0, width - body);
  if (!leftAlign && !padWithZeros)
    for (; pad > 0; --pad) out.Put(' ');
  if (negative) out.Put('-');
  if (padWithZeros)
    for (; pad > 0; --pad) out.Put('0');
  for (int i = 0; i < zeros; ++i) out.Put('0');
  while (n > 0) out.Put(static_cast<tchar>(digits[--n]));
  // Left for left alignment alone; otherwise a loop above has already brought pad to 0.
  for (; pad > 0; --pad) out.Put(' ');
}

}  // namespace

std::size_t FormatText(tchar* dst, std::size_t capacity, tstring_view format, std::initializer_list<FormatArg> args) {
  Out out(dst, capacity);
  auto arg = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const tchar c = format[i];
    if (c != '%') {
      out.Put(c);
      continue;
    }
    if (++i >= format.size()) break;
    bool leftAlign = false, zeroPad = false;
    for (; i < format.size(); ++i) {
      if (format[i] == '-')
        leftAlign = true;
      else if (format[i] == '0')
        zeroPad = true;
      else
        break;
    }
    int width = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') width = width * 10 + (format[i++] - '0');
    // -1 means no precision was given, which differs from a precision of 0.
    int precision = -1;
    if (i < format.size() && format[i] == '.') {
      precision = 0;
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9')
        precision = precision * 10 + (format[i++] - '0');
    }
    if (i >= format.size()) break;
    const tchar conv = format[i];
    if (conv == '%') {
      out.Put('%');
      continue;
    }
    // A conversion without an argument left writes nothing, and the rest of the format still goes
    // out.
    if (arg == args.end()) continue;
    const FormatArg& a = *arg++;
    switch (conv) {
      case 'd':
      case 'i': {
        const std::int32_t v = a.type == FormatArg::Type::number ? a.number : 0;
        const bool negative = v < 0;
        // Subtracting in unsigned arithmetic also works for -2147483648, whose magnitude does not
        // fit an int32_t.
        const std::uint32_t mag = negative ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
        PutNumber(out, mag, negative, 10, false, leftAlign, zeroPad, width, precision);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        const std::uint32_t v = a.type == FormatArg::Type::number ? static_cast<std::uint32_t>(a.number) : 0;
        PutNumber(out, v, false, conv == 'u' ? 10 : 16, conv == 'X', leftAlign, zeroPad, width, precision);
        break;
      }
      case 's': {
        // A null or non-text argument counts as empty, so just the padding is written.
        const tchar* s = a.type == FormatArg::Type::text ? a.text : nullptr;
        std::size_t len = TextLength(s);
        if (precision >= 0) len = std::min<std::size_t>(len, static_cast<std::size_t>(precision));
        const int pad = std::max(0, width - static_cast<int>(len));
        if (!leftAlign)
          for (int k = 0; k < pad; ++k) out.Put(' ');
        for (std::size_t k = 0; k < len; ++k) out.Put(s[k]);
        if (leftAlign)
          for (int k = 0; k < pad; ++k) out.Put(' ');
        break;
      }
      default: break;
    }
  }
  out.Finish();
  return out.written();
}

tstring Format(tstring_view format, std::initializer_list<FormatArg> args) {
  // Results are cut at 4095 units, the last place being the terminator's.
  std::vector<tchar> buf(4096);
  const std::size_t n = FormatText(buf.data(), buf.size(), format, args);
  return tstring(buf.data(), n);
}

}  // namespace vask
