#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "core/colouring.h"
#include "core/container.h"
#include "core/open.h"
#include "core/render.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_text.h"
#include "tests/viewer/qt/qt_test_support.h"
#include "tests/support/status_fit.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"
#include "viewer/command_line.h"
#include "viewer/main_window.h"

namespace vask {
namespace {

using testing::App;
using testing::Frame;
using testing::WhenModal;

// The viewer on the real Qt desktop (offscreen), driven through its widgets.
class QtViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    app = std::make_unique<ViewerApp>();
    LoadViewerStrings(*app);
    handlers = std::make_unique<ViewerShellHandlers>(*app);
    layout = ViewerShellLayout();
    layout.timerIntervalMs = 20;
    shell = std::make_unique<QtShell>(layout, *handlers);
    shell->Create();
  }
  void TearDown() override {
    shell.reset();
    QCoreApplication::processEvents();
  }

  // Opens `name` through the gra command and its real Open dialog.
  void Open(const std::string& name, const std::vector<std::uint8_t>& bytes, int command = kViewerCmdOpenGra) {
    const std::string path = dir.File(name);
    WriteBytes(path, bytes);
    WhenModal<QFileDialog>([path](QFileDialog* d) {
      testing::TypeName(d, QString::fromStdString(path));
      static_cast<QDialog*>(d)->accept();
    });
    handlers->OnCommand(*shell, command);
  }

  QWidget* Pane() const { return shell->Widget(app->state.pane.childWindow); }
  QString Status(int part) const { return QString::fromStdString(shell->StatusTextUtf8(part)); }

  TempDir dir;
  std::unique_ptr<ViewerApp> app;
  std::unique_ptr<ViewerShellHandlers> handlers;
  ShellLayout layout;
  std::unique_ptr<QtShell> shell;
};

std::vector<std::uint8_t> Picture(int width, int height) {
  // Two frames; the first has a run of distinct colours on every second line.
  Frame f;
  for (int y = 0; y < height; y += 2) {
    std::vector<std::uint16_t> px;
    for (int x = 0; x < width - 1; ++x) px.push_back(static_cast<std::uint16_t>(0x0841 * (x % 31) + y));
    f.push_back({0, static_cast<std::uint16_t>(y), px});
  }
  return MakeSprContainer(width, height, {f, Frame{{1, 0, {0xFFFF}}}});
}

TEST_F(QtViewer, MenuBarHoldsTheFourCommandsWithHelpAtTheRight) {
  auto* bar = shell->Widget(kMainWindow)->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  QStringList left;
  for (QAction* a : bar->actions()) left << a->text();
  EXPECT_EQ(left, (QStringList{QStringLiteral("   open spr (&S)"), QStringLiteral("   open gra (&G)"),
                               QStringLiteral("   open eft (&E)")}));
  auto* corner = qobject_cast<QMenuBar*>(bar->cornerWidget(Qt::TopRightCorner));
  ASSERT_NE(corner, nullptr);
  ASSERT_EQ(corner->actions().size(), 1);
  EXPECT_EQ(corner->actions()[0]->text(), QStringLiteral("Help(&H)"));
  EXPECT_FALSE(bar->isNativeMenuBar());

  // An item is a command by itself: triggering it runs the command.
  bool shown = false;
  WhenModal<QDialog>([&shown](QDialog* d) {
    shown = true;
    QTest::keyClick(d, Qt::Key_Escape);
  });
  corner->actions()[0]->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(shown, 3000);
}

