// Vaskmend on the real Qt desktop (offscreen): the wiring between the shell's
// widgets and the editor's handlers. The behaviour itself is tested without a
// display in tests/editor.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

#include "core/colouring.h"
#include "core/container.h"
#include "core/open.h"
#include "core/render.h"
#include "editor/main_window.h"
#include "editor/resources.h"
#include "editor/transparent_dialog.h"
#include "platform/qt/qt_menubar.h"
#include "platform/qt/qt_shell.h"
#include "tests/editor/bmp_builder.h"
#include "tests/support/qt_modal.h"
#include "tests/support/status_fit.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"

namespace vask {
namespace {

using testing::BmpLayout;
using testing::Frame;
using testing::MakeBmp;

QApplication& App() {
  static int argc = 1;
  static char name[] = "editor_qt_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    QtShell::PrepareApplication(*a, EditorShellLayout());
    return a;
  }();
  return *app;
}

// Answers the modal windows a command opens, one action per window, in the
// order they come up; an action runs again while its window stays up (a
// file dialog whose folder its model is still reading may turn an accept
// away on a loaded machine). A window that stays up anyway is closed after
// five seconds, so a test fails instead of hanging.
class ModalScript {
 public:
  explicit ModalScript(std::vector<std::function<void(QWidget*)>> actions) : actions_(actions.begin(), actions.end()) {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start();
  }
  bool Done() const { return actions_.empty() && !current_; }

 private:
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || !w->isVisible()) return;
    if (!current_ || w != shown_) {
      if (actions_.empty()) return;
      current_ = std::move(actions_.front());
      actions_.pop_front();
      shown_ = w;
      // The showing ends when it goes: the dialog may come up again for the
      // next action.
      new testing::UntilHidden(w, [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired()) return;
        current_ = nullptr;
        shown_ = nullptr;
      });
    }
    const auto act = current_;  // the showing may end inside it
    act(w);
  }

  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::deque<std::function<void(QWidget*)>> actions_;
  std::function<void(QWidget*)> current_;
  QTimer poll_;
  QPointer<QWidget> shown_;
};

std::function<void(QWidget*)> ChooseFile(const std::string& path) {
  return [path](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    testing::TypeName(d, QString::fromStdString(path));
    static_cast<QDialog*>(d)->accept();
  };
}

std::function<void(QWidget*)> PressOk(QString* caption = nullptr) {
  return [caption](QWidget* w) {
    if (caption != nullptr) *caption = w->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(w))
      box->defaultButton()->click();
    else
      QTest::keyClick(w, Qt::Key_Return);
  };
}

// Three frames on a 4 × 3 canvas, and a 4 × 3 picture with one black pixel.
std::vector<std::uint8_t> Container() {
  std::vector<Frame> frames;
  for (std::uint16_t i = 0; i < 3; ++i) frames.push_back({{0, 0, {static_cast<std::uint16_t>(0xF800 >> i)}}});
  return MakeSprContainer(4, 3, frames);
}
std::vector<std::uint8_t> Picture() {
  BmpLayout layout;
  layout.width = 4;
  layout.height = 3;
  layout.pixels.assign(12, 0x3070C0);
  layout.pixels.back() = 0x000000;
  return MakeBmp(layout);
}

// The editor's handlers, counting the commands that reach them.
class CountingHandlers : public EditorShellHandlers {
 public:
  using EditorShellHandlers::EditorShellHandlers;
  void OnCommand(Ui& ui, int commandId) override {
    commands.push_back(commandId);
    EditorShellHandlers::OnCommand(ui, commandId);
  }
  std::vector<int> commands;
};

class QtEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    app = std::make_unique<EditorApp>();
    LoadEditorStrings(*app);
    handlers = std::make_unique<CountingHandlers>(*app);
    layout = EditorShellLayout();
    shell = std::make_unique<QtShell>(layout, *handlers);
    shell->Create();
  }
  void TearDown() override {
    shell.reset();
    QCoreApplication::processEvents();
  }

  QMenuBar* Bar() const { return static_cast<QMainWindow*>(shell->Widget(kMainWindow))->menuBar(); }
  QString Status(int part) const { return QString::fromStdString(shell->StatusTextUtf8(part)); }
  QWidget* Pane(int index) const {
    return shell->Widget(app->state.panes[static_cast<std::size_t>(index)].childWindow);
  }

  // Runs a menu command with the modal windows it opens answered in order.
  void Run(int command, std::vector<std::function<void(QWidget*)>> answers) {
    ModalScript script(std::move(answers));
    handlers->OnCommand(*shell, command);
    EXPECT_TRUE(script.Done()) << command;
  }
  void OpenAndImport() {
    const std::string gra = dir.File("a.gra"), bmp = dir.File("pic.bmp");
    WriteBytes(gra, Container());
    WriteBytes(bmp, Picture());
    Run(kEditorCmdOpenGra, {ChooseFile(gra)});
    Run(kEditorCmdOpenBmp, {ChooseFile(bmp), PressOk(), PressOk()});  // dialog 104, then the encoder's box
    ASSERT_TRUE(app->state.panes[1].HasCanvas());
  }

  TempDir dir;
  std::unique_ptr<EditorApp> app;
  std::unique_ptr<CountingHandlers> handlers;
  ShellLayout layout;
  std::unique_ptr<QtShell> shell;
};

TEST_F(QtEditor, MenuBarHoldsItsItemsInOrderWithTheirStates) {
  struct Item {
    QString text;
    bool enabled;
  };
  auto items = [this] {
    std::vector<Item> out;
    for (QAction* a : Bar()->actions())
      out.push_back({CommandMenuBar::IsSeparatorItem(a) ? QStringLiteral("|") : a->text(), a->isEnabled()});
    return out;
  };
  const std::vector<Item> start = {
      {QStringLiteral("   open gra (&G)"), true},
      {QString(16, u' '), true},
      {QStringLiteral("|"), false},
      {QStringLiteral("   open bmp (&B)"), false},
      {QStringLiteral(u"   置換replace (&T)   "), false},
      {QStringLiteral("   save as gra ; a series of left img (&L)"), false},
  };
  std::vector<Item> now = items();
  ASSERT_EQ(now.size(), start.size());
  for (std::size_t i = 0; i < start.size(); ++i) {
    EXPECT_EQ(now[i].text, start[i].text) << i;
    EXPECT_EQ(now[i].enabled, start[i].enabled) << i;
  }
  auto* corner = qobject_cast<QMenuBar*>(Bar()->cornerWidget(Qt::TopRightCorner));
  ASSERT_NE(corner, nullptr);
  ASSERT_EQ(corner->actions().size(), 1);
  EXPECT_EQ(corner->actions()[0]->text(), QStringLiteral("Help(&H)"));
  EXPECT_TRUE(corner->actions()[0]->isEnabled());
  // A grayed item cannot be chosen; an enabled one posts its command.
  Bar()->actions()[5]->trigger();
  Bar()->actions()[2]->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(handlers->commands.empty());

  OpenAndImport();
  now = items();
  EXPECT_TRUE(now[3].enabled);   // open bmp
  EXPECT_TRUE(now[4].enabled);   // replace
  EXPECT_FALSE(now[5].enabled);  // save
  EXPECT_FALSE(now[2].enabled);  // the separator never

  QString caption;
  Run(kEditorCmdReplace, {PressOk(&caption)});
  EXPECT_EQ(caption, QStringLiteral(u"画像置換"));
  EXPECT_TRUE(items()[5].enabled);
}

TEST_F(QtEditor, KeysReachTheHandlers) {
  QTest::keyClick(shell->ClientArea(), Qt::Key_Up);
  QTest::keyClick(shell->Widget(kMainWindow), Qt::Key_Up);
  EXPECT_EQ(app->state.view.colouringIndex, 2);
  QTest::keyClick(shell->ClientArea(), Qt::Key_Down);
  EXPECT_EQ(app->state.view.colouringIndex, 1);
  QTest::keyClick(shell->ClientArea(), Qt::Key_F2);
  EXPECT_EQ(app->state.view.blinkOn, 1);

  OpenAndImport();  // the import switched blinking off and back on
  EXPECT_EQ(app->state.view.blinkOn, 1);
  QTest::keyClick(shell->ClientArea(), Qt::Key_Right);
  EXPECT_EQ(app->state.view.currentFrame, 1);
  QTest::keyClick(shell->ClientArea(), Qt::Key_Left);
  EXPECT_EQ(app->state.view.currentFrame, 0);
  QTest::keyClick(shell->ClientArea(), Qt::Key_F2);
  EXPECT_EQ(app->state.view.blinkOn, 0);
}

