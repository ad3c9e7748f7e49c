#include "platform/qt/qt_shell.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QIcon>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QMimeData>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStyle>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "platform/qt/qt_canvas.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_input.h"
#include "platform/qt/qt_menubar.h"
#include "platform/qt/qt_text.h"

namespace vask {

namespace {

// Template fonts are given in points at 96 dots per inch.
int PointsToPixels(int points) { return (points * 96 + 36) / 72; }

constexpr int kUiFontPixels = 12;
constexpr int kStatusFontPixels = 11;

// The status bar's face: the fixed-pitch gothic where present, whose digits
// keep one width, so counts do not jitter as they change. At this size the
// longest texts of both programs fit their parts whole ("画像枚数 124/124" in
// the 100-pixel part 0).
QFont StatusFont() {
  static const QString family = [] {
    if (QFontDatabase::families().contains(QStringLiteral("IPAGothic"))) return QStringLiteral("IPAGothic");
    return QtShell::JapaneseFont(kStatusFontPixels).family();
  }();
  QFont font(family);
  font.setPixelSize(kStatusFontPixels);
  return font;
}

}  // namespace

// The widgets of the shell, named so that QtShell::Impl can hold them.
namespace shell_widgets {
class MainFrame;
class ClientWidget;
class StatusWidget;
}  // namespace shell_widgets
using shell_widgets::ClientWidget;
using shell_widgets::MainFrame;
using shell_widgets::StatusWidget;

struct QtShell::Impl {
  Impl(QtShell& s, const ShellLayout& sp, ShellHandlers& h) : shell(s), layout(sp), handlers(h) {}

  QtShell& shell;
  ShellLayout layout;
  ShellHandlers& handlers;
  std::unique_ptr<MainFrame> window;
  ClientWidget* client = nullptr;
  StatusWidget* status = nullptr;
  QScrollBar* hbar = nullptr;
  QScrollBar* vbar = nullptr;
  std::map<int, QAction*> actions;
  std::map<WindowId, QPointer<QWidget>> panes;
  WindowId nextPane = 1000;
  QTimer timer;
  std::map<int, std::unique_ptr<QTimer>> ownTimers;  // the program's own, by id
  bool created = false;
  int paintDepth = 0;  // inside a pane's paint: repaints of others are queued
  // The program's watched files, by watch id: the file and its folder, so
  // that a file renamed over it, deleted or made again is seen too.
  struct FileWatch {
    QString file;
    std::unique_ptr<QFileSystemWatcher, void (*)(QFileSystemWatcher*)> watcher{nullptr, nullptr};
  };
  std::map<int, FileWatch> watches;

  void Build();
  void FileWatchFired(int watchId);
  void Wheel(QWheelEvent* e);
  QColor PaneBackground(const char* className) const;
};

namespace shell_widgets {

// The status bar: parts at fixed right edges, each a sunken label, and a size grip.
class StatusWidget : public QWidget {
 public:
  StatusWidget(QWidget* parent, std::span<const int> edges) : QWidget(parent), edges_(edges.begin(), edges.end()) {
    // The client area around it is black; the bar keeps the desktop's colours.
    const QPalette desktop = QApplication::palette();
    QPalette own = palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Light, QPalette::Dark,
                                     QPalette::Mid, QPalette::Shadow, QPalette::Midlight})
      own.setColor(role, desktop.color(role));
    setPalette(own);
    setAutoFillBackground(true);
    setFont(StatusFont());
    for (std::size_t i = 0; i < edges_.size(); ++i) {
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      label->setIndent(2);
      label->setObjectName(QStringLiteral("statusPart%1").arg(i));
      parts_.push_back(label);
    }
    grip_ = new QSizeGrip(this);
    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);
    message_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    message_->setIndent(2);
    message_->setAutoFillBackground(true);
    message_->setObjectName(QStringLiteral("statusMessage"));
    message_->hide();
    setFixedHeight(std::max(20, fontMetrics().height() + 6));
  }

  // A message over all parts; empty: the parts again.
  void SetMessage(const QString& text) {
    messageText_ = text;
    message_->setVisible(!text.isEmpty());
    FitMessage();
  }
  QString Message() const { return message_->isVisible() ? messageText_ : QString(); }

  void SetText(int part, const QString& text) {
    if (part >= 0 && part < static_cast<int>(parts_.size())) parts_[static_cast<std::size_t>(part)]->setText(text);
  }
  QString Text(int part) const {
    if (part < 0 || part >= static_cast<int>(parts_.size())) return {};
    return parts_[static_cast<std::size_t>(part)]->text();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    int left = 0;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      const int right = edges_[i];
      parts_[i]->setGeometry(left, 2, std::max(0, right - left - 2), height() - 3);
      left = right;
    }
    const QSize g = grip_->sizeHint();
    grip_->setGeometry(width() - g.width(), height() - g.height(), g.width(), g.height());
    message_->setGeometry(0, 2, std::max(0, width() - g.width() - 2), height() - 3);
    FitMessage();
  }

 private:
  // A message wider than the bar ends in an ellipsis rather than mid-word.
  void FitMessage() {
    const int room = message_->contentsRect().width() - message_->indent();
    message_->setText(room > 0 ? message_->fontMetrics().elidedText(messageText_, Qt::ElideRight, room) : messageText_);
  }

  std::vector<int> edges_;
  std::vector<QLabel*> parts_;
  QSizeGrip* grip_ = nullptr;
  QLabel* message_ = nullptr;
  QString messageText_;
};