TEST_F(QtViewer, KeysReachTheHandlers) {
  QTest::keyClick(shell->ClientArea(), Qt::Key_Up);
  QTest::keyClick(shell->ClientArea(), Qt::Key_Up);
  QTest::keyClick(shell->Widget(kMainWindow), Qt::Key_Up);
  EXPECT_EQ(app->state.view.colouringIndex, 3);
  QTest::keyClick(shell->ClientArea(), Qt::Key_Down);
  EXPECT_EQ(app->state.view.colouringIndex, 2);

  Open("two.gra", Picture(6, 4));
  QTest::keyClick(shell->ClientArea(), Qt::Key_Right);
  EXPECT_EQ(app->state.view.currentFrame, 1);
  QTest::keyClick(shell->ClientArea(), Qt::Key_Left);
  EXPECT_EQ(app->state.view.currentFrame, 0);
  QTest::keyClick(shell->ClientArea(), Qt::Key_F3);
  EXPECT_EQ(app->state.view.maskOn, 1);
  QTest::keyClick(shell->ClientArea(), Qt::Key_F4);
  EXPECT_EQ(app->state.view.translucentOn, 0);
  QTest::keyClick(shell->ClientArea(), Qt::Key_F2);
  EXPECT_EQ(app->state.view.blinkOn, 1);
  EXPECT_EQ(app->state.view.maskOn, 0);
}

TEST_F(QtViewer, StatusBarShowsTheSixTextsAfterALoad) {
  Open("hero.gra", Picture(6, 4));
  QTest::keyClick(shell->ClientArea(), Qt::Key_F2);
  QTest::mouseMove(Pane(), QPoint(3, 2));
  EXPECT_EQ(Status(0), QStringLiteral(u"画像枚数  1/ 2"));
  EXPECT_EQ(Status(1), QStringLiteral(u"キャンバスサイズ 6x4"));
  EXPECT_EQ(Status(2), QStringLiteral(u"(  3,  2)"));
  EXPECT_EQ(Status(3), QStringLiteral(u"graの着色方法 =  1/41 none"));
  EXPECT_EQ(Status(4), QStringLiteral(u"blink"));
  EXPECT_EQ(Status(5), QStringLiteral(u"eft半透明"));
  EXPECT_EQ(shell->Widget(kMainWindow)->windowTitle(),
            QString::fromStdString(dir.File("hero.gra")) + QStringLiteral(" - Vaskview version 0.14"));

  // The parts end at their right edges.
  const int edges[] = {100, 250, 350, 570, 610, 670};
  QWidget* bar = shell->Widget(kStatusBar);
  for (int i = 0; i < 6; ++i) {
    auto* part = bar->findChild<QLabel*>(QStringLiteral("statusPart%1").arg(i));
    ASSERT_NE(part, nullptr);
    EXPECT_LE(part->geometry().right(), edges[i]);
    EXPECT_GE(part->geometry().right(), edges[i] - 3);
  }

  // Over the client area itself the position goes.
  QTest::mouseMove(shell->ClientArea(), QPoint(400, 300));
  EXPECT_EQ(Status(2), QString());
}

// Every text the viewer writes into its status bar fits its part whole: all
// frame positions up to the most frames a container holds, the largest
// canvas, every colouring scheme, every switch and the widest pointer
// positions. The font has one advance for all digits, so the largest numbers
// are the widest.
TEST_F(QtViewer, EveryStatusTextFitsItsPart) {
  testing::ScriptedUi ui;
  testing::StatusTexts texts;
  ViewerState& s = app->state;
  s.file.width = kMaxCanvasWidth;
  s.file.height = kMaxCanvasHeight;
  for (int n = 1; n <= kViewerFrameLimit; ++n)
    for (int i = 0; i < n; ++i) {
      s.file.frameCount = static_cast<std::uint8_t>(n);
      s.view.currentFrame = i;
      WriteViewerStatus(s, ui);
      testing::CollectStatus(ui, texts);
    }
  for (int c = 0; c <= kSchemeCount; ++c)
    for (int flags = 0; flags < 8; ++flags) {
      s.view.colouringIndex = c;
      s.view.blinkOn = (flags & 1) != 0;
      s.view.maskOn = (flags & 2) != 0;
      s.view.translucentOn = (flags & 4) != 0;
      WriteViewerStatus(s, ui);
      testing::CollectStatus(ui, texts);
    }
  for (const int at : {kMaxCanvasWidth - 1, 0xFFFF}) {
    OnImagePointerMove(ui, at, at);
    testing::CollectStatus(ui, texts);
  }
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_TRUE(texts[0].count(T("画像枚数 124/124")));

  const QFontMetrics digits(shell->Widget(kStatusBar)->findChild<QLabel*>()->font());
  for (char d = '1'; d <= '9'; ++d) EXPECT_EQ(digits.horizontalAdvance(QChar(d)), digits.horizontalAdvance(QChar('0')));
  for (const std::string& misfit : testing::StatusMisfits(shell->Widget(kStatusBar), texts)) ADD_FAILURE() << misfit;
}

