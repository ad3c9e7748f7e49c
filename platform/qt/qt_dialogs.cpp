#include "platform/qt/qt_dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/qt/qt_input.h"
#include "platform/qt/qt_text.h"

namespace vask {

FileDialogResult PathPositions(tstring_view path) {
  FileDialogResult r;
  r.ok = true;
  std::size_t name = 0;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (path[i] == '/') name = i + 1;
  r.fileNamePosition = static_cast<int>(name);
  const std::size_t dot = path.find_last_of(static_cast<tchar>('.'));
  r.extensionPosition = (dot != tstring_view::npos && dot >= name) ? static_cast<int>(dot + 1) : 0;
  return r;
}

QString CaseInsensitivePattern(const QString& pattern) {
  QString out;
  for (const QChar c : pattern) {
    if (c == u';') {
      out += u' ';
    } else if (c.isLetter() && c.toLower() != c.toUpper()) {
      out += u'[';
      out += c.toLower();
      out += c.toUpper();
      out += u']';
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// A file dialog draws its icons from pixmaps of its own, new each time it
// opens, and Qt keeps a scaled copy of each in its pixmap cache under a text
// key. Emptying the cache afterwards is not enough: Qt 6.4 keeps every such
// key (some 250 bytes) for good, so each Open and Save still left some 3 KB
// behind. While the cache holds nothing, nothing of the dialog's goes in.
class PixmapCacheClosed {
 public:
  PixmapCacheClosed() { QPixmapCache::setCacheLimit(0); }
  ~PixmapCacheClosed() { QPixmapCache::setCacheLimit(limit_); }
  PixmapCacheClosed(const PixmapCacheClosed&) = delete;
  PixmapCacheClosed& operator=(const PixmapCacheClosed&) = delete;

 private:
  int limit_ = QPixmapCache::cacheLimit();
};

}  // namespace

FileDialogResult RunFileDialog(QWidget* owner, FileDialogRequest& request, bool save) {
  if (request.buffer == nullptr || request.capacity == 0) return {};
  const PixmapCacheClosed closed;  // outlives the dialog
  QFileDialog dialog(owner);
  // Qt's own dialog, so that it looks and behaves the same on every desktop.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(!save && request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !(save && request.overwritePrompt));
  if (request.title != nullptr)
    dialog.setWindowTitle(ToQString(request.title));
  else
    dialog.setWindowTitle(save ? QStringLiteral(u"名前を付けて保存") : QStringLiteral(u"開く"));

  QStringList filters;
  for (const FileFilter& f : request.filters)
    filters << ToQString(f.description) + QStringLiteral(" (") + CaseInsensitivePattern(ToQString(f.pattern)) +
                   QStringLiteral(")");
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    const int index = std::clamp(request.filterIndex - 1, 0, static_cast<int>(filters.size()) - 1);
    dialog.selectNameFilter(filters[index]);
  }
  if (request.defaultExtension != nullptr) dialog.setDefaultSuffix(ToQString(request.defaultExtension));

  // The dialog starts in the folder of the name it is given and shows the
  // rest in its name box. Where that folder does not exist (two paths given
  // as one text, a folder that has gone) the name box shows the whole text:
  // cutting it at its last slash would offer a different file.
  const QString start = PathToQString(tstring_view(request.buffer, TextLength(request.buffer, request.capacity)));
  if (!start.isEmpty()) {
    const QFileInfo info(QDir::current(), start);
    if (info.absoluteDir().exists()) {
      dialog.setDirectory(info.absolutePath());
      dialog.selectFile(info.fileName());
    } else if (auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      nameBox->setText(start);
    }
  }

  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return {};
  tstring path;
  const bool carried = PathFromQString(chosen.front(), path);
  if (FileDialogResult taken = TakeChosenPath(request, carried, path); !taken.ok) return taken;
  return PathPositions(path);
}

namespace {

// The text of a message box, broken into lines at blanks where it can be and
// anywhere in a word where it cannot: a long path has no blanks, and a label
// would let it run past the box's edge. Only the display breaks; the box keeps
// the text as given. Its width is the longest line's, up to half the screen
// and at most kMaxTextWidth; its height follows the width.
class MessageText final : public QWidget {
 public:
  MessageText(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setObjectName(QStringLiteral("messageText"));
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return Lay(width, nullptr); }
  QSize minimumSizeHint() const override { return sizeHint(); }
  QSize sizeHint() const override {
    int limit = kMaxTextWidth;
    if (const QScreen* s = screen()) limit = std::min(limit, s->availableGeometry().width() / 2);
    const QFontMetrics fm(font());
    int longest = 0;
    for (const QString& line : text_.split(u'\n')) longest = std::max(longest, fm.horizontalAdvance(line));
    const int width = std::min(longest + 1, limit);
    return {width, heightForWidth(width)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    Lay(width(), &painter);
  }

 private:
  static constexpr int kMaxTextWidth = 500;

  // Lays the text out in `width` and returns its height; draws it as well
  // when given a painter.
  int Lay(int width, QPainter* painter) const {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QFontMetrics fm(font());
    qreal y = 0;
    for (const QString& paragraph : text_.split(u'\n')) {
      QTextLayout layout(paragraph, font());
      layout.setTextOption(option);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += std::max<qreal>(line.height(), fm.lineSpacing());
      }
      layout.endLayout();
      if (painter != nullptr) layout.draw(painter, QPointF(0, 0));
    }
    return static_cast<int>(std::ceil(y));
  }

  QString text_;
};

// Puts the text widget in the place of the box's own label, which stays, hidden,
// as the holder of the box's text.
void ShowTextWrapped(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (label == nullptr || grid == nullptr) return;
  const int index = grid->indexOf(label);
  if (index < 0) return;
  int row = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(index, &row, &column, &rows, &columns);
  label->hide();
  grid->addWidget(new MessageText(box.text(), &box), row, column, rows, columns);
}

}  // namespace

int RunMessageBox(QWidget* owner, const tchar* text, const tchar* caption, unsigned flags) {
  QMessageBox box(owner);
  box.setTextFormat(Qt::PlainText);
  box.setWindowTitle(ToQString(caption));
  box.setText(ToQString(text));
  switch (flags & 0xF0u) {
    case kMbIconError: box.setIcon(QMessageBox::Critical); break;
    case kMbIconQuestion: box.setIcon(QMessageBox::Question); break;
    case kMbIconWarning: box.setIcon(QMessageBox::Warning); break;
    case kMbIconInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  const unsigned buttons = flags & 0x0Fu;
  if (buttons == kMbYesNoCancel || buttons == kMbYesNo) {
    // Yes is the default; Esc and the close button answer cancel, or no
    // when there is no cancel button.
    QPushButton* yes = box.addButton(QStringLiteral(u"はい"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral(u"いいえ"), QMessageBox::NoRole);
    QPushButton* cancel =
        buttons == kMbYesNoCancel ? box.addButton(QStringLiteral(u"キャンセル"), QMessageBox::RejectRole) : nullptr;
    box.setEscapeButton(cancel != nullptr ? cancel : no);
    box.setDefaultButton(yes);
    box.exec();
    if (box.clickedButton() == yes) return kIdYes;
    if (box.clickedButton() == no || cancel == nullptr) return kIdNo;
    return kIdCancel;
  }
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  QPushButton* cancel = nullptr;
  if (buttons == kMbOkCancel) {
    cancel = box.addButton(QStringLiteral(u"キャンセル"), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
  } else {
    box.setEscapeButton(ok);
  }
  box.setDefaultButton(ok);
  ShowTextWrapped(box);
  box.exec();
  return (cancel != nullptr && box.clickedButton() == cancel) ? kIdCancel : kIdOk;
}

namespace {

int MulDiv(int value, int numerator, int denominator) {
  const long long p = static_cast<long long>(value) * numerator;
  return static_cast<int>((p >= 0 ? p + denominator / 2 : p - denominator / 2) / denominator);
}

// A dialog made from a template; its procedure sees the controls by id.
class TemplateDialog final : public QDialog, public DialogControls {
 public:
  TemplateDialog(QWidget* owner, const DialogTemplateLayout& layout, const QFont& font, DialogProc& proc)
      : QDialog(owner), proc_(proc) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (layout.closeBox) flags |= Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    setWindowTitle(ToQString(layout.title));
    setFont(font);
    const QFontMetrics fm(font);
    const int avgWidth =
        (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    const int charHeight = fm.height();
    auto dx = [avgWidth](int v) { return MulDiv(v, avgWidth, 4); };
    auto dy = [charHeight](int v) { return MulDiv(v, charHeight, 8); };
    setFixedSize(dx(layout.width), dy(layout.height));

    for (const DialogControlLayout& c : layout.controls) {
      QWidget* w = MakeControl(c);
      if (w == nullptr) continue;
      w->setGeometry(dx(c.x), dy(c.y), dx(c.width), dy(c.height));
      if (c.style & kCtlDisabled) w->setEnabled(false);
      if (c.style & kCtlHidden) w->hide();
      if (c.id != kNoControlId) controls_[c.id] = w;
    }
  }

  int Run() {
    const bool focusSet = proc_.OnInit(*this);
    if (ended_) return result_;
    if (!focusSet) setFocus();  // the procedure set none and asked for none
    running_ = true;
    raise();
    activateWindow();
    exec();
    running_ = false;
    return result_;
  }

  void SetItemText(int id, const tchar* text) override {
    QWidget* w = Control(id);
    const QString s = ToQString(text);
    if (auto* label = qobject_cast<QLabel*>(w))
      label->setText(s);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
      edit->setText(s);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
      button->setText(s);
  }

  void SetCheck(int id, bool checked) override {
    if (auto* box = qobject_cast<QCheckBox*>(Control(id))) {
      const QSignalBlocker block(box);
      box->setChecked(checked);
    }
  }

  int SetScrollInfo(int id, const ScrollRecord& record, bool) override {
    if (auto* bar = qobject_cast<QScrollBar*>(Control(id))) return ApplyScrollRecord(bar, record);
    return AcceptedScrollPosition(record);
  }

  void EndDialog(int result) override {
    ended_ = true;
    result_ = result;
    if (running_) done(result);
  }

 protected:
  // Esc and closing the window arrive as the cancel command (id 2), which
  // dialog procedures expect; only the procedure decides whether that ends it.
  void reject() override { proc_.OnCommand(*this, static_cast<std::uint32_t>(kIdCancel)); }
  void accept() override {}

  void keyPressEvent(QKeyEvent* e) override {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !HasDefaultButton()) {
      proc_.OnCommand(*this, static_cast<std::uint32_t>(kIdOk));
      return;
    }
    QDialog::keyPressEvent(e);
  }

 private:
  QWidget* Control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
  }

  bool HasDefaultButton() const {
    for (QPushButton* b : findChildren<QPushButton*>())
      if (b->isDefault() && b->isVisible() && b->isEnabled()) return true;
    return false;
  }

  void Command(int id) { proc_.OnCommand(*this, static_cast<std::uint32_t>(id) & 0xFFFFu); }

  QWidget* MakeControl(const DialogControlLayout& c) {
    const QString text = ToQString(c.text);
    const Qt::FocusPolicy focus = (c.style & kCtlTabStop) ? Qt::StrongFocus : Qt::ClickFocus;
    switch (c.kind) {
      case DialogControlKind::staticText: {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        Qt::Alignment a = (c.style & kCtlCentre) ? Qt::AlignHCenter : Qt::AlignLeft;
        a |= (c.style & kCtlVCentre) ? Qt::AlignVCenter : Qt::AlignTop;
        label->setAlignment(a);
        return label;
      }
      case DialogControlKind::blackFrame: {
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::Box);
        frame->setStyleSheet(QStringLiteral("color: black"));
        return frame;
      }
      case DialogControlKind::edit: {
        auto* edit = new QLineEdit(text, this);
        edit->setReadOnly(c.style & kCtlReadOnly);
        edit->setAlignment((c.style & kCtlCentre) ? Qt::AlignCenter : Qt::AlignLeft);
        edit->setFocusPolicy(focus);
        return edit;
      }
      case DialogControlKind::pushButton: {
        auto* button = new QPushButton(text, this);
        button->setDefault(c.style & kCtlDefault);
        button->setFocusPolicy(focus);
        const int id = c.id;
        connect(button, &QPushButton::clicked, this, [this, id] { Command(id); });
        return button;
      }
      case DialogControlKind::checkBox: {
        auto* box = new QCheckBox(text, this);
        box->setFocusPolicy(focus);
        const int id = c.id;
        connect(box, &QCheckBox::clicked, this, [this, id] { Command(id); });
        return box;
      }
      case DialogControlKind::horizontalScrollBar: {
        auto* bar = new QScrollBar(Qt::Horizontal, this);
        bar->setFocusPolicy(focus);
        const int id = c.id;
        ConnectScrollRequests(bar, [this, id](int request, int thumb) { proc_.OnHScroll(*this, id, request, thumb); });
        return bar;
      }
    }
    return nullptr;
  }

  DialogProc& proc_;
  std::map<int, QWidget*> controls_;
  bool ended_ = false;
  bool running_ = false;
  int result_ = 0;
};

}  // namespace

int RunTemplateDialog(QWidget* owner, const DialogTemplateLayout& layout, const QFont& font, DialogProc& proc) {
  TemplateDialog dialog(owner, layout, font, proc);
  return dialog.Run();
}

}  // namespace vask
