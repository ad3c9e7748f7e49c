#pragma once
// What a test that answers a modal dialog needs to know of its showing:
// when it goes (the answer was taken), and a last resort for one left up,
// closed after five seconds so that the test fails instead of hanging.
// Only that showing counts: the shells keep their dialogs, so the same
// dialog comes up again for a later command, and neither an answer nor the
// last resort of an earlier showing may reach it.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace vask::testing {

class UntilHidden : public QObject {
 public:
  UntilHidden(QWidget* w, std::function<void()> hidden) : QObject(w), widget_(w), hidden_(std::move(hidden)) {
    w->installEventFilter(this);
    QTimer::singleShot(5000, this, [this] {
      if (widget_) widget_->close();
    });
  }

 private:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Hide && hidden_) {
      const auto hidden = std::exchange(hidden_, {});
      hidden();
      deleteLater();  // the last resort goes with it
    }
    return false;
  }
  QPointer<QWidget> widget_;
  std::function<void()> hidden_;
};

// Arms the last resort for `w` as it is shown now.
inline void CloseIfLeftUp(QWidget* w) {
  new UntilHidden(w, [] {});
}

}  // namespace vask::testing