TEST_F(QtEditor, StatusBarAndBothPanesAfterALoad) {
  OpenAndImport();
  QTest::mouseMove(Pane(0), QPoint(2, 1));
  EXPECT_EQ(Status(0), QStringLiteral(u"画像枚数  1/ 3"));
  EXPECT_EQ(Status(1), QStringLiteral(u"キャンバスサイズ 4x3"));
  EXPECT_EQ(Status(2), QStringLiteral(u"(  2,  1)"));
  EXPECT_EQ(Status(3), QStringLiteral(u"graの着色方法 =  1/41 none"));
  EXPECT_EQ(shell->Widget(kMainWindow)->windowTitle(),
            QString::fromStdString(dir.File("a.gra")) + QStringLiteral(u" - Vaskmend version 0.04[俺専ver]"));
  QTest::mouseMove(Pane(1), QPoint(3, 0));
  EXPECT_EQ(Status(2), QStringLiteral(u"(  3,  0)"));
  QTest::mouseMove(shell->ClientArea(), QPoint(500, 300));
  EXPECT_EQ(Status(2), QString());

  const int edges[] = {100, 250, 350, 570};
  QWidget* bar = shell->Widget(kStatusBar);
  for (int i = 0; i < 4; ++i) {
    auto* part = bar->findChild<QLabel*>(QStringLiteral("statusPart%1").arg(i));
    ASSERT_NE(part, nullptr);
    EXPECT_LE(part->geometry().right(), edges[i]);
    EXPECT_GE(part->geometry().right(), edges[i] - 3);
  }
  EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("statusPart4")), nullptr);

  EXPECT_EQ(Pane(0)->geometry(), QRect(10, 10, 4, 3));
  EXPECT_EQ(Pane(1)->geometry(), QRect(300, 10, 4, 3));
  // The right pane paints the encoded frame: the blue picture, and the
  // background where the black pixel was left out.
  const QImage right = Pane(1)->grab().toImage();
  EXPECT_EQ(right.pixelColor(0, 0), QColor(0x31, 0x71, 0xC6));  // 0x3070C0 through RGB565 and back
  EXPECT_EQ(right.pixelColor(3, 2), QColor(0x20, 0x20, 0x20));

  // Where no canvas covers a pane it shows the class's white.
  PaneWindowLayout empty;
  empty.className = "img_data2";
  empty.x = 300;
  empty.y = 100;
  empty.width = 8;
  empty.height = 8;
  empty.paneIndex = 7;
  const WindowId id = shell->CreatePaneWindow(empty);
  EXPECT_EQ(shell->Widget(id)->grab().toImage().pixelColor(4, 4), QColor(Qt::white));
}

// Every text the editor writes into its status bar fits its part whole: all
// frame positions up to the most frames it takes, the largest canvas, every
// colouring scheme and the widest pointer positions.
TEST_F(QtEditor, EveryStatusTextFitsItsPart) {
  testing::ScriptedUi ui;
  testing::StatusTexts texts;
  EditorState& s = app->state;
  s.left.width = kMaxCanvasWidth;
  s.left.height = kMaxCanvasHeight;
  for (int n = 1; n <= kEditorFrameLimit; ++n)
    for (int i = 0; i < n; ++i) {
      s.file.frameCount = static_cast<std::uint8_t>(n);
      s.view.currentFrame = i;
      WriteEditorStatus(s, ui);
      testing::CollectStatus(ui, texts);
    }
  for (int c = 0; c <= kSchemeCount; ++c) {
    s.view.colouringIndex = c;
    WriteEditorStatus(s, ui);
    testing::CollectStatus(ui, texts);
  }
  for (const int at : {kMaxCanvasWidth - 1, 0xFFFF}) {
    OnPanePointerMove(ui, at, at);
    testing::CollectStatus(ui, texts);
  }
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_TRUE(texts[0].count(testing::T("画像枚数 49/49")));
  for (const std::string& misfit : testing::StatusMisfits(shell->Widget(kStatusBar), texts)) ADD_FAILURE() << misfit;
}