// The pane keeps the canvas as an image of its own: a paint shows it, and
// the next frame (a repaint asked for) renews it, a paint on its own does
// not show an older one.
TEST_F(QtViewer, PaneShowsTheCanvasPixelForPixel) {
  Open("hero.gra", Picture(7, 5));
  QWidget* pane = Pane();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->geometry(), QRect(10, 10, 7, 5));
  auto expectCanvas = [&](const char* when) {
    SCOPED_TRACE(when);
    const QImage shown = pane->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(7, 5));
    const std::vector<std::uint8_t>& canvas = app->state.pane.canvas;
    const int stride = RowStride(7);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        const std::size_t at = 54 + static_cast<std::size_t>((5 - 1 - y) * stride + 3 * x);
        const QColor expected(canvas[at + 2], canvas[at + 1], canvas[at]);
        ASSERT_EQ(shown.pixelColor(x, y), expected) << x << "," << y;
      }
  };
  expectCanvas("the first frame");
  const QImage first = pane->grab().toImage();
  QTest::keyClick(shell->ClientArea(), Qt::Key_Right);
  ASSERT_EQ(app->state.view.currentFrame, 1);
  expectCanvas("the second frame");
  EXPECT_NE(pane->grab().toImage(), first);
  pane->update();
  QCoreApplication::processEvents();
  expectCanvas("painted again");
}

TEST_F(QtViewer, ScrollBarsFollowTheRecordsAndSendRequests) {
  shell->Widget(kMainWindow)->resize(500, 400);
  QCoreApplication::processEvents();
  Open("big.gra", Picture(800, 600));
  auto* h = shell->Widget(kMainWindow)->findChild<QScrollBar*>(QStringLiteral("horizontalBar"));
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(h->isEnabled());
  EXPECT_EQ(h->minimum(), 0);
  EXPECT_EQ(h->maximum(), 800 - (app->clientWidth - 20) + 1);
  EXPECT_EQ(h->pageStep(), app->clientWidth - 20);

  h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(app->hScrollPos, 10);
  EXPECT_EQ(h->value(), 10);
  EXPECT_EQ(Pane()->x(), 0);
  h->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(app->hScrollPos, 110);
  h->triggerAction(QAbstractSlider::SliderToMaximum);  // "to the end" moves nothing
  EXPECT_EQ(h->value(), 110);

  // Dragging the thumb: the status bar stays hidden until the release.
  h->setSliderDown(true);
  h->setSliderPosition(200);
  EXPECT_EQ(app->hScrollPos, 200);
  EXPECT_FALSE(shell->Widget(kStatusBar)->isVisible());
  h->setSliderDown(false);
  EXPECT_TRUE(shell->Widget(kStatusBar)->isVisible());
  EXPECT_EQ(Pane()->x(), 10 - 200);

  // Enlarged beyond the picture: back at the margin, bar disabled.
  shell->Widget(kMainWindow)->resize(1000, 800);
  QCoreApplication::processEvents();
  EXPECT_EQ(app->hScrollPos, 0);
  EXPECT_EQ(Pane()->x(), 10);
  EXPECT_FALSE(h->isEnabled());
}

