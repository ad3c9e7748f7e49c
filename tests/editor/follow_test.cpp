// Vaskmend following the BMP in its right pane and the container in its
// left one, driven as the shells drive it: change events of the two watches
// and ticks of the timers, on a clock the test moves itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/follow.h"
#include "editor/follow.h"
#include "editor/main_window.h"
#include "editor/resources.h"
#include "tests/editor/bmp_builder.h"
#include "tests/editor/editor_handler_test.h"
#include "tests/support/fixtures.h"

namespace vask {
namespace {

using testing::BmpLayout;
using testing::Frame;
using testing::MakeBmp;

// Each frame is a single pixel at the top left with the value colour + i, so Container(0x0400, 2)
// holds 0x0400 and 0x0401. Different start colours give files that differ in their bytes, which is
// how the tests tell whose file is loaded.
Bytes Container(std::uint16_t colour, int frames = 3, int width = 4, int height = 3) {
  std::vector<Frame> list;
  for (int i = 0; i < frames; ++i) list.push_back({{0, 0, {static_cast<std::uint16_t>(colour + i)}}});
  return MakeSprContainer(width, height, list);
}

// A 24-bit picture: `keyed` pixels of 0xFF0000 from the top left, the rest green.
Bytes Picture(int keyed, int width = 4, int height = 3) {
  // The depth stays at the layout's default of 24 bits. keyed must not exceed width times height,
  // since the loop below indexes without a check.
  BmpLayout layout;
  layout.width = width;
  layout.height = height;
  layout.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0x00FF00);
  for (int i = 0; i < keyed; ++i) layout.pixels[static_cast<std::size_t>(i)] = 0xFF0000;
  return MakeBmp(layout);
}

// Each test starts with hero.gra on the left, hero_01.bmp on the right and a watch on both. A test
// then changes a file on disk, reports it with Changed and lets time pass with Wait; the reload
// happens inside Wait, not inside Changed.
class Follow : public EditorHandlerTest {
 protected:
  // The order matters: the container comes first because a picture can be imported only beside
  // one, and the transparent colour is set before that import uses it. The counts are taken last,
  // so the dialog and box of the import itself are part of the baseline.
  void SetUp() override {
    EditorHandlerTest::SetUp();
    shell = std::make_unique<EditorShellHandlers>(*app);
    container = dir.File("hero.gra");
    bmp = dir.File("hero_01.bmp");
    // Red is the transparent colour of every import from here on.
    app->state.transparent = {true, 0xFF, 0, 0};
    Choose(kEditorCmdOpenGra, "hero.gra", Container(0x0010));
    Choose(kEditorCmdOpenBmp, "hero_01.bmp", Picture(2));
    ASSERT_TRUE(app->state.panes[1].HasCanvas());
    boxes = ui.boxes.size();
    dialogs = ui.dialogsRun.size();
  }

  void Changed(int watchId) { shell->OnFileChanged(ui, watchId); }
  // Moves the scripted clock on by ms and passes the timers that fall due to the shell, so no real
  // time goes by.
  void Wait(int ms) {
    ui.RunTimers(ms, [this](int id) { shell->OnTimer(ui, id); });
  }
  // The OK must be queued before the command runs, because the command asks its question while it
  // runs.
  void Replace() {
    ui.QueueButton(kIdOk);
    OnCommand(*app, ui, kEditorCmdReplace);
    ASSERT_TRUE(app->state.unsavedReplacements);
  }

  // The container as held in memory, cut to its length so that anything behind it in the buffer
  // stays out of the comparison.
  Bytes Shown() const {
    const SpriteFile& f = app->state.file;
    return Bytes(f.bytes.begin(), f.bytes.begin() + f.length);
  }
  // The used part of the encoding only; leftovers of a longer earlier encoding behind e.end would
  // make equal pictures look different.
  Bytes Runs() const {
    const EncodedFrame& e = app->state.encoded;
    return Bytes(e.runs.begin(), e.runs.begin() + static_cast<std::ptrdiff_t>(e.end));
  }

