#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/open.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"
#include "tests/viewer/viewer_handler_test.h"
#include "viewer/main_window.h"

namespace vask {
namespace {

class Viewer : public ViewerHandlerTest {
 protected:
  void SetUp() override {
    ViewerHandlerTest::SetUp();
    Start();
  }

  // Opens a container through the menu command of its kind, as the user would.
  void Open(const std::string& name, const std::vector<std::uint8_t>& bytes, int command = kViewerCmdOpenGra) {
    Choose(command, name, bytes);
  }

  // Blue byte of the never-covered pixel (3, 1): the background of the last render.
  int Background() const {
    const ImagePane& p = app->state.pane;
    const int stride = RowStride(p.InfoWidth());
    return p.canvas[54 + (p.InfoHeight() - 1 - 1) * stride + 3 * 3];
  }

  // Counts what a key did: status writes (every render writes part 0) and
  // repaints of the image window.
  struct Effect {
    std::size_t renders;
    std::size_t repaints;
  };
  Effect Press(int key) {
    const std::size_t statusBefore = ui.statusLog.size();
    const std::size_t repaintsBefore = ui.repaints.size();
    OnKeyDown(*app, ui, key);
    std::size_t renders = 0;
    for (std::size_t i = statusBefore; i < ui.statusLog.size(); ++i)
      if (ui.statusLog[i].first == 0) ++renders;
    return {renders, ui.repaints.size() - repaintsBefore};
  }