// Dialog 104 on the desktop: every bar action arrives as its request code
// from the bar that sent it; the check box arrives as command 1000; Esc
// closes it like OK.
TEST_F(QtEditor, TransparentDialogTranslatesBarsAndCheckBox) {
  struct Recorder : TransparentColourDialog {
    using TransparentColourDialog::TransparentColourDialog;
    bool OnCommand(DialogControls& c, std::uint32_t param) override {
      commands.push_back(param);
      return TransparentColourDialog::OnCommand(c, param);
    }
    bool OnHScroll(DialogControls& c, int id, int request, int thumb) override {
      scrolls.emplace_back(id, request);
      return TransparentColourDialog::OnHScroll(c, id, request, thumb);
    }
    std::vector<std::uint32_t> commands;
    std::vector<std::pair<int, int>> scrolls;
  };
  Recorder proc(app->state.transparent);

  QString title, redLabel, cancelState;
  bool okDefault = false;
  ModalScript script({[&](QWidget* w) {
    title = w->windowTitle();
    std::vector<QScrollBar*> bars;
    for (QScrollBar* b : w->findChildren<QScrollBar*>()) bars.push_back(b);
    std::sort(bars.begin(), bars.end(), [](QScrollBar* a, QScrollBar* b) { return a->y() < b->y(); });
    ASSERT_EQ(bars.size(), 3u);
    QScrollBar* red = bars[0];
    for (auto action : {QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderPageStepAdd,
                        QAbstractSlider::SliderSingleStepSub, QAbstractSlider::SliderPageStepSub,
                        QAbstractSlider::SliderToMinimum, QAbstractSlider::SliderToMaximum})
      red->triggerAction(action);
    red->setSliderDown(true);
    red->setSliderPosition(200);
    red->setSliderDown(false);
    bars[1]->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bars[2]->triggerAction(QAbstractSlider::SliderPageStepAdd);
    for (QLabel* l : w->findChildren<QLabel*>())
      if (l->text().startsWith(QStringLiteral("R :"))) redLabel = l->text();
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
      if (b->text() == QStringLiteral("CANCEL"))
        cancelState = QStringLiteral("%1 %2").arg(b->isVisible()).arg(b->isEnabled());
      if (b->text() == QStringLiteral("OK")) okDefault = b->isDefault();
    }
    auto* box = w->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_FALSE(box->isChecked());
    QTest::keyClick(w, Qt::Key_Escape);
  }});
  const int result = shell->RunModalDialog(kTransparentDialogId, kMainWindow, proc);
  EXPECT_TRUE(script.Done());

  EXPECT_EQ(result, 1);
  EXPECT_EQ(title, QStringLiteral(u"無描画領域指定(specify transparency color ; for bmp to gra conversion)"));
  const std::vector<std::pair<int, int>> expected = {
      {kIdRedBar, 1}, {kIdRedBar, 3}, {kIdRedBar, 0}, {kIdRedBar, 2},   {kIdRedBar, 6},  {kIdRedBar, 7},
      {kIdRedBar, 5}, {kIdRedBar, 4}, {kIdRedBar, 8}, {kIdGreenBar, 1}, {kIdBlueBar, 3},
  };
  EXPECT_EQ(proc.scrolls, expected);
  EXPECT_EQ(proc.commands, (std::vector<std::uint32_t>{1000, 2}));
  EXPECT_EQ(redLabel, QStringLiteral("R : 200 (C8 h)"));
  EXPECT_EQ(cancelState, QStringLiteral("0 0"));
  EXPECT_TRUE(okDefault);
  EXPECT_EQ(app->state.transparent.red, 200);
  EXPECT_EQ(app->state.transparent.green, 1);
  EXPECT_EQ(app->state.transparent.blue, 10);
  EXPECT_FALSE(app->state.transparent.enabled);
  EXPECT_EQ(TransparentColourValue(app->state.transparent), -1);
}

// Keys on a focused bar of dialog 104 move the colour as the bar's arrows and
// trough do: left and up a line back, right and down a line on, Page Up and
// Page Down a page, Home and End nothing.
TEST_F(QtEditor, TransparentDialogBarsTakeKeysInTheMouseDirection) {
  struct Step {
    Qt::Key key;
    int red;
  };
  const Step steps[] = {
      {Qt::Key_Right, 101}, {Qt::Key_Right, 102}, {Qt::Key_Left, 101}, {Qt::Key_PageDown, 111}, {Qt::Key_PageUp, 101},
      {Qt::Key_PageUp, 91}, {Qt::Key_Down, 92},   {Qt::Key_Up, 91},    {Qt::Key_Home, 91},      {Qt::Key_End, 91},
  };
  app->state.transparent.red = 100;
  TransparentColourDialog proc(app->state.transparent);
  std::vector<int> seen;
  QString label;
  int barValue = -1;
  ModalScript script({[&](QWidget* w) {
    QScrollBar* red = nullptr;
    for (QScrollBar* b : w->findChildren<QScrollBar*>())
      if (red == nullptr || b->y() < red->y()) red = b;
    ASSERT_NE(red, nullptr);
    red->setFocus();
    for (const Step& s : steps) {
      QTest::keyClick(red, s.key);
      seen.push_back(app->state.transparent.red);
    }
    barValue = red->value();
    for (QLabel* l : w->findChildren<QLabel*>())
      if (l->text().startsWith(QStringLiteral("R :"))) label = l->text();
    QTest::keyClick(w, Qt::Key_Escape);
  }});
  shell->RunModalDialog(kTransparentDialogId, kMainWindow, proc);
  EXPECT_TRUE(script.Done());
  ASSERT_EQ(seen.size(), std::size(steps));
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], steps[i].red) << "step " << i;
  EXPECT_EQ(barValue, 91);
  EXPECT_EQ(label, QStringLiteral("R :  91 (5B h)"));
}

