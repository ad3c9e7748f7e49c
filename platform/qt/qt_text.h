#pragma once
// The build's text and Qt's strings. Display texts go through UTF-8 (the
// UTF-16 build copies its units directly); paths go through the locale's
// encoding, the one the file system layer uses.
#include <QString>

#include "text/text.h"

namespace vask {

QString ToQString(tstring_view text);
inline QString ToQString(const tchar* text) {
  return text == nullptr ? QString() : ToQString(tstring_view(text, TextLength(text)));
}

// False when the string holds a character the build's text cannot carry.
bool FromQString(const QString& text, tstring& out);

// Paths through the locale's encoding; PathFromQString is false when the
// build's text cannot hold the name exactly.
QString PathToQString(tstring_view path);
bool PathFromQString(const QString& path, tstring& out);

}  // namespace vask