  ViewState& view() { return app->state.view; }
};

TEST_F(Viewer, StartsWithItsTitleAndBarsThatCannotScroll) {
  EXPECT_EQ(ui.Title(), TX("　●~ - Vaskview version 0.14"));
  EXPECT_EQ(app->statusBarHeight, 20);  // the scripted desktop has no status bar to measure
  ASSERT_EQ(ui.scrollCalls.size(), 2u);
  const ScrollRecord h = ui.scrollCalls[0].record;
  const ScrollRecord v = ui.scrollCalls[1].record;
  EXPECT_EQ(ui.scrollCalls[0].bar, ScrollBarKind::horizontal);
  EXPECT_EQ(h.maximum, 1);
  EXPECT_EQ(h.page, 480);
  EXPECT_EQ(v.maximum, 1);
  EXPECT_EQ(v.page, 360);
  EXPECT_TRUE(h.disableNoScroll && v.disableNoScroll);
  EXPECT_EQ(app->hScrollPos, 0);
  EXPECT_EQ(app->vScrollPos, 0);
}

TEST(ViewerTitle, IsBoundedToItsBuffer) {
  tchar title[kViewerTitleCapacity];
  BuildViewerTitle(title, std::size(title), TX("version 0.14 with a much longer tail than the resource holds"));
  EXPECT_EQ(TextLength(title), kViewerTitleCapacity - 1);
  EXPECT_EQ(tstring(title).rfind(TX("　●~ - Vaskview version 0.14"), 0), 0u);
}

TEST(ViewerCreate, PostsTheOpenCommandOfTheStartKind) {
  const int expected[] = {0, kViewerCmdOpenSpr, kViewerCmdOpenGra, kViewerCmdOpenEft};
  for (int kind = 0; kind <= 3; ++kind) {
    auto app = std::make_unique<ViewerApp>();
    ScriptedUi ui;
    app->startKind = kind;
    EXPECT_EQ(OnCreate(*app, ui), expected[kind]) << kind;
    EXPECT_EQ(app->state.file.bytes.size(), kContainerBufferSize);
    EXPECT_EQ(app->state.probeBytes.size(), kContainerBufferSize);
    EXPECT_TRUE(ui.fileDialogs.empty());  // posted, not run
  }
}

TEST_F(Viewer, KeysWithoutAContainerChangeOnlyTheScheme) {
  for (int key : {kVkLeft, kVkRight, kVkF1, kVkF2, kVkF3, kVkF4, 65, 0}) {
    const Effect e = Press(key);
    EXPECT_EQ(e.renders, 0u) << key;
    EXPECT_EQ(e.repaints, 0u) << key;
  }
  EXPECT_EQ(view().currentFrame, 0);
  EXPECT_EQ(view().blinkOn, 0);
  EXPECT_EQ(view().maskOn, 0);
  EXPECT_EQ(view().translucentOn, 1);
  EXPECT_TRUE(ui.fileDialogs.empty());

  Press(kVkUp);
  Press(kVkUp);
  Press(kVkDown);
  EXPECT_EQ(view().colouringIndex, 1);
  EXPECT_TRUE(ui.status.empty());  // nothing rendered

  // The scheme chosen before is the one the first render after a load uses.
  Open("a.gra", ThreeFrames());
  EXPECT_EQ(ui.Status(3).rfind(TX("graの着色方法 =  2/41"), 0), 0u);
}

TEST_F(Viewer, FrameKeysStepWithinTheContainer) {
  Open("a.gra", ThreeFrames());
  EXPECT_EQ(ui.Status(0), TX("画像枚数  1/ 3"));

  Effect e = Press(kVkLeft);  // already on the first frame
  EXPECT_EQ(e.renders + e.repaints, 0u);

  view().blinkPhase = 1;
  e = Press(kVkRight);
  EXPECT_EQ(view().currentFrame, 1);
  EXPECT_EQ(view().blinkPhase, 0);
  EXPECT_EQ(e.renders, 1u);
  EXPECT_EQ(e.repaints, 1u);
  EXPECT_EQ(ui.repaints.back(), app->state.pane.childWindow);
  EXPECT_EQ(ui.Status(0), TX("画像枚数  2/ 3"));

  Press(kVkRight);
  e = Press(kVkRight);  // on the last frame
  EXPECT_EQ(view().currentFrame, 2);
  EXPECT_EQ(e.renders + e.repaints, 0u);

  Press(kVkLeft);
  EXPECT_EQ(view().currentFrame, 1);
  EXPECT_EQ(ui.Status(0), TX("画像枚数  2/ 3"));
}

TEST_F(Viewer, SchemeKeysRenderEvenAtTheirLimits) {
  Open("a.gra", ThreeFrames());
  view().colouringIndex = 40;
  view().blinkOn = 1;
  view().blinkPhase = 1;
  Effect e = Press(kVkUp);
  EXPECT_EQ(view().colouringIndex, 40);
  EXPECT_EQ(e.renders, 1u);
  EXPECT_EQ(e.repaints, 1u);
  EXPECT_EQ(Background(), 0x80);  // drawn in the phase the blink is in

  view().colouringIndex = 0;
  e = Press(kVkDown);
  EXPECT_EQ(view().colouringIndex, 0);
  EXPECT_EQ(e.renders, 1u);
  EXPECT_EQ(ui.Status(3).rfind(TX("graの着色方法 =  1/41 none"), 0), 0u);
}

TEST_F(Viewer, PickingASchemeKeepsToTheSchemesAndRenders) {
  SelectScheme(*app, ui, 13);  // before a container: only the number
  EXPECT_EQ(view().colouringIndex, 13);
  Open("a.gra", ThreeFrames());
  EXPECT_EQ(ui.Status(3).rfind(TX("graの着色方法 = 14/41 "), 0), 0u);
  const struct { int picked, index; } cases[] = {{40, 40}, {41, 40}, {-1, 0}, {0, 0}, {7, 7}, {7, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picked);
    const std::size_t repaints = ui.repaints.size();
    SelectScheme(*app, ui, c.picked);
    EXPECT_EQ(view().colouringIndex, c.index);
    EXPECT_EQ(ui.repaints.size(), repaints + 1);
  }
}

TEST_F(Viewer, BlinkAndMaskNeverRunTogether) {
  Open("a.gra", ThreeFrames());
  ASSERT_EQ(Background(), 0x20);

  Press(kVkF2);  // blink on
  EXPECT_EQ(view().blinkOn, 1);
  EXPECT_EQ(ui.Status(4), TX("blink"));
  OnTimer(*app, ui);
  EXPECT_EQ(view().blinkPhase, 1);
  EXPECT_EQ(Background(), 0x80);
  OnTimer(*app, ui);
  EXPECT_EQ(view().blinkPhase, 0);
  EXPECT_EQ(Background(), 0x20);
  OnTimer(*app, ui);

  Press(kVkF3);  // the mask stops the blink
  EXPECT_EQ(view().blinkOn, 0);
  EXPECT_EQ(view().blinkPhase, 0);
  EXPECT_EQ(view().maskOn, 1);
  EXPECT_EQ(Background(), 0x00);
  EXPECT_EQ(ui.Status(4), TX("mask"));
  const Effect idle = [&] {
    const std::size_t before = ui.repaints.size();
    OnTimer(*app, ui);  // blinking is off: the tick does nothing
    return Effect{0, ui.repaints.size() - before};
  }();
  EXPECT_EQ(idle.repaints, 0u);
  EXPECT_EQ(view().maskOn, 1);

  Press(kVkF2);  // and the blink stops the mask
  EXPECT_EQ(view().maskOn, 0);
  EXPECT_EQ(view().blinkOn, 1);
  EXPECT_EQ(Background(), 0x20);

  OnTimer(*app, ui);
  EXPECT_EQ(view().blinkPhase, 1);
  Press(kVkF2);  // off again, back on the dark phase
  EXPECT_EQ(view().blinkOn, 0);
  EXPECT_EQ(view().blinkPhase, 0);
  EXPECT_EQ(Background(), 0x20);
  EXPECT_EQ(ui.Status(4), TX(""));

  Press(kVkF3);
  Press(kVkF3);  // mask off: the normal view on the dark background
  EXPECT_EQ(view().maskOn, 0);
  EXPECT_EQ(Background(), 0x20);
}

TEST_F(Viewer, TimerTicksRepaintWhileBlinking) {
  Open("a.gra", ThreeFrames());
  const std::size_t before = ui.repaints.size();
  OnTimer(*app, ui);
  EXPECT_EQ(ui.repaints.size(), before);
  Press(kVkF2);
  const std::size_t on = ui.repaints.size();
  for (int i = 0; i < 4; ++i) OnTimer(*app, ui);
  EXPECT_EQ(ui.repaints.size(), on + 4);
  EXPECT_EQ(view().blinkPhase, 0);
}

TEST_F(Viewer, TranslucencyKeyTogglesAndRenders) {
  Open("a.gra", ThreeFrames());
  EXPECT_EQ(ui.Status(5), TX("eft半透明"));
  const std::vector<std::uint8_t> before = app->state.pane.canvas;
  const Effect e = Press(kVkF4);
  EXPECT_EQ(view().translucentOn, 0);
  EXPECT_EQ(e.renders, 1u);
  EXPECT_EQ(e.repaints, 1u);
  EXPECT_EQ(ui.Status(5), TX(""));
  EXPECT_EQ(app->state.pane.canvas, before);  // a gra frame looks the same either way
  Press(kVkF4);
  EXPECT_EQ(view().translucentOn, 1);
}

TEST_F(Viewer, F1StopsTheBlinkAndSavesTheDarkFrame) {
  Open("hero.gra", ThreeFrames());
  Press(kVkRight);
  Press(kVkF2);
  OnTimer(*app, ui);
  ASSERT_EQ(Background(), 0x80);

  const std::string out = dir.File("out.bmp");
  ui.QueueFile(T(out));
  const Effect e = Press(kVkF1);
  EXPECT_EQ(view().blinkOn, 0);
  EXPECT_EQ(view().blinkPhase, 0);
  EXPECT_EQ(e.repaints, 1u);
  ASSERT_EQ(ui.fileDialogs.size(), 2u);
  EXPECT_TRUE(ui.fileDialogs.back().save);
  EXPECT_EQ(U8(ui.fileDialogs.back().startName), dir.File("hero_02.bmp"));

  const std::vector<std::uint8_t> file = ReadBytes(out);
  ASSERT_EQ(file.size(), 54u + 16u * 2u);
  const auto& canvas = app->state.pane.canvas;
  EXPECT_TRUE(std::equal(file.begin(), file.end(), canvas.begin()));
  EXPECT_EQ(file[54 + 9], 0x20);  // pixel (3, 1): dark, not the light phase

  // Later renders keep the dark background.
  Press(kVkUp);
  EXPECT_EQ(Background(), 0x20);
}

TEST_F(Viewer, F1KeepsTheMaskInTheFile) {
  Open("hero.gra", ThreeFrames());
  Press(kVkF3);
  const std::string out = dir.File("mask.bmp");
  ui.QueueFile(T(out));
  Press(kVkF1);
  EXPECT_EQ(view().maskOn, 1);
  const std::vector<std::uint8_t> file = ReadBytes(out);
  ASSERT_EQ(file.size(), 54u + 32u);
  EXPECT_EQ(file[54 + 9], 0x00);
  // Row 0 of the file is image line 1; image line 0 (last row) starts with a white pixel.
  EXPECT_EQ(file[54 + 16], 0xFF);
}

TEST_F(Viewer, OpenCommandsUseTheirKindsDialog) {
  const tchar* titles[] = {TX("SPRファイルを開く"), TX("GRAファイルを開く"), TX("EFTファイルを開く")};
  for (int i = 0; i < 3; ++i) {
    ui.QueueFile(std::nullopt);
    OnCommand(*app, ui, kViewerCmdOpenSpr + i);
    EXPECT_EQ(ui.fileDialogs.back().title, titles[i]);
  }
  OnCommand(*app, ui, 40002);  // no such command: nothing
  EXPECT_EQ(ui.fileDialogs.size(), 3u);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.LiveWindowCount(), 0);
}

TEST_F(Viewer, HelpShowsTheAuthorsAddressAndClosesOnlyOnTheCancelId) {
  HelpDialogProc* seen = nullptr;
  std::vector<bool> handled;
  ui.QueueDialog({[&](DialogProc& proc, DialogControls& c) {
    seen = static_cast<HelpDialogProc*>(&proc);
    handled.push_back(proc.OnCommand(c, 1));                // OK id: not this dialog's
    handled.push_back(proc.OnCommand(c, 2u | (1u << 16)));  // id 2 with a notification code
    handled.push_back(proc.OnCommand(c, 2));                // the button or Esc
  }});
  OnCommand(*app, ui, kViewerCmdHelp);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(ui.dialogsRun, std::vector<int>{kHelpDialogId});
  EXPECT_EQ(U8(ui.dialogTexts[kAuthorAddressControl]), "https://vaskview.invalid/");
  EXPECT_EQ(handled, (std::vector<bool>{false, false, true}));
}

TEST_F(Viewer, PointerTextsInPartTwo) {
  OnImagePointerMove(ui, 0, 0);
  EXPECT_EQ(ui.Status(2), TX("(  0,  0)"));
  OnImagePointerMove(ui, 799, 12);
  EXPECT_EQ(ui.Status(2), TX("(799, 12)"));
  // Outside a captured window the halves read as unsigned 16-bit numbers.
  OnImagePointerMove(ui, -1, 5);
  EXPECT_EQ(ui.Status(2), TX("(65535,  5)"));
  OnPointerMoveMain(ui);
  EXPECT_EQ(ui.Status(2), TX(""));
}

TEST_F(Viewer, ImagePaintRedrawsTheStatusBar) {
  OnImagePainted(ui);
  EXPECT_EQ(ui.repaints, std::vector<WindowId>{kStatusBar});
}

TEST_F(Viewer, DestroyReleasesTheCanvasAndBuffers) {
  Open("a.gra", ThreeFrames());
  ASSERT_TRUE(app->state.pane.HasCanvas());
  OnDestroy(*app);
  EXPECT_FALSE(app->state.pane.HasCanvas());
  EXPECT_TRUE(app->state.file.bytes.empty());
  EXPECT_TRUE(app->state.probeBytes.empty());
}

// A file chosen in any dialog that the build cannot take (a name its text
// cannot carry, a path its buffer cannot hold) gets an error box, owned by
// the main window, and the command ends with nothing changed.
TEST_F(Viewer, EveryDialogRefusesAChosenFileTheBuildCannotTake) {
  struct Row {
    const char* name;
    std::function<void()> act;
    bool save;
  };
  const Row rows[] = {
      {"open spr", [&] { OnCommand(*app, ui, kViewerCmdOpenSpr); }, false},
      {"open gra", [&] { OnCommand(*app, ui, kViewerCmdOpenGra); }, false},
      {"open eft", [&] { OnCommand(*app, ui, kViewerCmdOpenEft); }, false},
      {"F1", [&] { OnKeyDown(*app, ui, kVkF1); }, true},
  };
  Open("shown.gra", ThreeFrames());
  const auto canvas = app->state.pane.canvas;
  const tstring title = ui.Title();
  for (const Row& row : rows) {
    for (const bool unrepresentable : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (unrepresentable ? ": name" : ": length"));
      const tstring refusal = QueueUnusableFile(unrepresentable, row.save);
      row.act();
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.LastBox().text, refusal);
      EXPECT_EQ(ui.LastBox().caption, tstring(TX("ｺﾞﾙｧ")));
      EXPECT_EQ(ui.LastBox().flags, kMbIconError);
      EXPECT_EQ(ui.LastBox().owner, kMainWindow);
      EXPECT_EQ(app->state.pane.canvas, canvas);
      EXPECT_EQ(ui.Title(), title);
      EXPECT_EQ(tstring(app->state.file.containerPath), T(dir.File("shown.gra")));
    }
  }
  EXPECT_TRUE(ui.QueuesEmpty());
}

}  // namespace
}  // namespace vask
