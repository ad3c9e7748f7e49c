#include "platform/qt/qt_text.h"

#include <QFile>

#include "platform/textconv.h"

namespace vask {

QString ToQString(tstring_view text) {
#if defined(VASK_CODEPAGE_BUILD)
  return QString::fromStdString(ToUtf8Lossy(text));
#else
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
#endif
}

bool FromQString(const QString& text, tstring& out) {
#if defined(VASK_CODEPAGE_BUILD)
  return Utf8ToText(text.toStdString(), out);
#else
  out.assign(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
  return true;
#endif
}

QString PathToQString(tstring_view path) {
  std::string native;
  if (!TextToLocale(path, native)) return ToQString(path);
  return QFile::decodeName(QByteArray(native.data(), static_cast<qsizetype>(native.size())));
}

// Only a name that comes back to the same bytes: the code-page build's
// conversion takes some characters to look-alikes (a〜b.gra to a～b.gra,
// a¥b.gra to a\b.gra), names of other files.
bool PathFromQString(const QString& path, tstring& out) {
  const QByteArray native = QFile::encodeName(path);
  return LocalePathToText(std::string_view(native.constData(), static_cast<std::size_t>(native.size())), out);
}

}  // namespace vask