// A pane window: copies its canvas block to the screen, each canvas pixel a
// zoom × zoom square, never smoothed. It keeps the block as a 32-bit image,
// made again only when the canvas has changed (the programs ask for a
// repaint then) or is another block, so a paint copies pixels as they are.
class PaneWidget : public QWidget {
 public:
  PaneWidget(QWidget* parent, QtShell::Impl& shell, WindowId id, int paneIndex, QColor background)
      : QWidget(parent), shell_(shell), id_(id), paneIndex_(paneIndex), background_(background) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("pane%1").arg(id));
  }

  // The canvas may hold another picture: the next paint reads it again.
  void CanvasChanged() { stale_ = true; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    {
      const std::span<const std::uint8_t> block = shell_.handlers.PaneCanvas(paneIndex_);
      if (stale_ || block.data() != block_.data() || block.size() != block_.size()) {
        CanvasToImage(block, image_);
        block_ = block;
        stale_ = false;
      }
      QPainter painter(this);
      const QRect picture(0, 0, image_.width() * zoom_, image_.height() * zoom_);
      // Only what the picture leaves uncovered is filled.
      const QRegion around = QRegion(e->rect()) - (image_.isNull() ? QRegion() : QRegion(picture));
      for (const QRect& r : around) painter.fillRect(r, background_);
      if (!image_.isNull()) {
        if (zoom_ == 1) {
          painter.drawImage(e->rect().topLeft(), image_, e->rect());
        } else {
          painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
          painter.drawImage(picture, image_);
        }
      }
    }
    ++shell_.paintDepth;
    shell_.handlers.OnPanePainted(shell_.shell, id_, paneIndex_);
    --shell_.paintDepth;
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    shell_.handlers.OnPanePointerMove(shell_.shell, id_, paneIndex_, p.x(), p.y());
  }

 public:
  void SetZoom(int factor) {
    zoom_ = std::max(1, factor);
    update();
  }

 private:
  QtShell::Impl& shell_;
  WindowId id_;
  int paneIndex_;
  QColor background_;
  int zoom_ = 1;
  QImage image_;
  std::span<const std::uint8_t> block_;
  bool stale_ = true;
};

// The client area: black, holds the status bar and the panes, takes the keys
// (they travel on to the main window) and reports its size changes.
class ClientWidget : public QWidget {
 public:
  ClientWidget(QWidget* parent, QtShell::Impl& shell) : QWidget(parent), shell_(shell) {
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("clientArea"));
  }

 protected:
  bool focusNextPrevChild(bool) override { return false; }  // Tab is a key like any other
  // Panes leave the wheel to the client area under them.
  void wheelEvent(QWheelEvent* e) override { shell_.Wheel(e); }
  void mouseMoveEvent(QMouseEvent*) override { shell_.handlers.OnPointerMoveMain(shell_.shell); }
  void resizeEvent(QResizeEvent*) override {
    if (shell_.created) shell_.handlers.OnSize(shell_.shell);
  }

 private:
  QtShell::Impl& shell_;
};