TEST_F(QtViewer, F1SavesThroughTheSaveDialogWithTheDefaultExtension) {
  Open("hero.gra", Picture(6, 4));
  QString startName;
  WhenModal<QFileDialog>([&startName](QFileDialog* d) {
    startName = d->selectedFiles().value(0);
    testing::TypeName(d, QStringLiteral("typed"));
    static_cast<QDialog*>(d)->accept();
  });
  QTest::keyClick(shell->ClientArea(), Qt::Key_F1);
  EXPECT_EQ(startName, QString::fromStdString(dir.File("hero_01.bmp")));
  const std::vector<std::uint8_t> file = ReadBytes(dir.File("typed.bmp"));
  const std::vector<std::uint8_t>& canvas = app->state.pane.canvas;
  ASSERT_EQ(file.size(), 54u + 20u * 4u);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), canvas.begin()));
}

TEST_F(QtViewer, OpenDialogMatchesExtensionsInAnyCase) {
  EXPECT_EQ(CaseInsensitivePattern(QStringLiteral("*.spr")), QStringLiteral("*.[sS][pP][rR]"));
  // X.SPR through the spr command opens as spr.
  Open("X.SPR", Picture(3, 2), kViewerCmdOpenSpr);
  EXPECT_TRUE(app->state.pane.HasCanvas());
  EXPECT_EQ(app->state.file.kind, SpriteKind::spr);
}

// The command line's text pre-fills the Open dialog of its kind: split into
// folder and name where the folder exists, and whole in the name box where it
// does not (two paths joined, or a folder that is not there).
TEST_F(QtViewer, CommandLineTextPrefillsTheOpenDialog) {
  const std::string sub = dir.File("with blank");
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  struct Case {
    std::string commandLine;
    int command;
    QString directory;  // where the dialog starts; empty: anywhere
    QString nameBox;
  };
  const QString folder = QString::fromStdString(sub);
  const std::string a = sub + "/a.spr", b = sub + "/b.eft", none = dir.File("none/c.gra");
  const Case cases[] = {
      {"\"" + a + "\"", kViewerCmdOpenSpr, folder, QStringLiteral("a.spr")},
      {"\"" + a + "\" \"" + b + "\"", kViewerCmdOpenEft, {}, QString::fromStdString(a + " " + b)},
      {a + " " + b, kViewerCmdOpenEft, {}, QString::fromStdString(a + " " + b)},
      {none, kViewerCmdOpenGra, {}, QString::fromStdString(none)},
  };
  for (const Case& c : cases) {
    int startKind = 0;
    ParseCommandLine(T(c.commandLine).c_str(), app->state, startKind);
    ASSERT_EQ(startKind, c.command - kViewerCmdOpenSpr + 1) << c.commandLine;
    QString directory, nameBox, chosen;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      directory = d->directory().absolutePath();
      if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) nameBox = edit->text();
      chosen = d->selectedFiles().value(0);
      d->reject();
    });
    handlers->OnCommand(*shell, c.command);
    EXPECT_EQ(nameBox.toStdString(), c.nameBox.toStdString()) << c.commandLine;
    if (c.directory.isEmpty()) {
      EXPECT_EQ(chosen.toStdString(), c.nameBox.toStdString()) << c.commandLine;
    } else {
      EXPECT_EQ(directory.toStdString(), c.directory.toStdString()) << c.commandLine;
    }
    EXPECT_FALSE(app->state.pane.HasCanvas());  // cancelled: nothing opened
  }
}

