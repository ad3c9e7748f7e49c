#pragma once
// Windows only: the build's text and UTF-16 as Windows' W functions take it.
// The code-page build's text is CP932 whatever the system's code page.
#include <string>
#include <string_view>

#include "text/text.h"

namespace vask::win32 {

inline constexpr unsigned kCodePage932 = 932;

// `in`, text of code page `codePage` (CP_UTF8 for UTF-8), as UTF-16; false
// when it holds bytes that are no text of that code page.
bool MultiToWide(unsigned codePage, std::string_view in, std::wstring& out);

// False when the text has no UTF-16 form (bytes that are no CP932).
bool TextToWide(tstring_view text, std::wstring& out);
// False when a character has no form in the build's text.
bool WideToText(std::wstring_view wide, tstring& out);

// Windows' names are UTF-16 that need not be well formed. Their bytes here
// are the generalised UTF-8 that also carries lone surrogates, so every
// name comes back unit for unit.
std::string WideToWtf8(std::wstring_view wide);
bool Wtf8ToWide(std::string_view bytes, std::wstring& out);

}  // namespace vask::win32