class MainFrame : public QMainWindow {
 public:
  explicit MainFrame(QtShell::Impl& shell) : shell_(shell) {
    setObjectName(QStringLiteral("mainWindow"));
    setAcceptDrops(true);
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    // Local files in the order given; a name the build's text cannot carry
    // goes as null, so the program can say so.
    std::vector<tstring> paths;
    std::vector<bool> carried;
    for (const QUrl& url : e->mimeData()->urls()) {
      if (!url.isLocalFile()) continue;
      tstring path;
      carried.push_back(PathFromQString(url.toLocalFile(), path));
      paths.push_back(std::move(path));
    }
    if (paths.empty()) return;
    e->acceptProposedAction();
    // After the drop has finished: the program may show boxes and dialogs.
    QMetaObject::invokeMethod(
        this,
        [this, paths = std::move(paths), carried = std::move(carried)] {
          std::vector<const tchar*> list;
          for (std::size_t i = 0; i < paths.size(); ++i) list.push_back(carried[i] ? paths[i].c_str() : nullptr);
          shell_.handlers.OnDropFiles(shell_.shell, list);
        },
        Qt::QueuedConnection);
  }

  void keyPressEvent(QKeyEvent* e) override {
    // Alt combinations and F10 belong to the menu bar, as system keys do.
    if ((e->modifiers() & Qt::AltModifier) || e->key() == Qt::Key_F10) {
      QMainWindow::keyPressEvent(e);
      return;
    }
    e->accept();
    shell_.handlers.OnKeyDown(shell_.shell, VirtualKeyFromQt(e->key()));
  }

  void closeEvent(QCloseEvent* e) override {
    if (!shell_.handlers.OnCloseRequest(shell_.shell)) {
      e->ignore();
      return;
    }
    shell_.timer.stop();
    for (auto& [id, t] : shell_.ownTimers) t->stop();
    shell_.handlers.OnDestroy(shell_.shell);
    QMainWindow::closeEvent(e);
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    // The pointer over the window's own parts: menu bar and scroll bars.
    if (e->type() == QEvent::MouseMove || e->type() == QEvent::HoverMove)
      shell_.handlers.OnPointerMoveMain(shell_.shell);
    return QMainWindow::eventFilter(watched, e);
  }

 private:
  QtShell::Impl& shell_;
};

}  // namespace shell_widgets

namespace {

QString WindowTitleText(const tchar* title) {
  // Qt reads "[*]" in a title as the modified marker; "[*][*]" shows it as is.
  QString s = ToQString(title);
  s.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  return s;
}

}  // namespace

void QtShell::Impl::FileWatchFired(int watchId) {
  auto it = watches.find(watchId);
  if (it == watches.end()) return;
  // A watch follows a file, not a name: once another file has been renamed
  // over it (or it was deleted and made again), the name is watched anew.
  QFileSystemWatcher& w = *it->second.watcher;
  w.removePath(it->second.file);
  if (QFileInfo::exists(it->second.file)) w.addPath(it->second.file);
  // After the signal: the program may watch another file, or show a box.
  QMetaObject::invokeMethod(
      window.get(),
      [this, watchId] {
        if (watches.count(watchId) != 0) handlers.OnFileChanged(shell, watchId);
      },
      Qt::QueuedConnection);
}

void QtShell::Impl::Wheel(QWheelEvent* e) {
  const QPoint a = e->angleDelta();
  unsigned keys = 0;
  if (e->modifiers() & Qt::ShiftModifier) keys |= kWheelShift;
  if (e->modifiers() & Qt::ControlModifier) keys |= kWheelControl;
  int delta = a.y();
  // A sideways wheel, or a desktop that turns Shift+wheel sideways itself.
  if (delta == 0 && a.x() != 0) {
    delta = a.x();
    keys |= kWheelShift;
  }
  e->accept();
  if (delta != 0) handlers.OnWheel(shell, delta, keys);
}

QColor QtShell::Impl::PaneBackground(const char* className) const {
  for (const PaneClassLayout& c : layout.paneClasses)
    if (className != nullptr && std::string_view(c.className) == className) return QColor::fromRgb(c.background);
  return Qt::black;
}