TEST_F(QtViewer, HelpDialogIsLaidOutFromItsTemplate) {
  QString address;
  QString button;
  bool isDefault = false;
  QSize size;
  WhenModal<QDialog>([&](QDialog* d) {
    address = d->findChild<QLineEdit*>()->text();
    auto* b = d->findChild<QPushButton*>();
    button = b->text();
    isDefault = b->isDefault();
    size = d->size();
    QTest::keyClick(d, Qt::Key_Return);  // the default button ends it
  });
  handlers->OnCommand(*shell, kViewerCmdHelp);
  EXPECT_EQ(address, QStringLiteral("https://vaskview.invalid/"));
  EXPECT_EQ(button, QStringLiteral(u"送金"));
  EXPECT_TRUE(isDefault);
  const QFontMetrics fm(QtShell::JapaneseFont(12));
  const int avg =
      (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
  EXPECT_EQ(size.width(), (207 * avg + 2) / 4);
  EXPECT_EQ(size.height(), (159 * fm.height() + 4) / 8);
}

TEST_F(QtViewer, TimerKeepsBlinkingBehindAModalDialog) {
  Open("hero.gra", Picture(6, 4));
  QTest::keyClick(shell->ClientArea(), Qt::Key_F2);
  shell->StartTimer();
  int phaseChanges = 0;
  int last = app->state.view.blinkPhase;
  WhenModal<QMessageBox>(
      [&](QMessageBox* box) { QTimer::singleShot(200, box, [box] { box->defaultButton()->click(); }); });
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (app->state.view.blinkPhase != last) ++phaseChanges;
    last = app->state.view.blinkPhase;
  });
  probe.start(5);
  shell->MessageBox(kMainWindow, T("text").c_str(), T("caption").c_str(), kMbIconInformation);
  probe.stop();
  shell->StopTimer();
  EXPECT_GE(phaseChanges, 3);
}

TEST_F(QtViewer, MessageBoxesCarryCaptionTextIconAndButtons) {
  enum class Press { defaultButton, escape, no };
  struct Case {
    unsigned flags;
    QMessageBox::Icon icon;
    int buttons;
    Press press;
    int result;
  };
  const Case cases[] = {
      {kMbIconError, QMessageBox::Critical, 1, Press::defaultButton, kIdOk},
      {kMbIconWarning, QMessageBox::Warning, 1, Press::defaultButton, kIdOk},
      {kMbIconInformation, QMessageBox::Information, 1, Press::defaultButton, kIdOk},
      {kMbOkCancel | kMbIconQuestion, QMessageBox::Question, 2, Press::defaultButton, kIdOk},
      {kMbOkCancel | kMbIconQuestion, QMessageBox::Question, 2, Press::escape, kIdCancel},
      {kMbYesNoCancel | kMbIconQuestion, QMessageBox::Question, 3, Press::defaultButton, kIdYes},
      {kMbYesNoCancel | kMbIconQuestion, QMessageBox::Question, 3, Press::no, kIdNo},
      {kMbYesNoCancel | kMbIconQuestion, QMessageBox::Question, 3, Press::escape, kIdCancel},
      {kMbYesNo | kMbIconQuestion, QMessageBox::Question, 2, Press::defaultButton, kIdYes},
      {kMbYesNo | kMbIconQuestion, QMessageBox::Question, 2, Press::escape, kIdNo},
  };
  for (const Case& c : cases) {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      caption = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = static_cast<int>(box->buttons().size());
      if (c.press == Press::escape) {
        QTest::keyClick(box, Qt::Key_Escape);
      } else if (c.press == Press::no) {
        for (QAbstractButton* b : box->buttons())
          if (b->text() == QStringLiteral(u"いいえ")) b->click();
      } else {
        box->defaultButton()->click();
      }
    });
    const tstring path = T("/tmp/a b/x.spr");
    const tstring message = Format(T("%s の\n画像枚数が%d枚以上か、0枚になってます。"), {path.c_str(), 125});
    const int result = shell->MessageBox(kMainWindow, message.c_str(), T("ｺﾞﾙｧ").c_str(), c.flags);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(caption, QStringLiteral(u"ｺﾞﾙｧ"));
    EXPECT_EQ(text, QStringLiteral(u"/tmp/a b/x.spr の\n画像枚数が125枚以上か、0枚になってます。"));
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, c.buttons);
  }
}

