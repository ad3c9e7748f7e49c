/*
 * Adds separators as disabled blank actions kept in a list, over which each paint draws a two-tone
 * line.
 */
#include "platform/qt/qt_menubar.h"

#include <QAction>
#include <QPainter>
#include <QVariant>

namespace vask {

namespace {
constexpr const char* kSeparatorProperty = "vaskSeparator";
}  // namespace

// The platform draws a native menu bar itself, so the lines from paintEvent would not show there.
CommandMenuBar::CommandMenuBar(QWidget* parent) : QMenuBar(parent) { setNativeMenuBar(false); }

QAction* CommandMenuBar::AddSeparatorItem() {
  // Two blanks give the divider its room; a disabled item is skipped by the
  // arrow keys and ignores clicks.
  QAction* action = addAction(QStringLiteral("  "));
  action->setEnabled(false);
  action->setProperty(kSeparatorProperty, true);
  separators_.push_back(action);
  return action;
}

bool CommandMenuBar::IsSeparatorItem(const QAction* action) {
  // An unmarked action yields an invalid QVariant, which toBool turns into false.
  return action != nullptr && action->property(kSeparatorProperty).toBool();
}

void CommandMenuBar::paintEvent(QPaintEvent* e) {
  QMenuBar::paintEvent(e);
  QPainter painter(this);
  for (QAction* a : separators_) {
    const QRect r = actionGeometry(a);
    if (!r.isValid()) continue;
    // For r from x 10 to 17 the centre is 13: dark line at 13, light at 14.
    const int x = r.center().x();
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(x, r.top() + 2, x, r.bottom() - 2);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(x + 1, r.top() + 2, x + 1, r.bottom() - 2);
  }
}

}  // namespace vask
