#pragma once
// One offscreen QApplication for the whole test program, and a way to answer
// a modal dialog that a handler is about to run.
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/qt/qt_shell.h"
#include "tests/support/qt_modal.h"
#include "viewer/resources.h"

namespace vask::testing {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "viewer_qt_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform reports what it cannot do with every window.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
      if (message.contains(QStringLiteral("propagateSizeHints")) || message.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        return;
      fprintf(stderr, "%s\n", qPrintable(message));
      if (type == QtFatalMsg) abort();
    });
    auto* a = new QApplication(argc, argv);
    QtShell::PrepareApplication(*a, ViewerShellLayout());
    return a;
  }();
  return *app;
}

// Runs `act` on the next modal widget of type W once it is up, and again
// while that showing of it stays up (a file dialog whose folder its model
// is still reading may turn an accept away on a loaded machine). A dialog
// that stays up anyway is closed after five seconds, so a test fails
// instead of hanging.
template <class W>
void WhenModal(std::function<void(W*)> act) {
  auto* poll = new QTimer(&App());
  poll->setInterval(5);
  auto shown = std::make_shared<QPointer<W>>();
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act, shown] {
    auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
    if (w == nullptr || !w->isVisible() || (*shown != nullptr && w != shown->data())) return;
    if (*shown == nullptr) {
      *shown = w;
      // Done the moment it goes, before the next command can show it again.
      new UntilHidden(w, [poll] {
        poll->stop();
        poll->deleteLater();
      });
    }
    act(w);
  });
  poll->start();
}

}  // namespace vask::testing
