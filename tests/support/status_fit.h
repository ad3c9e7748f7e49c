#pragma once
// Whether the status texts a program writes fit the parts of the real status
// bar, in the font that bar really draws with.
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/qt/qt_text.h"
#include "tests/support/scripted_ui.h"

namespace vask::testing {

// The distinct texts each part has been given.
using StatusTexts = std::map<int, std::set<tstring>>;

inline void CollectStatus(const ScriptedUi& ui, StatusTexts& into) {
  for (const auto& [part, text] : ui.status) into[part].insert(text);
}

// One line for each part whose widest text is wider than the part's text
// area, whose line is taller than it, or which shows a character its font has
// no glyph for; empty when everything fits.
inline std::vector<std::string> StatusMisfits(const QWidget* bar, const StatusTexts& texts) {
  std::vector<std::string> out;
  for (const auto& [part, all] : texts) {
    const std::string name = "part " + std::to_string(part) + ": ";
    const auto* label = bar->findChild<const QLabel*>(QStringLiteral("statusPart%1").arg(part));
    if (label == nullptr) {
      out.push_back(name + "missing");
      continue;
    }
    const QFontMetrics fm(label->font());
    const QRect area = label->contentsRect();
    const int room = area.width() - std::max(0, label->indent());
    if (fm.height() > area.height())
      out.push_back(name + "line height " + std::to_string(fm.height()) + " > " + std::to_string(area.height()));
    QString widest;
    int widestWidth = -1;
    for (const tstring& text : all) {
      const QString q = ToQString(text);
      const int width = fm.horizontalAdvance(q);
      if (width > widestWidth) {
        widest = q;
        widestWidth = width;
      }
      for (const char32_t c : q.toUcs4())
        if (!fm.inFontUcs4(c)) out.push_back(name + "no glyph for U+" + QString::number(c, 16).toStdString());
    }
    if (widestWidth > room)
      out.push_back(name + "\"" + widest.toStdString() + "\" needs " + std::to_string(widestWidth) + " px, has " +
                    std::to_string(room));
  }
  return out;
}

}  // namespace vask::testing
