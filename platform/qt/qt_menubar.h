#pragma once
// A menu bar of commands whose separators show. QMenuBar lays separators out
// as nothing at all (or, in some styles, pushes every later item to the
// right); a program's menu bar wants a visible divider where the separator
// stands, and the items after it left where they are.
#include <QMenuBar>

#include <vector>

namespace vask {

class CommandMenuBar : public QMenuBar {
 public:
  explicit CommandMenuBar(QWidget* parent = nullptr);

  // A divider between the items before and after it: an item that cannot be
  // chosen or reached with the keyboard, drawn as a sunken vertical line.
  QAction* AddSeparatorItem();
  static bool IsSeparatorItem(const QAction* action);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  std::vector<QAction*> separators_;
};

}  // namespace vask