void QtShell::Impl::Build() {
  window = std::make_unique<MainFrame>(*this);

  // The menu bar: every item is a command; right-justified items sit in a
  // second bar in the corner so that they keep to the right edge.
  auto* bar = new CommandMenuBar(window.get());
  window->setMenuBar(bar);
  CommandMenuBar* corner = nullptr;
  for (const MenuItemLayout& item : layout.menu) {
    CommandMenuBar* target = bar;
    if (item.rightJustified) {
      if (corner == nullptr) {
        corner = new CommandMenuBar(bar);
        corner->setObjectName(QStringLiteral("rightMenuBar"));
        bar->setCornerWidget(corner, Qt::TopRightCorner);
      }
      target = corner;
    }
    if (item.separator) {
      target->AddSeparatorItem();
      continue;
    }
    QAction* action = target->addAction(ToQString(item.text));
    action->setEnabled(item.enabled);
    action->setData(item.id);
    const int id = item.id;
    QObject::connect(action, &QAction::triggered, window.get(), [this, id] { shell.PostCommand(id); });
    actions[id] = action;
  }
  bar->installEventFilter(window.get());
  if (corner != nullptr) corner->installEventFilter(window.get());

  auto* central = new QWidget(window.get());
  auto* grid = new QGridLayout(central);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  client = new ClientWidget(central, *this);
  grid->addWidget(client, 0, 0);
  if (layout.scrollBars) {
    vbar = new QScrollBar(Qt::Vertical, central);
    hbar = new QScrollBar(Qt::Horizontal, central);
    for (QScrollBar* b : {hbar, vbar}) {
      b->setFocusPolicy(Qt::NoFocus);
      b->setMouseTracking(true);
      b->installEventFilter(window.get());
      b->setEnabled(false);
    }
    hbar->setObjectName(QStringLiteral("horizontalBar"));
    vbar->setObjectName(QStringLiteral("verticalBar"));
    ConnectScrollRequests(
        hbar, [this](int request, int thumb) { handlers.OnScroll(shell, ScrollBarKind::horizontal, request, thumb); });
    ConnectScrollRequests(
        vbar, [this](int request, int thumb) { handlers.OnScroll(shell, ScrollBarKind::vertical, request, thumb); });
    auto* box = new QWidget(central);
    box->setFixedSize(vbar->sizeHint().width(), hbar->sizeHint().height());
    grid->addWidget(vbar, 0, 1);
    grid->addWidget(hbar, 1, 0);
    grid->addWidget(box, 1, 1);
  }
  window->setCentralWidget(central);

  status = new StatusWidget(client, layout.statusPartEdges);
  status->setObjectName(QStringLiteral("statusBar"));
  status->setGeometry(0, std::max(0, client->height() - status->height()), client->width(), status->height());

  QObject::connect(&timer, &QTimer::timeout, window.get(), [this] { handlers.OnTimer(shell, layout.timerId); });
  timer.setInterval(layout.timerIntervalMs);
  window->resize(layout.initialWidth, layout.initialHeight);
}

QtShell::QtShell(const ShellLayout& layout, ShellHandlers& handlers)
    : impl_(std::make_unique<Impl>(*this, layout, handlers)) {}

QtShell::~QtShell() = default;

QFont QtShell::JapaneseFont(int pixelSize) {
  static const QString family = [] {
    const QStringList all = QFontDatabase::families();
    if (all.contains(QStringLiteral("IPAPGothic"))) return QStringLiteral("IPAPGothic");
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    if (!japanese.isEmpty()) return japanese.front();
    return QApplication::font().family();
  }();
  QFont font(family);
  font.setPixelSize(pixelSize);
  return font;
}

