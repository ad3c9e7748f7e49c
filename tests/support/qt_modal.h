#pragma once
// What a test that answers a modal dialog needs to know of its showing:
// when it goes (the answer was taken), and a last resort for one left up,
// closed after five seconds so that the test fails instead of hanging.
// Only that showing counts: a dialog of the same kind comes up again for a
// later command, often before the event loop has run in between, and
// neither an answer nor the last resort of an earlier showing may reach it.
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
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

// Chooses `name` (a path, or a name in the dialog's folder) and puts it in
// the dialog's name box, as a user types it. selectFile() clears the list's
// selection, which would win over the box, but leaves the box alone while
// it has the focus, which it gets at a moment of its own on a loaded
// machine: the accept then found no name, or the old one, and kept the
// dialog up.
inline void TypeName(QFileDialog* d, const QString& name) {
  d->selectFile(name);
  if (auto* box = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) box->setText(name);
}

}  // namespace vask::testing
