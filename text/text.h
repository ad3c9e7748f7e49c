#pragma once
// The build-wide text type. The UTF-16 build keeps every text and path as
// char16_t; the code-page build keeps CP932 bytes in char. Texts are written
// once, in UTF-8, inside TX(); the code-page build compiles its translation
// units with a CP932 execution character set, so TX("ｺﾞﾙｧ") is already the
// right bytes there.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#if defined(VASK_CODEPAGE_BUILD)
#define TX(s) s
#else
#define TX(s) u"" s
#endif

namespace vask {

#if defined(VASK_CODEPAGE_BUILD)
using tchar = char;
inline constexpr bool kCodePageBuild = true;
#else
using tchar = char16_t;
inline constexpr bool kCodePageBuild = false;
#endif

using tstring = std::basic_string<tchar>;
using tstring_view = std::basic_string_view<tchar>;

// Length up to the terminator, never past `capacity` units.
std::size_t TextLength(const tchar* text, std::size_t capacity = SIZE_MAX);

// Copies as much of `src` as fits in `capacity` units with a terminator.
// Returns the number of units copied (without the terminator).
std::size_t CopyText(tchar* dst, std::size_t capacity, tstring_view src);

// Appends as much of `src` as fits behind the text already in `dst`.
std::size_t AppendText(tchar* dst, std::size_t capacity, tstring_view src);

// ASCII-only lower casing, the way the programs fold extensions: every other
// unit, including CP932 lead and trail bytes, stays as it is.
constexpr tchar FoldAscii(tchar c) { return (c >= 'A' && c <= 'Z') ? static_cast<tchar>(c - 'A' + 'a') : c; }

// One argument of FormatText: a signed 32-bit number or a text.
struct FormatArg {
  enum class Type { number, text };
  Type type;
  std::int32_t number = 0;
  const tchar* text = nullptr;
  FormatArg(int n) : type(Type::number), number(n) {}       // NOLINT: implicit on purpose
  FormatArg(const tchar* t) : type(Type::text), text(t) {}  // NOLINT
};

// Formats in the manner of wsprintf: %s, %d, %u, %x, %X with an optional
// '-' or '0' flag, a width and a precision (%2d, %3d, %2.2d, %2.2X), and %%.
// Writes at most capacity - 1 units plus a terminator and returns the number
// of units written. A conversion with no argument left writes nothing.
std::size_t FormatText(tchar* dst, std::size_t capacity, tstring_view format, std::initializer_list<FormatArg> args);

// Same, into a string.
tstring Format(tstring_view format, std::initializer_list<FormatArg> args);

}  // namespace vask