TEST_F(QtEditor, HelpShowsTheAddressCentredAndClosesWithItsButton) {
  QString title;
  Qt::Alignment addressAlign;
  bool closed = false;
  Run(kEditorCmdHelp, {[&](QWidget* w) {
        title = w->windowTitle();
        for (QLabel* l : w->findChildren<QLabel*>())
          if (l->text() == QStringLiteral("https://vaskview.invalid/")) addressAlign = l->alignment();
        QPushButton* send = nullptr;
        for (QPushButton* b : w->findChildren<QPushButton*>())
          if (b->text() == QStringLiteral(u"送金")) send = b;
        ASSERT_NE(send, nullptr);
        QPointer<QWidget> guard(w);
        send->click();
        closed = guard.isNull() || !guard->isVisible();
      }});
  EXPECT_EQ(title, QStringLiteral("Help"));
  EXPECT_EQ(addressAlign, Qt::AlignHCenter | Qt::AlignVCenter);
  EXPECT_TRUE(closed);
}

std::function<void(QWidget*)> PressButton(const QString& text, QString* boxText = nullptr) {
  return [text, boxText](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    if (boxText != nullptr) *boxText = box->text();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == text) b->click();
  };
}

// Closing the window with a replacement not saved asks; Cancel keeps the
// window, No lets it close.
TEST_F(QtEditor, ClosingWithAnUnsavedReplacementAsksFirst) {
  OpenAndImport();
  Run(kEditorCmdReplace, {PressOk()});
  ASSERT_TRUE(app->state.unsavedReplacements);
  QWidget* window = shell->Widget(kMainWindow);

  QString question;
  {
    ModalScript script({PressButton(QStringLiteral(u"キャンセル"), &question)});
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(script.Done());
  }
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(question, QStringLiteral(u"置き換えた画像がまだ保存されていません。\n保存しますか？\n\n"
                                     u"replaced frames are not saved yet.\ndo you save them?"));
  EXPECT_TRUE(app->state.panes[0].HasCanvas()) << "nothing was destroyed";

  {
    ModalScript script({PressButton(QStringLiteral(u"いいえ"))});
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(script.Done());
  }
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(app->state.panes[0].HasCanvas()) << "closing went on to the destruction";
}

// A name that code page 932 has no characters for: the code-page build
// cannot use it and says so in a box over the main window; the UTF-16 build
// opens the file.
TEST_F(QtEditor, ANameTheBuildCannotCarryGetsABox) {
  for (const char* name : {"café.gra", "한글.gra"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.File(name);
    WriteBytes(path, Container());
    if (!kCodePageBuild) {
      Run(kEditorCmdOpenGra, {ChooseFile(path)});
      EXPECT_EQ(QString::fromStdString(testing::U8(app->state.file.containerPath)), QString::fromStdString(path));
      continue;
    }
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* owner = nullptr;
    Run(kEditorCmdOpenGra, {ChooseFile(path), [&](QWidget* w) {
                              auto* box = qobject_cast<QMessageBox*>(w);
                              ASSERT_NE(box, nullptr);
                              text = box->text();
                              icon = box->icon();
                              owner = box->parentWidget();
                              box->defaultButton()->click();
                            }});
    EXPECT_EQ(text, QStringLiteral(u"選んだファイルの名前には、このプログラムでは使えない文字が含まれています。\n"
                                   u"this build cannot use the name of the chosen file"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(owner, shell->Widget(kMainWindow));
    EXPECT_FALSE(app->state.file.Loaded());
  }
}

}  // namespace
}  // namespace vask