// A name the code-page build cannot hold exactly is refused with the box
// for it, never opened as its look-alike, which here is another container
// beside it (a〜b.gra comes back as a～b.gra, a¥b.gra as a\b.gra). The
// UTF-16 build opens the file chosen. Drops take the same conversion.
TEST_F(QtViewer, ANameTheBuildCannotHoldExactlyIsRefusedNotSwapped) {
  struct Case {
    const char* chosen;
    const char* lookAlike;
  } cases[] = {
      {"x\xE3\x80\x9Cy.gra", "x\xEF\xBD\x9Ey.gra"},
      {"x\xC2\xA5y.gra", "x\\y.gra"},
      {"caf\xC3\xA9.gra", "cafe.gra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    WriteBytes(dir.File(c.lookAlike), Picture(5, 4));
    tstring path;
    EXPECT_EQ(PathFromQString(QString::fromStdString(dir.File(c.chosen)), path), !kCodePageBuild);
    QString text;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      text = box->text();
      box->defaultButton()->click();
    });
    Open(c.chosen, Picture(3, 2));
    if (kCodePageBuild) {
      EXPECT_EQ(text, QStringLiteral(u"選んだファイルの名前には、このプログラムでは使えない文字が含まれています。\n"
                                     u"this build cannot use the name of the chosen file"));
      EXPECT_FALSE(app->state.pane.HasCanvas()) << "nothing opened, the look-alike least of all";
    } else {
      EXPECT_TRUE(text.isEmpty()) << text.toStdString();
      ASSERT_TRUE(app->state.pane.HasCanvas());
      EXPECT_EQ(app->state.file.width, 3);
    }
  }
}

// The Open dialog's buffer holds 260 units: a longer path chosen in the real
// dialog gets the box the editor shows for it, over the main window.
TEST_F(QtViewer, APathLongerThanTheDialogBufferGetsABox) {
  const std::string folder = dir.File(std::string(120, 'd'));
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  std::string path = folder + "/";
  path += std::string(261 - path.size() - 4, 'n') + ".gra";
  ASSERT_EQ(path.size(), 261u);
  WriteBytes(path, Picture(3, 2));
  WhenModal<QFileDialog>([path](QFileDialog* d) {
    testing::TypeName(d, QString::fromStdString(path));
    static_cast<QDialog*>(d)->accept();
  });
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* owner = nullptr;
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    text = box->text();
    icon = box->icon();
    owner = box->parentWidget();
    box->defaultButton()->click();
  });
  handlers->OnCommand(*shell, kViewerCmdOpenGra);
  EXPECT_EQ(text, QString::fromStdString(path) + QStringLiteral(u" の\nパスが長すぎて開けません。\npath is too long"));
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(owner, shell->Widget(kMainWindow));
  EXPECT_FALSE(app->state.pane.HasCanvas());
}

