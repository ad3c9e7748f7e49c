#pragma once
// Conversions between the build's text type and byte encodings, done only
// at the edges (file system, command line, Qt, terminal output).
#include <string>
#include <string_view>

#include "core/text.h"

namespace vask {

// UTF-8 <-> the build's text. False when a character cannot be represented
// (a name CP932 has no code for, or malformed input).
bool Utf8ToText(std::string_view utf8, tstring& out);
bool TextToUtf8(tstring_view text, std::string& out);

// The locale's encoding (LC_CTYPE) <-> the build's text.
bool LocaleToText(std::string_view bytes, tstring& out);
bool TextToLocale(tstring_view text, std::string& out);

// Lossy helpers for messages: unrepresentable units become '?'.
std::string ToUtf8Lossy(tstring_view text);
tstring FromUtf8Lossy(std::string_view utf8);

}  // namespace vask
