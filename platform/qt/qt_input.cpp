#include "platform/qt/qt_input.h"

#include <QAbstractSlider>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>

namespace vask {

int VirtualKeyFromQt(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    // The punctuation keys by the codes of a US layout's keys.
    case Qt::Key_Plus:
    case Qt::Key_Equal: return 0xBB;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 0xBD;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 0xDB;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 0xDD;
    default: return 0;
  }
}

int ApplyScrollRecord(QScrollBar* bar, const ScrollRecord& r) {
  const int accepted = AcceptedScrollPosition(r);
  // The largest position the bar accepts, as AcceptedScrollPosition has it.
  int top = r.maximum;
  if (r.page > 0) top = r.maximum - r.page + 1;
  if (r.page < 0) top = r.minimum;
  top = std::max(r.minimum, top);
  const QSignalBlocker block(bar);
  bar->setRange(r.minimum, top);
  bar->setPageStep(std::max(0, r.page));
  bar->setValue(accepted);
  bar->setEnabled(top > r.minimum || !r.disableNoScroll);
  return accepted;
}

namespace {

// A focused bar's keys, as a desktop scroll-bar control has them: Left and Up
// one line back, Right and Down one line on, Page Up and Page Down a page,
// Home and End to the ends. Qt's own key handling runs a horizontal bar's
// arrows and page keys against the direction of its arrows and trough.
class ScrollKeys final : public QObject {
 public:
  explicit ScrollKeys(QScrollBar* bar) : QObject(bar) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* bar = static_cast<QScrollBar*>(watched);
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    switch (static_cast<QKeyEvent*>(e)->key()) {
      case Qt::Key_Left:
      case Qt::Key_Up: action = QAbstractSlider::SliderSingleStepSub; break;
      case Qt::Key_Right:
      case Qt::Key_Down: action = QAbstractSlider::SliderSingleStepAdd; break;
      case Qt::Key_PageUp: action = QAbstractSlider::SliderPageStepSub; break;
      case Qt::Key_PageDown: action = QAbstractSlider::SliderPageStepAdd; break;
      case Qt::Key_Home: action = QAbstractSlider::SliderToMinimum; break;
      case Qt::Key_End: action = QAbstractSlider::SliderToMaximum; break;
      default: return false;
    }
    e->accept();
    bar->triggerAction(action);
    return true;
  }
};

}  // namespace

void ConnectScrollRequests(QScrollBar* bar, const std::function<void(int, int)>& request) {
  bar->installEventFilter(new ScrollKeys(bar));
  QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar, request](int action) {
    // Qt has moved the slider already; put it back so that only the
    // program's answer decides where it goes.
    const int thumb = bar->sliderPosition();
    bar->setSliderPosition(bar->value());
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: request(0, thumb); break;
      case QAbstractSlider::SliderSingleStepAdd: request(1, thumb); break;
      case QAbstractSlider::SliderPageStepSub: request(2, thumb); break;
      case QAbstractSlider::SliderPageStepAdd: request(3, thumb); break;
      case QAbstractSlider::SliderToMinimum: request(6, thumb); break;
      case QAbstractSlider::SliderToMaximum: request(7, thumb); break;
      case QAbstractSlider::SliderMove: request(bar->isSliderDown() ? 5 : 4, thumb); break;
      default: break;
    }
  });
  QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [bar, request] {
    request(4, bar->sliderPosition());
    request(8, bar->sliderPosition());
  });
}

}  // namespace vask