// A long path in a message box breaks into lines inside the box, at its
// slashes or, where a name has none, anywhere: the box stays within the
// screen and shows the whole text, which itself stays as given.
TEST_F(QtViewer, MessageBoxesWrapLongPathsWithinTheScreen) {
  auto path = [](const std::string& part) {
    std::string p = "/home/user/";
    while (p.size() < 240) p += part;
    return p + "hero.spr";
  };
  const std::string paths[] = {
      "/tmp/x.spr",                                // short: one line as it is
      path("folder_without_blanks/"),              // breaks at the slashes
      path("one_name_without_any_break_chance_"),  // breaks inside the name
      path("長い日本語のフォルダ名/"),
  };
  for (const std::string& p : paths) {
    const tstring message = Format(T("%s の\n画像枚数が%d枚以上か、0枚になってます。"), {T(p).c_str(), 125});
    const QString expected = ToQString(message);
    QString text, shown;
    QRect screen, box, area;
    int needed = 0;
    int widest = 0;
    WhenModal<QMessageBox>([&](QMessageBox* b) {
      text = b->text();
      screen = b->screen()->availableGeometry();
      box = b->frameGeometry();
      // The visible widget that shows the text.
      QWidget* t = nullptr;
      for (QWidget* w : b->findChildren<QWidget*>()) {
        auto* label = qobject_cast<QLabel*>(w);
        if (w->isVisible() && ((label != nullptr && label->text() == expected) || w->accessibleName() == expected))
          t = w;
      }
      if (t != nullptr) {
        shown = expected;
        area = t->geometry();
        // What the text needs in the width it has, broken at blanks or anywhere.
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        for (const QString& paragraph : expected.split(u'\n')) {
          QTextLayout lines(paragraph, t->font());
          lines.setTextOption(option);
          lines.beginLayout();
          for (QTextLine line = lines.createLine(); line.isValid(); line = lines.createLine()) {
            line.setLineWidth(area.width());
            needed += static_cast<int>(std::ceil(line.height()));
            widest = std::max(widest, static_cast<int>(std::ceil(line.naturalTextWidth())));
          }
          lines.endLayout();
        }
      }
      b->defaultButton()->click();
    });
    shell->MessageBox(kMainWindow, message.c_str(), T("ｺﾞﾙｧ").c_str(), kMbIconError);
    EXPECT_EQ(text, expected) << p;
    EXPECT_EQ(shown, expected) << p;
    EXPECT_LE(box.width(), screen.width()) << p;
    EXPECT_LE(box.height(), screen.height()) << p;
    EXPECT_LE(area.right(), box.width()) << p;
    EXPECT_LE(widest, area.width()) << p;
    EXPECT_LE(needed, area.height()) << p;
    if (p.size() < 20) {
      EXPECT_LT(box.width(), screen.width() / 2) << p;
    }
  }
}

// Memory over a long session: a thousand opens through the real shell, its
// event loop and its Open dialog, each painted as the user sees it, keep
// nothing behind. Widget and object counts after the hundredth open and after
// the thousandth are the same, and the resident memory has levelled off.
long ResidentKb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int CountObjects(const QObject* o) {
  int n = 1;
  for (const QObject* c : o->children()) n += CountObjects(c);
  return n;
}