QIcon QtShell::MakeIcon(const IconLayout& icon) {
  const int n = static_cast<int>(icon.rows.size());
  if (n == 0) return {};
  QImage image(n, n, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int y = 0; y < n; ++y) {
    const char* row = icon.rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < n && row[x] != 0; ++x) {
      for (const IconPaletteEntry& e : icon.palette)
        if (e.key == row[x]) image.setPixel(x, y, 0xFF000000u | e.rgb);
    }
  }
  QIcon result;
  for (int scale : {1, 2, 3, 4, 8})
    result.addPixmap(
        QPixmap::fromImage(image.scaled(n * scale, n * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
  return result;
}

void QtShell::PrepareApplication(QApplication& app, const ShellLayout& layout) {
  QApplication::setFont(JapaneseFont(kUiFontPixels));
  // Qt's own dialogs (file chooser, overwrite question) in Japanese, like the
  // rest of the programs, where the translations are installed.
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(translator);
  if (layout.desktopFileName != nullptr && *layout.desktopFileName != 0)
    QGuiApplication::setDesktopFileName(QString::fromLatin1(layout.desktopFileName));
  QApplication::setWindowIcon(MakeIcon(layout.icon));
}

QtApplication::QtApplication(int argc, char** argv, const ShellLayout& layout)
    : argc_(QtArgumentCount(argc, argv)), app_(std::make_unique<QApplication>(argc_, argv)) {
  QtShell::PrepareApplication(*app_, layout);
}

int QtApplication::QtArgumentCount(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--") return i;
  return argc;
}

QtApplication::~QtApplication() = default;

void QtShell::Create() {
  Impl& d = *impl_;
  d.Build();
  const int posted = d.handlers.OnCreate(*this);
  d.created = true;
  d.window->show();
  d.client->setFocus();
  d.handlers.OnShown(*this);
  if (posted != 0) PostCommand(posted);
}

int QtShell::Run() {
  StartTimer();
  const int result = QApplication::exec();
  StopTimer();
  return result;
}

void QtShell::StartTimer() { impl_->timer.start(); }
void QtShell::StopTimer() { impl_->timer.stop(); }

void QtShell::PostCommand(int commandId) {
  QMetaObject::invokeMethod(
      impl_->window.get(), [this, commandId] { impl_->handlers.OnCommand(*this, commandId); }, Qt::QueuedConnection);
}

QWidget* QtShell::Widget(WindowId window) const {
  const Impl& d = *impl_;
  if (window == kMainWindow) return d.window.get();
  if (window == kStatusBar) return d.status;
  auto it = d.panes.find(window);
  return it == d.panes.end() ? nullptr : it->second.data();
}

QWidget* QtShell::ClientArea() const { return impl_->client; }

std::string QtShell::StatusTextUtf8(int part) const {
  return impl_->status ? impl_->status->Text(part).toStdString() : std::string();
}

bool QtShell::TimerActive() const { return impl_->timer.isActive(); }

bool QtShell::IsKeyHeld(int virtualKey) {
  const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
  switch (virtualKey) {
    case 16: return (m & Qt::ShiftModifier) != 0;
    case 17: return (m & Qt::ControlModifier) != 0;
    case 18: return (m & Qt::AltModifier) != 0;
    default: return false;
  }
}

void QtShell::StartTimer(int timerId, int intervalMs) {
  Impl& d = *impl_;
  std::unique_ptr<QTimer>& t = d.ownTimers[timerId];
  if (!t) {
    t = std::make_unique<QTimer>();
    QObject::connect(t.get(), &QTimer::timeout, d.window.get(),
                     [&d, timerId] { d.handlers.OnTimer(d.shell, timerId); });
  }
  t->start(std::max(1, intervalMs));
}

void QtShell::StopTimer(int timerId) {
  auto it = impl_->ownTimers.find(timerId);
  if (it != impl_->ownTimers.end()) it->second->stop();
}

void QtShell::WatchFile(int watchId, const tchar* path) {
  Impl& d = *impl_;
  d.watches.erase(watchId);
  if (path == nullptr) return;
  Impl::FileWatch& w = d.watches[watchId];
  w.file = PathToQString(tstring_view(path, TextLength(path)));
  // Deleted later: a watch may end inside one of its own signals.
  w.watcher = {new QFileSystemWatcher(d.window.get()), [](QFileSystemWatcher* p) { p->deleteLater(); }};
  w.watcher->addPath(QFileInfo(w.file).absolutePath());
  if (QFileInfo::exists(w.file)) w.watcher->addPath(w.file);
  const auto fired = [&d, watchId] { d.FileWatchFired(watchId); };
  QObject::connect(w.watcher.get(), &QFileSystemWatcher::fileChanged, d.window.get(), fired);
  QObject::connect(w.watcher.get(), &QFileSystemWatcher::directoryChanged, d.window.get(), fired);
}

void QtShell::SetStatusMessage(const tchar* text) {
  if (impl_->status) impl_->status->SetMessage(ToQString(text));
}

std::string QtShell::StatusMessageUtf8() const {
  return impl_->status ? impl_->status->Message().toStdString() : std::string();
}

void QtShell::SetPaneZoom(WindowId pane, int factor) {
  if (auto* w = dynamic_cast<shell_widgets::PaneWidget*>(Widget(pane))) w->SetZoom(factor);
}

FileDialogResult QtShell::OpenFileDialog(FileDialogRequest& request) {
  return RunFileDialog(impl_->window.get(), request, false);
}

FileDialogResult QtShell::SaveFileDialog(FileDialogRequest& request) {
  return RunFileDialog(impl_->window.get(), request, true);
}

int QtShell::MessageBox(WindowId, const tchar* text, const tchar* caption, unsigned flags) {
  return RunMessageBox(impl_->window.get(), text, caption, flags);
}

void QtShell::SetWindowTitle(WindowId window, const tchar* title) {
  if (window == kMainWindow && impl_->window) impl_->window->setWindowTitle(WindowTitleText(title));
}

void QtShell::SetStatusText(int part, const tchar* text) {
  if (impl_->status) impl_->status->SetText(part, ToQString(text));
}

void QtShell::ShowStatusBar(bool visible) {
  if (impl_->status) impl_->status->setVisible(visible);
}

void QtShell::StatusBarSizeChanged() {
  Impl& d = *impl_;
  if (!d.status) return;
  const int h = d.status->height();
  d.status->setGeometry(0, std::max(0, d.client->height() - h), d.client->width(), h);
  d.status->raise();
}

void QtShell::RepaintWindow(WindowId window) {
  QWidget* w = window == kMainWindow ? impl_->client : Widget(window);
  if (w == nullptr) return;
  if (auto* pane = dynamic_cast<shell_widgets::PaneWidget*>(w)) pane->CanvasChanged();
  // A paint cannot paint another widget inside it; that one is queued instead.
  if (impl_->paintDepth > 0 || !w->isVisible())
    w->update();
  else
    w->repaint();
}

WindowId QtShell::CreatePaneWindow(const PaneWindowLayout& layout) {
  Impl& d = *impl_;
  const WindowId id = d.nextPane++;
  auto* pane = new shell_widgets::PaneWidget(d.client, d, id, layout.paneIndex, d.PaneBackground(layout.className));
  pane->setGeometry(layout.x, layout.y, layout.width, layout.height);
  pane->show();
  d.status->raise();  // the status bar stays on top of any picture
  d.panes[id] = pane;
  return id;
}

void QtShell::DestroyWindow(WindowId window) {
  auto it = impl_->panes.find(window);
  if (it == impl_->panes.end()) return;
  QPointer<QWidget> w = it->second;
  impl_->panes.erase(it);
  if (w) {
    w->hide();
    w->deleteLater();
  }
}

void QtShell::MoveWindow(WindowId window, int x, int y, int width, int height, bool repaint) {
  QWidget* w = Widget(window);
  if (w == nullptr || window == kMainWindow) return;
  if (auto* pane = dynamic_cast<shell_widgets::PaneWidget*>(w)) pane->CanvasChanged();
  w->setGeometry(x, y, width, height);
  if (repaint) RepaintWindow(window);
}

bool QtShell::GetClientSize(WindowId window, int& width, int& height) {
  QWidget* w = window == kMainWindow ? impl_->client : Widget(window);
  if (w == nullptr) return false;
  width = w->width();
  height = w->height();
  return true;
}

int QtShell::SetScrollInfo(ScrollBarKind bar, const ScrollRecord& record) {
  QScrollBar* b = bar == ScrollBarKind::horizontal ? impl_->hbar : impl_->vbar;
  if (b == nullptr) return AcceptedScrollPosition(record);
  return ApplyScrollRecord(b, record);
}

void QtShell::SetMenuItemEnabled(int commandId, bool enabled) {
  auto it = impl_->actions.find(commandId);
  if (it != impl_->actions.end()) it->second->setEnabled(enabled);
}

int QtShell::RunModalDialog(int templateId, WindowId, DialogProc& proc) {
  for (const DialogTemplateLayout& t : impl_->layout.dialogs)
    if (t.id == templateId)
      return RunTemplateDialog(impl_->window.get(), t, JapaneseFont(PointsToPixels(t.pointSize)), proc);
  return -1;  // no such template
}

}  // namespace vask