  // Declared in the derived class, so it is destroyed before the app it was built over.
  std::unique_ptr<EditorShellHandlers> shell;
  std::string container, bmp;
  std::size_t boxes = 0, dialogs = 0;
};

TEST_F(Follow, APictureSavedOverTheBmpIsImportedAgainWithTheSameColourAndNoDialog) {
  EXPECT_EQ(ui.watches[kBmpWatchId], T(bmp));
  EXPECT_EQ(ui.watches[kContainerWatchId], T(container));
  const Bytes before = Runs();
  const std::vector<std::uint8_t> canvasBefore = app->state.panes[1].canvas;
  const WindowId window = app->state.panes[1].childWindow;

  ASSERT_TRUE(WriteInPlace(bmp, Picture(5), 0, Picture(5).size(), true));  // as a paint program writes it
  Changed(kBmpWatchId);
  // Long enough for a change to settle: the container test below still sees the old file after 150
  // ms and the new one after 250.
  Wait(250);

  EXPECT_NE(Runs(), before);
  EXPECT_NE(app->state.panes[1].canvas, canvasBefore);
  // A followed picture is drawn into the window that is already there, while an import through the
  // menu makes a new one.
  EXPECT_EQ(app->state.panes[1].childWindow, window);
  EXPECT_EQ(ui.repaints.back(), window);
  EXPECT_EQ(ui.dialogsRun.size(), dialogs) << "no transparent-colour dialog";
  EXPECT_EQ(ui.boxes.size(), boxes) << "no outcome box";
  // Five red pixels: red is still the transparent colour.
  EXPECT_EQ(ui.statusMessage,
            ReloadedText(T("hero_01.bmp")) + TX(" 5ピクセルが無描画領域となりました。 5 pixels are transparent"));
  EXPECT_TRUE(ui.MenuEnabled(kEditorCmdReplace));

  // The same encoding as an import of that picture through the menu.
  const Bytes followed = Runs();
  Choose(kEditorCmdOpenBmp, "hero_01.bmp", Picture(5));
  EXPECT_EQ(Runs(), followed);
}

TEST_F(Follow, APictureRefusedNowKeepsTheLastGoodOneAndSaysWhy) {
  const Bytes before = Runs();
  const std::vector<std::uint8_t> canvasBefore = app->state.panes[1].canvas;
  // The picture is 5 x 3 beside a container of 4 x 3, so it is refused for its size.
  ASSERT_TRUE(WriteByRename(bmp, Picture(0, 5, 3)));
  Changed(kBmpWatchId);
  Wait(250);

  EXPECT_EQ(Runs(), before);
  EXPECT_EQ(app->state.panes[1].canvas, canvasBefore);
  EXPECT_EQ(ui.boxes.size(), boxes);
  // The status line shows the text of the import's refusal box on one line: line breaks and runs
  // of spaces have become single spaces, so a padded "  4x  3" reads "4x 3".
  EXPECT_EQ(
      ui.statusMessage,
      NotReloadedText(TX("ビットマップファイルの縦横のピクセル数は 左側のgraファイルのキャンバスサイズと同じにしてくだ"
                         "さい。 left gra file = 4x 3 pixels new open bmp = 5x 3 pixels same pixel size is "
                         "required")));

  // A refusal does not end the following: the next good picture under the same name is taken.
  ASSERT_TRUE(WriteByRename(bmp, Picture(7)));
  Changed(kBmpWatchId);
  Wait(250);
  EXPECT_NE(Runs(), before);
  EXPECT_NE(ui.statusMessage.find(TX("7 pixels are transparent")), tstring::npos);
}

TEST_F(Follow, TheContainerIsFollowedAsTheViewersWhileNothingIsUnsaved) {
  OnKeyDown(*app, ui, kVkRight);
  OnKeyDown(*app, ui, kVkRight);  // frame 3
  // The view stands on index 2 and the new file has two frames, so the index has to come down to
  // 1.
  const Bytes next = Container(0x0400, 2);
  ASSERT_TRUE(WriteByRename(container, next));
  Changed(kContainerWatchId);
  Wait(150);
  EXPECT_EQ(Shown(), Container(0x0010)) << "not before it has settled";
  Wait(100);

  EXPECT_EQ(Shown(), next);
  EXPECT_EQ(app->state.view.currentFrame, 1) << "the last frame of two";
  EXPECT_EQ(ui.boxes.size(), boxes) << "no canvas-size box for a file the user did not open";
  EXPECT_EQ(ui.statusMessage, ReloadedText(T("hero.gra")));
  EXPECT_TRUE(ui.MenuEnabled(kEditorCmdReplace));
  EXPECT_FALSE(ui.MenuEnabled(kEditorCmdSaveAsGra));

  // A new canvas size: the right pane's picture no longer fits.
  ASSERT_TRUE(WriteByRename(container, Container(0x0400, 2, 6, 3)));
  Changed(kContainerWatchId);
  Wait(250);
  EXPECT_EQ(app->state.left.width, 6);
  // The picture on the right is still 4 wide while the container is now 6, so replacing is
  // switched off until the sizes agree again.
  EXPECT_FALSE(ui.MenuEnabled(kEditorCmdReplace));
}

TEST_F(Follow, WithUnsavedReplacementsItAsksOnceBeforeAnythingIsReplaced) {
  Replace();
  const Bytes mine = Shown();
  const std::size_t before = ui.boxes.size();
  const Bytes theirs = Container(0x0400);
  ASSERT_TRUE(WriteByRename(container, theirs));
  Changed(kContainerWatchId);
  // The question is raised by a timer, so the answer has to be queued before Wait runs it.
  ui.QueueButton(kIdNo);
  Wait(250);

  ASSERT_EQ(ui.boxes.size(), before + 1);
  EXPECT_EQ(ui.LastBox().caption, TX("読み込み直し"));
  EXPECT_EQ(ui.LastBox().flags, kMbYesNo | kMbIconQuestion);
  EXPECT_EQ(ui.LastBox().text, TX("hero.gra が他のプログラムによって変更されました。\n"
                                  "保存していない置換を捨てて、読み込み直しますか？\n\n"
                                  "the file has changed on disk.\ndrop the unsaved replacements and load it again?"));
  EXPECT_EQ(Shown(), mine);
  EXPECT_TRUE(app->state.unsavedReplacements);
  EXPECT_TRUE(ui.statusMessageLog.empty() || ui.statusMessage.empty());

  // Asked once: more events and ticks over the same file bring no second box.
  Changed(kContainerWatchId);
  // Four times the usual wait and a repeated event; the answer No holds for this content of the
  // file, not for the next one.
  Wait(1000);
  EXPECT_EQ(ui.boxes.size(), before + 1);

  // A later change asks again; yes drops the work and shows their file.
  const Bytes later = Container(0x0800);
  ASSERT_TRUE(WriteByRename(container, later));
  Changed(kContainerWatchId);
  ui.QueueButton(kIdYes);
  Wait(250);
  EXPECT_EQ(ui.boxes.size(), before + 2);
  EXPECT_EQ(Shown(), later);
  EXPECT_FALSE(app->state.unsavedReplacements);
  EXPECT_FALSE(ui.MenuEnabled(kEditorCmdSaveAsGra));
  EXPECT_EQ(ui.statusMessage, ReloadedText(T("hero.gra")));
}

TEST_F(Follow, ARefusedContainerAsksNothingAndKeepsTheWork) {
  Replace();
  const Bytes mine = Shown();
  const std::size_t before = ui.boxes.size();
  // Three bytes that do not make a container. No button is queued and no box may appear: the new
  // file is checked before the user is asked to give up work for it.
  ASSERT_TRUE(WriteByRename(container, Bytes{0, 0, 1}));
  Changed(kContainerWatchId);
  Wait(250);
  EXPECT_EQ(ui.boxes.size(), before);
  EXPECT_EQ(Shown(), mine);
  // An empty reason leaves the fixed opening of the message, so this compares the start and leaves
  // the reason open.
  EXPECT_EQ(ui.statusMessage.rfind(NotReloadedText(TX("")), 0), 0u);
}

TEST_F(Follow, ASaveIsNoChangeAndASaveUnderAnotherNameMovesTheWatch) {
  Replace();
  ui.QueueFile(T(container));
  OnCommand(*app, ui, kEditorCmdSaveAsGra);
  // The save has to succeed first; otherwise the silence checked below would prove nothing about
  // the program's own write.
  ASSERT_FALSE(app->state.unsavedReplacements);
  Changed(kContainerWatchId);  // the desktop reports our own write
  Wait(500);
  EXPECT_TRUE(ui.statusMessageLog.empty());

  const std::string other = dir.File("copy.gra");
  ui.QueueFile(T(other));
  OnCommand(*app, ui, kEditorCmdSaveAsGra);
  // The container's watch follows the name last saved to, and the picture's watch stays where it
  // was.
  EXPECT_EQ(ui.watches[kContainerWatchId], T(other));
  EXPECT_EQ(ui.watches[kBmpWatchId], T(bmp));
}

TEST_F(Follow, ADeletedBmpKeepsThePictureAndIsFollowedWhenItComesBack) {
  const Bytes before = Runs();
  ASSERT_EQ(std::remove(bmp.c_str()), 0);
  Changed(kBmpWatchId);
  Wait(250);
  EXPECT_EQ(Runs(), before);
  EXPECT_EQ(ui.statusMessage, GoneText(T("hero_01.bmp")));
  // The file returns under the same name with four red pixels instead of two, so its runs must
  // differ from the ones kept while it was gone.
  WriteBytes(bmp, Picture(4));
  Changed(kBmpWatchId);
  Wait(250);
  EXPECT_NE(Runs(), before);
}

// SetUp has already opened both files with following on, so the app and shell are made anew and
// the recorded watches cleared. The flag is set before OnCreate and the two opens, so that none of
// them runs with following on.
TEST_F(Follow, NoFollowWatchesNothing) {
  app = std::make_unique<EditorApp>();
  app->follow = false;
  shell = std::make_unique<EditorShellHandlers>(*app);
  ui.watches.clear();
  LoadEditorStrings(*app);
  OnCreate(*app, ui);
  Choose(kEditorCmdOpenGra, "hero.gra", Container(0x0010));
  Choose(kEditorCmdOpenBmp, "hero_01.bmp", Picture(2));
  EXPECT_TRUE(ui.watches.empty());
}

}  // namespace
}  // namespace vask
