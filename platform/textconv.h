#pragma once
// Conversions between the build's text type and byte encodings, done only
// at the edges (file system, command line, Qt, terminal output).
#include <string>
#include <string_view>

#include "text/text.h"

namespace vask {

// UTF-8 <-> the build's text. False when a character cannot be represented
// (a name CP932 has no code for, or malformed input).
bool Utf8ToText(std::string_view utf8, tstring& out);
bool TextToUtf8(tstring_view text, std::string& out);

// The locale's encoding (LC_CTYPE) <-> the build's text.
bool LocaleToText(std::string_view bytes, tstring& out);
bool TextToLocale(tstring_view text, std::string& out);

// Paths: the locale's bytes <-> the build's text, byte for byte. File names
// on Linux are bytes, not text; in the UTF-16 build a byte 0x80-0xFF that is
// no part of a character of the locale's encoding is carried as the lone
// low surrogate U+DC80-U+DCFF and becomes that byte again on the way back.
// LocalePathToText is false when the bytes would not come back exactly (the
// code-page build: any name that is not CP932 text).
bool LocalePathToText(std::string_view bytes, tstring& out);
bool TextToLocalePath(tstring_view text, std::string& out);

// One code point as UTF-8, appended to `out` (a surrogate too, as WTF-8
// writes it; the caller decides whether it may).
void AppendUtf8(char32_t c, std::string& out);
// The code point of the UTF-8 sequence at `i`, moving `i` past it. False,
// with `i` left where it was, for a byte that starts no sequence, one cut
// short, an overlong form or a value past U+10FFFF. Surrogates pass.
bool NextUtf8(std::string_view in, std::size_t& i, char32_t& c);

// Lossy helpers for messages: unrepresentable units become '?'.
std::string ToUtf8Lossy(tstring_view text);
tstring FromUtf8Lossy(std::string_view utf8);

}  // namespace vask