// Answers every Open dialog once it has painted itself, as a user sees it.
class AcceptOpenDialogs : public QObject {
 public:
  explicit AcceptOpenDialogs(std::function<QString()> next) : next_(std::move(next)) { qApp->installEventFilter(this); }
  ~AcceptOpenDialogs() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    auto* d = qobject_cast<QFileDialog*>(watched);
    if (d != nullptr && e->type() == QEvent::Show) {
      const QString path = next_();
      QMetaObject::invokeMethod(
          d,
          [d, path] {
            d->grab();
            testing::TypeName(d, path);
            static_cast<QDialog*>(d)->accept();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  std::function<QString()> next_;
};

TEST_F(QtViewer, AThousandOpensKeepNothingBehind) {
  const QString paths[] = {QString::fromStdString(dir.File("small.gra")),
                           QString::fromStdString(dir.File("large.gra"))};
  WriteBytes(dir.File("small.gra"), Picture(64, 48));
  WriteBytes(dir.File("large.gra"), Picture(640, 480));
#if defined(__SANITIZE_ADDRESS__)
  // The leak checker sees what an open keeps at the end; the widget and
  // object counts still get a hundred opens past the settled ones.
  constexpr int kOpens = 200;
#else
  constexpr int kOpens = 1000;
#endif
  constexpr int kSettled = 100;
  int opened = 0;
  struct Sample {
    int widgets = 0, objects = 0;
    long residentKb = 0;
  } settled, last;
  AcceptOpenDialogs answer([&] { return paths[opened % 2]; });

  // Each open runs as a menu command does, from the event loop; the next is
  // posted once the previous one is done.
  struct Chain : ViewerShellHandlers {
    using ViewerShellHandlers::ViewerShellHandlers;
    std::function<void()> after;
    void OnCommand(Ui& ui, int commandId) override {
      ViewerShellHandlers::OnCommand(ui, commandId);
      if (after) after();
    }
  };
  shell.reset();
  auto chain = std::make_unique<Chain>(*app);
  shell = std::make_unique<QtShell>(layout, *chain);
  struct ShellGoesFirst {
    std::unique_ptr<QtShell>& shell;
    ~ShellGoesFirst() { shell.reset(); }
  } order{shell};
  shell->Create();
  QEventLoop loop;
  chain->after = [&] {
    ++opened;
    const Sample now{static_cast<int>(QApplication::allWidgets().size()), CountObjects(shell->Widget(kMainWindow)),
                     ResidentKb()};
    if (opened == kSettled) settled = now;
    if (opened == kOpens) {
      last = now;
      loop.quit();
      return;
    }
    shell->PostCommand(kViewerCmdOpenGra);
  };
  shell->PostCommand(kViewerCmdOpenGra);
  QTimer::singleShot(240000, &loop, &QEventLoop::quit);  // a hung dialog fails instead of hanging
  loop.exec();

  ASSERT_EQ(opened, kOpens);
  EXPECT_TRUE(app->state.pane.HasCanvas());
  EXPECT_EQ(app->state.file.width, 640);  // the last open was the large one
  EXPECT_EQ(last.widgets, settled.widgets);
  EXPECT_EQ(last.objects, settled.objects);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer holds freed blocks back on purpose
  // 900 more opens in under 1 MB: once settled, an open keeps nothing.
  // Qt's pixmap cache kept some 3 KB per dialog (the keys of its icons), a
  // kept canvas alone would take 900 KB per large open.
  EXPECT_LT(last.residentKb - settled.residentKb, 1024) << settled.residentKb << " -> " << last.residentKb;
#endif
}

// The container followed on the real desktop: QFileSystemWatcher's events,
// the follow timer and the status message, over two renames (a rename
// drops the file's watch, which the shell puts back) and a deletion.
TEST_F(QtViewer, AFileRenamedOverTheContainerIsShownWithoutAKey) {
  Open("followed.gra", Picture(16, 8));
  ASSERT_NE(Pane(), nullptr);
  const std::string path = dir.File("followed.gra");
  const QString name = QStringLiteral("followed.gra");
  const auto replace = [&](std::uint16_t colour) {
    WriteBytes(path + ".new", MakeSprContainer(16, 8, {Frame{{0, 0, std::vector<std::uint16_t>(16, colour)}}}));
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
  };
  const auto topLeft = [&] { return Pane()->grab().toImage().pixel(0, 0); };
  const QRgb before = topLeft();

  replace(0xF800);
  QTRY_VERIFY_WITH_TIMEOUT(shell->StatusMessageUtf8().find("reloaded") != std::string::npos, 3000);
  EXPECT_EQ(QString::fromStdString(shell->StatusMessageUtf8()),
            name + QStringLiteral(" を読み込み直しました。 reloaded"));
  const QRgb red = topLeft();
  EXPECT_NE(red, before);
  EXPECT_EQ(qRed(red), 0xFF);
  EXPECT_EQ(Status(0), QStringLiteral("画像枚数  1/ 1"));
  // The message covers the parts while it shows.
  auto* message = shell->Widget(kStatusBar)->findChild<QLabel*>(QStringLiteral("statusMessage"));
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->isVisible());
  EXPECT_GE(message->width(), 600);

  replace(0x001F);
  QTRY_VERIFY_WITH_TIMEOUT(qBlue(topLeft()) == 0xFF, 3000);

  ASSERT_EQ(std::remove(path.c_str()), 0);
  QTRY_VERIFY_WITH_TIMEOUT(shell->StatusMessageUtf8().find("file is gone") != std::string::npos, 3000);
  EXPECT_EQ(qBlue(topLeft()), 0xFF) << "the picture stays";
  replace(0x07E0);
  QTRY_VERIFY_WITH_TIMEOUT(qGreen(topLeft()) == 0xFF, 3000);
}

}  // namespace
}  // namespace vask
