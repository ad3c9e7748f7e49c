/*
 * Drives the editor's main-window handlers against a scripted user interface and checks what they
 * leave in the state, menus, boxes and pane canvases. Tests act mostly as a user would: a file or
 * button answer is queued first, the command or key that will ask for it is sent next, and the
 * recorded logs are read last. Those logs grow throughout a test, so checks usually remember a
 * log's size and look only at what one event added. Blinking is observed through the blue byte of
 * a pixel the test pictures leave as background. The plain tests at the resource tables and the
 * help dialog need no editor state at all.
 */
#include "editor/main_window.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/open.h"
#include "tests/editor/bmp_builder.h"
#include "tests/editor/editor_handler_test.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"

namespace vask {
namespace {

using testing::BmpLayout;
using testing::Frame;
using testing::MakeBmp;
using testing::PaneWindowRecord;

// Three frames on a width × height canvas; each covers only pixel (0, 0), so
// the bottom-right pixel always shows the background of the last render.
Bytes ThreeFrames(int width = 4, int height = 3) {
  std::vector<Frame> frames;
  // The shift gives every frame its own pixel value (0xF800, 0x7C00, 0x3E00), so no two frames are
  // alike.
  for (std::uint16_t i = 0; i < 3; ++i) frames.push_back({{0, 0, {static_cast<std::uint16_t>(0xF800 >> i)}}});
  return MakeSprContainer(width, height, frames);
}

// A 24-bit picture whose bottom-right pixel is black (the first import's
// transparent colour) and every other pixel opaque red.
Bytes Picture(int width = 4, int height = 3) {
  BmpLayout layout;
  layout.width = width;
  layout.height = height;
  layout.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF0000);
  // The last entry is the bottom-right pixel, so the layout lists rows from the top down, the
  // reverse of the stored order that Background reads.
  layout.pixels.back() = 0x000000;
  return MakeBmp(layout);
}

// Blue byte of a pane's bottom-right pixel: the background its last render used.
int Background(const ImagePane& p) {
  // No byte can equal -1, so a pane without a canvas fails a comparison instead of being read out
  // of range.
  if (!p.HasCanvas()) return -1;
  const int width = p.InfoWidth();
  // The pixels follow 54 bytes of BMP headers and take 3 bytes each, blue first. For a pane 4
  // pixels wide the index is 54 + 3 * 3 = 63.
  return p.canvas[54 + 3 * static_cast<std::size_t>(width - 1)];  // rows are stored bottom row first
}

// Fixture that adds menu-level actions and per-event counting to the handler tests. The accessors
// return references into the live app, so a test can also set a view field directly, which changes
// the state without drawing anything.
class Editor : public EditorHandlerTest {
 protected:
  // Through the menu commands, as the user would.
  void Open(const std::string& name, const Bytes& bytes, int command = kEditorCmdOpenGra) {
    Choose(command, name, bytes);
  }
  void Import(const std::string& name, const Bytes& bytes) { Choose(kEditorCmdOpenBmp, name, bytes); }
  // The answer has to be queued before the command, because the box is shown and answered while
  // OnCommand is still running.
  void Replace(int answer) {
    ui.QueueButton(answer);
    OnCommand(*app, ui, kEditorCmdReplace);
  }
  // Both panes hold a picture: a container of three frames and an imported BMP.
  void LoadBoth() {
    // The container goes first: open bmp is disabled until one is loaded, and the picture's size
    // is judged against it. A failed ASSERT here ends only this helper, not the test that called
    // it.
    Open("a.gra", ThreeFrames());
    Import("pic.bmp", Picture());
    ASSERT_TRUE(Left().HasCanvas());
    ASSERT_TRUE(Right().HasCanvas());
  }

  ImagePane& Left() { return app->state.panes[0]; }
  ImagePane& Right() { return app->state.panes[1]; }
  ViewState& view() { return app->state.view; }

  // What one event did: left renders (each writes status part 0) and the
  // repaints of each pane window.
  struct Effect {
    int leftRenders = 0;
    int leftRepaints = 0;
    int rightRepaints = 0;
  };
  // Runs the event and counts only the log entries added after the sizes were noted. The event
  // must not clear or replace the logs, or the starting indexes would no longer fit. Pane windows
  // are looked up after the event, so a window created by the event itself is counted too.
  template <class Event>
  Effect Measure(Event event) {
    const std::size_t statusBefore = ui.statusLog.size();
    const std::size_t repaintsBefore = ui.repaints.size();
    event();
    Effect e;
    // Other status parts, such as the pointer position in part 2, are written without a render and
    // must not be counted.
    for (std::size_t i = statusBefore; i < ui.statusLog.size(); ++i)
      if (ui.statusLog[i].first == 0) ++e.leftRenders;
    for (std::size_t i = repaintsBefore; i < ui.repaints.size(); ++i) {
      // A pane that has no window yet holds kNoWindow, so without the first test a repaint logged
      // for no window would count for that pane.
      if (ui.repaints[i] != kNoWindow && ui.repaints[i] == Left().childWindow) ++e.leftRepaints;
      if (ui.repaints[i] != kNoWindow && ui.repaints[i] == Right().childWindow) ++e.rightRepaints;
    }
    return e;
  }
  // Hands the key straight to the handler, and so also serves for keys that are expected to have
  // no effect.
  Effect Press(int key) {
    return Measure([&] { OnKeyDown(*app, ui, key); });
  }
};

TEST_F(Editor, StartsWithItsTitleBlocksAndOnlyTheOpenersEnabled) {
  EXPECT_EQ(tstring(app->state.versionText), TX("version 0.04[俺専ver]"));
  EXPECT_EQ(ui.Title(), TX("　●~ - Vaskmend version 0.04[俺専ver]"));
  // The working buffers have their full fixed size before anything is loaded. The used part of the
  // container is given by file.length, not by the size of this vector.
  EXPECT_EQ(app->state.file.bytes.size(), kContainerBufferSize);
  EXPECT_EQ(app->state.probeBytes.size(), kContainerBufferSize);
  EXPECT_EQ(app->state.encoded.runs.size(), kRunsBufferSize);
  EXPECT_EQ(app->state.bmpBuffer.size(), kBmpBufferSize);
  for (const ImagePane& p : app->state.panes) {
    EXPECT_FALSE(p.HasCanvas());
    EXPECT_EQ(p.childWindow, kNoWindow);
    EXPECT_EQ(p.ownerWindow, kMainWindow);
  }
  const std::pair<int, bool> start[] = {{kEditorCmdOpenGra, true},    {kEditorCmdOpenSpr, true},
                                        {kEditorCmdOpenBmp, false},   {kEditorCmdReplace, false},
                                        {kEditorCmdSaveAsGra, false}, {kEditorCmdHelp, true}};
  for (const auto& [id, enabled] : start) {
    // Asserted first because at() throws on a missing key, and a command whose menu state was
    // never set should be reported by its id.
    ASSERT_TRUE(ui.menuEnabled.count(id)) << id;
    EXPECT_EQ(ui.menuEnabled.at(id), enabled) << id;
  }
}

TEST(EditorResources, MenuIsInItsOrderWithTheBlankItemAndASeparator) {
  const MenuItemLayout* m = kEditorMenu;
  EXPECT_EQ(m[0].id, kEditorCmdOpenGra);
  EXPECT_EQ(U8(m[0].text), "   open gra (&G)");
  EXPECT_EQ(m[1].id, kEditorCmdOpenSpr);
  // The label is sixteen blanks, yet the item keeps its command id and still opens a spr file, as
  // MenuStatesFollowOpenImportAndReplace shows.
  EXPECT_EQ(U8(m[1].text), std::string(16, ' '));
  EXPECT_TRUE(m[2].separator);
  EXPECT_EQ(m[3].id, kEditorCmdOpenBmp);
  EXPECT_EQ(U8(m[3].text), "   open bmp (&B)");
  EXPECT_EQ(m[4].id, kEditorCmdReplace);
  EXPECT_EQ(tstring(m[4].text), tstring(TX("   置換replace (&T)   ")));
  EXPECT_EQ(m[5].id, kEditorCmdSaveAsGra);
  EXPECT_EQ(U8(m[5].text), "   save as gra ; a series of left img (&L)");
  EXPECT_EQ(m[6].id, kEditorCmdHelp);
  EXPECT_EQ(U8(m[6].text), "Help(&H)");
  // Covers entries 0 to 5, the separator at index 2 included; the help item at index 6 is the one
  // pushed to the right.
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(m[i].rightJustified) << i;
  EXPECT_TRUE(m[6].rightJustified);

  const ShellLayout layout = EditorShellLayout();
  EXPECT_FALSE(layout.scrollBars);
  EXPECT_EQ(std::vector<int>(layout.statusPartEdges.begin(), layout.statusPartEdges.end()),
            (std::vector<int>{100, 250, 350, 570}));
  ASSERT_EQ(layout.paneClasses.size(), 2u);
  for (const PaneClassLayout& c : layout.paneClasses) EXPECT_EQ(c.background, 0xFFFFFFu) << c.className;
  EXPECT_EQ(layout.timerId, 100);
  EXPECT_EQ(layout.timerIntervalMs, 750);
  EXPECT_EQ(std::string(layout.desktopFileName), "vaskmend");
}

TEST(EditorResources, TitleAndVersionStayInsideTheirBuffers) {
  tchar title[kEditorTitleCapacity];
  BuildEditorTitle(title, std::size(title), TX("version 0.04 with a much longer tail than the resource holds"));
  // A length of exactly capacity - 1 shows that the text was cut at the last possible place and
  // that the terminator took the remaining slot.
  EXPECT_EQ(TextLength(title), kEditorTitleCapacity - 1);
  EXPECT_EQ(tstring_view(title).substr(0, TextLength(TX("　●~ - Vaskmend version 0.04"))),
            TX("　●~ - Vaskmend version 0.04"));

  // A buffer that cannot take the whole suffix keeps what fits, terminated.
  tchar version[16];
  BuildEditorVersionText(version, std::size(version));
  // Sixteen slots hold 15 characters and the terminator. The prefix "version 0.04[" takes 13 of
  // them, which leaves two for the start of the suffix.
  EXPECT_EQ(TextLength(version), 15u);
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(U8(version).rfind("version 0.04[", 0), 0u);
}

TEST(EditorResources, HelpDialogHasTheCentredAddressAndItsButton) {
  EXPECT_EQ(kEditorHelpDialog.id, 102);
  EXPECT_EQ(kEditorHelpDialog.width, 207);
  EXPECT_EQ(kEditorHelpDialog.height, 129);
  EXPECT_FALSE(kEditorHelpDialog.closeBox);
  ASSERT_EQ(kEditorHelpDialog.controls.size(), 8u);
  const DialogControlLayout& address = kEditorHelpDialog.controls[6];
  EXPECT_EQ(address.kind, DialogControlKind::staticText);
  // Masking with both bits and comparing with both makes sure neither is missing; a plain truth
  // test would pass with just one of them set.
  EXPECT_EQ(address.style & (kCtlCentre | kCtlVCentre), kCtlCentre | kCtlVCentre);
  EXPECT_EQ(U8(address.text), U8(kEditorAuthorAddress));
  EXPECT_EQ((std::vector<int>{address.x, address.y, address.width, address.height}),
            (std::vector<int>{17, 95, 174, 8}));
  const DialogControlLayout& button = kEditorHelpDialog.controls[7];
  EXPECT_EQ(button.id, kIdCancel);
  EXPECT_EQ(tstring(button.text), tstring(TX("送金")));
  EXPECT_TRUE(button.style & kCtlDefault);
}

// Each step's menu states of open bmp (40014), replace (40013) and save (40015).
TEST_F(Editor, MenuStatesFollowOpenImportAndReplace) {
  struct Step {
    const char* name;
    std::function<void()> act;
    bool openBmp, replace, save;
    const tchar* box;  // caption of the last box the step showed, empty for none
  };
  // The steps share one editor, so each starts from the state the previous one left and the order
  // matters. Replace needs a container and a picture of equal size, while save needs a replacement
  // made since the last open. For example, the 4x3 picture stays loaded when the 5x3 container is
  // opened, so replace goes off until a 5x3 picture is imported.
  const Step steps[] = {
      {"open a 4x3 container", [&] { Open("a.gra", ThreeFrames()); }, true, false, false, TX("")},
      {"import a 4x3 picture", [&] { Import("pic.bmp", Picture()); }, true, true, false, TX("無描画領域あり")},
      {"replace", [&] { Replace(kIdOk); }, true, true, true, TX("画像置換")},
      {"open another 4x3 container, dropping the replacement",
       [&] {
         // Answers the question about the unsaved replacement. The box expected in this step is
         // the later one, which says whether the picture still on the right fits the new
         // container.
         ui.QueueButton(kIdNo);
         Open("b.gra", ThreeFrames());
       },
       true, true, false, TX("置換可能")},
      {"replace again", [&] { Replace(kIdOk); }, true, true, true, TX("画像置換")},
      {"open a 5x3 container, dropping the replacement",
       [&] {
         // The save step is skipped here as well, so the open must first be allowed to drop the
         // second replacement.
         ui.QueueButton(kIdNo);
         Open("c.gra", ThreeFrames(5, 3));
       },
       true, false, false, TX("置換不可")},
      {"a picture of the wrong size", [&] { Import("small.bmp", Picture()); }, true, false, false, TX("ｺﾞﾙｧ")},
      {"a picture of the new size", [&] { Import("wide.bmp", Picture(5, 3)); }, true, true, false,
       TX("無描画領域あり")},
      {"open a spr through the blank item", [&] { Open("d.spr", ThreeFrames(5, 3), kEditorCmdOpenSpr); }, true, true,
       false, TX("置換可能")},
  };
  for (const Step& s : steps) {
    const std::size_t boxesBefore = ui.boxes.size();
    s.act();
    EXPECT_EQ(ui.MenuEnabled(kEditorCmdOpenBmp), s.openBmp) << s.name;
    EXPECT_EQ(ui.MenuEnabled(kEditorCmdReplace), s.replace) << s.name;
    EXPECT_EQ(ui.MenuEnabled(kEditorCmdSaveAsGra), s.save) << s.name;
    // A step that shows no box is compared with an empty caption, so an unexpected box fails the
    // row just as a missing one does.
    EXPECT_EQ(ui.boxes.size() > boxesBefore ? ui.LastBox().caption : tstring(), s.box) << s.name;
  }
  EXPECT_EQ(app->state.file.kind, SpriteKind::spr);
  EXPECT_TRUE(ui.QueuesEmpty());
}

// The 300 x 200 size is wider than a pane, so the width is clipped to 256 while the height of 200
// is kept.
TEST_F(Editor, OpeningShowsTheLeftPaneAndThePathInTheTitle) {
  Open("a.gra", ThreeFrames(300, 200));
  const PaneWindowRecord* w = ui.Window(Left().childWindow);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::string(w->layout.className), "img_data");
  // Only the top-left 256 columns fit the pane.
  EXPECT_EQ((std::vector<int>{w->layout.x, w->layout.y, w->layout.width, w->layout.height}),
            (std::vector<int>{10, 10, 256, 200}));
  EXPECT_EQ(ui.Title(), T(dir.File("a.gra")) + TX(" - Vaskmend version 0.04[俺専ver]"));
  // The current frame is counted from 0 in the state but shown from 1, so frame 0 of three reads
  // as 1/ 3.
  EXPECT_EQ(ui.Status(0), TX("画像枚数  1/ 3"));

  Import("pic.bmp", Picture(300, 200));
  const PaneWindowRecord* r = ui.Window(Right().childWindow);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r->layout.className), "img_data2");
  EXPECT_EQ((std::vector<int>{r->layout.x, r->layout.y, r->layout.width, r->layout.height}),
            (std::vector<int>{300, 10, 256, 200}));
}

// Every key of the table from one state: both panes loaded, frame 2 of 3,
// scheme 5, blinking in the light phase.
TEST_F(Editor, KeyTableWithBothPanes) {
  struct Row {
    const char* name;
    int key;
    int frame, scheme, blinkOn, phase;
    Effect effect;
  };
  // After the key come the expected frame, scheme, blink flag and phase, then left renders, left
  // repaints and right repaints. Right, for instance, takes frame 1 to 2 and phase 1 to 0 and
  // draws the left pane alone, whereas Up takes scheme 5 to 6, keeps phase 1 and repaints both
  // panes.
  const Row rows[] = {
      {"left: previous frame, left pane only", kVkLeft, 0, 5, 1, 0, {1, 1, 0}},
      {"right: next frame, left pane only", kVkRight, 2, 5, 1, 0, {1, 1, 0}},
      {"up: next scheme, both panes in the blink's phase", kVkUp, 1, 6, 1, 1, {1, 1, 1}},
      {"down: previous scheme, both panes", kVkDown, 1, 4, 1, 1, {1, 1, 1}},
      {"F1: blink off, left pane exported", kVkF1, 1, 5, 0, 0, {1, 1, 0}},
      {"F2: blink off at the dark phase, both panes", kVkF2, 1, 5, 0, 0, {1, 1, 1}},
      {"F3 means nothing here", 114, 1, 5, 1, 1, {0, 0, 0}},
      {"F4 means nothing here", 115, 1, 5, 1, 1, {0, 0, 0}},
      {"a letter", 'A', 1, 5, 1, 1, {0, 0, 0}},
      {"no key code", 0, 1, 5, 1, 1, {0, 0, 0}},
  };
  LoadBoth();
  for (const Row& row : rows) {
    // The starting state is written afresh for each row, so the rows do not depend on their order.
    // Nothing is drawn here, which keeps the setup out of the counts.
    view().currentFrame = 1;
    view().colouringIndex = 5;
    view().blinkOn = 1;
    view().blinkPhase = 1;
    const std::size_t dialogsBefore = ui.fileDialogs.size();
    const Effect e = Press(row.key);
    EXPECT_EQ(view().currentFrame, row.frame) << row.name;
    EXPECT_EQ(view().colouringIndex, row.scheme) << row.name;
    EXPECT_EQ(view().blinkOn, row.blinkOn) << row.name;
    EXPECT_EQ(view().blinkPhase, row.phase) << row.name;
    EXPECT_EQ(e.leftRenders, row.effect.leftRenders) << row.name;
    EXPECT_EQ(e.leftRepaints, row.effect.leftRepaints) << row.name;
    EXPECT_EQ(e.rightRepaints, row.effect.rightRepaints) << row.name;
    // F1's Save dialog is shown (and cancelled: nothing is queued).
    EXPECT_EQ(ui.fileDialogs.size() - dialogsBefore, row.key == kVkF1 ? 1u : 0u) << row.name;
  }
}

TEST_F(Editor, KeysAtTheirLimitsAndWithoutPictures) {
  // Nothing loaded: frame keys and F1 do nothing, Up/Down only move the
  // scheme, F2 still toggles blinking.
  for (int key : {kVkLeft, kVkRight, kVkF1}) {
    // The sum is compared with 0 because none of the three counts can be negative, so a single
    // check covers them all.
    const Effect e = Press(key);
    EXPECT_EQ(e.leftRenders + e.leftRepaints + e.rightRepaints, 0) << key;
  }
  EXPECT_TRUE(ui.fileDialogs.empty());
  // From scheme 0, two steps up and one down end at 1, which shows that the scheme can be chosen
  // before any picture is there to draw.
  Press(kVkUp);
  Press(kVkUp);
  Press(kVkDown);
  EXPECT_EQ(view().colouringIndex, 1);
  Press(kVkF2);
  EXPECT_EQ(view().blinkOn, 1);
  // The scheme and blink keys changed the state, but with no canvas there was nothing to render,
  // so no status text was written and no window repainted.
  EXPECT_TRUE(ui.status.empty());
  EXPECT_TRUE(ui.repaints.empty());
  Press(kVkF2);
  EXPECT_EQ(view().blinkOn, 0);

  LoadBoth();
  Effect e = Press(kVkLeft);  // already on the first frame
  EXPECT_EQ(e.leftRenders + e.leftRepaints + e.rightRepaints, 0);
  view().currentFrame = 2;
  e = Press(kVkRight);  // already on the last
  EXPECT_EQ(e.leftRenders + e.leftRepaints + e.rightRepaints, 0);
  EXPECT_EQ(view().currentFrame, 2);

  // Schemes run from 0 to 40 and stop at both ends without wrapping. Up and Down still draw at a
  // limit, unlike Left and Right, which do nothing at the first and last frame.
  view().colouringIndex = 40;
  e = Press(kVkUp);  // at the last scheme: unchanged, yet both drawn again
  EXPECT_EQ(view().colouringIndex, 40);
  EXPECT_EQ(e.leftRenders, 1);
  EXPECT_EQ(e.rightRepaints, 1);
  view().colouringIndex = 0;
  e = Press(kVkDown);
  EXPECT_EQ(view().colouringIndex, 0);
  EXPECT_EQ(e.leftRenders, 1);
  EXPECT_EQ(e.rightRepaints, 1);
}

// For the starting scheme the background's blue byte is 0x20 in phase 0 (dark) and 0x80 in phase 1
// (light), so that byte tells which phase each pane was last drawn in.
TEST_F(Editor, BlinkTimerChangesBothPanesTogether) {
  LoadBoth();
  ASSERT_EQ(Background(Left()), 0x20);
  ASSERT_EQ(Background(Right()), 0x20);

  Effect e = Measure([&] { OnTimer(*app, ui); });  // blinking is off
  EXPECT_EQ(e.leftRenders + e.leftRepaints + e.rightRepaints, 0);
  EXPECT_EQ(view().blinkPhase, 0);

  Press(kVkF2);
  // F2 leaves the phase at 0, so the first tick flips it to 1. The loop ends on 1 on purpose: the
  // frame step that follows needs both panes light to show that it darkens only the left one.
  for (int phase : {1, 0, 1}) {
    e = Measure([&] { OnTimer(*app, ui); });
    EXPECT_EQ(view().blinkPhase, phase);
    EXPECT_EQ(Background(Left()), phase ? 0x80 : 0x20);
    EXPECT_EQ(Background(Right()), phase ? 0x80 : 0x20);
    EXPECT_EQ(e.leftRenders, 1);
    EXPECT_EQ(e.leftRepaints, 1);
    EXPECT_EQ(e.rightRepaints, 1);
  }

  // A frame step restarts the left pane at the dark phase; the right pane
  // keeps the light one until the next tick draws both.
  Press(kVkRight);
  EXPECT_EQ(Background(Left()), 0x20);
  EXPECT_EQ(Background(Right()), 0x80);
  // The frame step set the phase back to 0, so this tick turns it to 1 again. The left pane goes
  // light and the right pane, redrawn in the same phase, is back in step with it.
  OnTimer(*app, ui);
  EXPECT_EQ(Background(Left()), 0x80);
  EXPECT_EQ(Background(Right()), 0x80);
}

// F1 switches blinking off and draws the left pane at phase 0 before saving, so the file does not
// depend on the moment the key was pressed.
TEST_F(Editor, F1WhileBlinkingSavesTheDarkLeftPaneAndLeavesTheRightOne) {
  LoadBoth();
  Press(kVkF2);
  OnTimer(*app, ui);
  ASSERT_EQ(Background(Left()), 0x80);
  ASSERT_EQ(Background(Right()), 0x80);

  const std::string out = dir.File("frame.bmp");
  ui.QueueFile(T(out));
  Press(kVkF1);
  EXPECT_EQ(view().blinkOn, 0);
  EXPECT_EQ(view().blinkPhase, 0);
  EXPECT_EQ(Background(Left()), 0x20);
  EXPECT_EQ(Background(Right()), 0x80);
  ASSERT_TRUE(FileExists(out));
  const Bytes saved = ReadBytes(out);
  // One stored row of four 3-byte pixels is 12 bytes, which is enough to make the index read next
  // valid.
  ASSERT_GE(saved.size(), 54u + 12);
  EXPECT_EQ(saved[54 + 9], 0x20);  // bottom-right pixel, blue byte
  // The suggested name is built from the opened container's name and the frame number counted from
  // 1, here frame 0 of a.gra.
  EXPECT_EQ(U8(ui.fileDialogs.back().startName), dir.File("a_01.bmp"));

  OnTimer(*app, ui);  // blinking is off: nothing changes
  EXPECT_EQ(Background(Right()), 0x80);
  // Up draws both panes at the current phase, now 0. It also moves the scheme from 0 to 1, whose
  // dark background has the same blue byte.
  Press(kVkUp);  // the right pane's next render
  EXPECT_EQ(Background(Right()), 0x20);
}

TEST_F(Editor, ReplaceRedrawsTheLeftPaneWhateverTheAnswer) {
  LoadBoth();
  // Only the first file.length bytes belong to the container; the rest of the fixed-size buffer is
  // left out of the comparison.
  const Bytes before(app->state.file.bytes.begin(), app->state.file.bytes.begin() + app->state.file.length);
  // Set directly, so the canvas still shows the dark background. The left pane turning to 0x80
  // after the cancelled box therefore proves it was really rendered again.
  view().blinkOn = 1;
  view().blinkPhase = 1;

  Effect e = Measure([&] { Replace(kIdCancel); });
  EXPECT_EQ(ui.LastBox().caption, TX("画像置換"));
  EXPECT_EQ(e.leftRenders, 1);
  EXPECT_EQ(e.leftRepaints, 1);
  EXPECT_EQ(e.rightRepaints, 0);
  EXPECT_EQ(Background(Left()), 0x80);  // in the phase the blink is in
  EXPECT_EQ(Bytes(app->state.file.bytes.begin(), app->state.file.bytes.begin() + app->state.file.length), before);
  EXPECT_FALSE(ui.MenuEnabled(kEditorCmdSaveAsGra));

  e = Measure([&] { Replace(kIdOk); });
  EXPECT_EQ(e.leftRenders, 1);
  EXPECT_EQ(e.leftRepaints, 1);
  EXPECT_TRUE(ui.MenuEnabled(kEditorCmdSaveAsGra));
  // The left pane now shows the picture: red where it was opaque, the
  // background where it was black.
  const ImagePane& l = Left();
  // Rows are stored from the bottom up, so the top row of a picture 3 high comes after two others.
  // With 12-byte rows that is 54 + 24 = 78, and the red byte is the third of the pixel, at 80.
  const std::size_t topLeft = 54 + 2 * static_cast<std::size_t>(RowStride(l.InfoWidth()));
  EXPECT_EQ(l.canvas[topLeft + 2], 0xFF);
  EXPECT_EQ(Background(l), 0x80);

  // Without a container nothing is asked and nothing drawn.
  auto empty = std::make_unique<EditorApp>();
  // A separate interface starts with empty logs, so the checks below cannot be upset by the boxes
  // and repaints recorded above.
  ScriptedUi quiet;
  OnCreate(*empty, quiet);
  OnCommand(*empty, quiet, kEditorCmdReplace);
  EXPECT_TRUE(quiet.boxes.empty());
  EXPECT_TRUE(quiet.repaints.empty());
}

TEST_F(Editor, CommandTable) {
  struct Row {
    int command;
    const char* dialogFilter;  // pattern of the file dialog it shows, "" for none
    bool save;
    int modalDialog;  // template id it runs, 0 for none
  };
  // The last two rows, 40002 and 40113, are ids that no command uses; they must pass through
  // without showing a dialog.
  const Row rows[] = {
      {kEditorCmdHelp, "", false, 102},
      {kEditorCmdOpenSpr, "*.spr", false, 0},
      {kEditorCmdOpenGra, "*.gra", false, 0},
      {kEditorCmdOpenBmp, "*.bmp", false, 0},
      {kEditorCmdSaveAsGra, "*.gra", true, 0},
      {40002, "", false, 0},
      {40013 + 100, "", false, 0},
  };
  // A container is loaded first so that the bmp and save commands have something to work on and
  // get as far as their dialogs.
  Open("a.gra", ThreeFrames());
  for (const Row& row : rows) {
    const std::size_t dialogsBefore = ui.fileDialogs.size();
    const std::size_t modalBefore = ui.dialogsRun.size();
    OnCommand(*app, ui, row.command);  // every file dialog is cancelled
    if (*row.dialogFilter == 0) {
      EXPECT_EQ(ui.fileDialogs.size(), dialogsBefore) << row.command;
    } else {
      // Asserted rather than expected, because the lines below read the newest dialog, which would
      // belong to an earlier row if this one had shown none.
      ASSERT_EQ(ui.fileDialogs.size(), dialogsBefore + 1) << row.command;
      EXPECT_EQ(ui.fileDialogs.back().save, row.save) << row.command;
      EXPECT_EQ(U8(ui.fileDialogs.back().filters.front().second), row.dialogFilter) << row.command;
    }
    if (row.modalDialog == 0) {
      EXPECT_EQ(ui.dialogsRun.size(), modalBefore) << row.command;
    } else {
      ASSERT_EQ(ui.dialogsRun.size(), modalBefore + 1) << row.command;
      EXPECT_EQ(ui.dialogsRun.back(), row.modalDialog) << row.command;
    }
  }
  // The two rows after the save command show no file dialog, so the newest record is still the one
  // from save.
  EXPECT_EQ(ui.fileDialogs.back().title, TX("左の画像を保存 save as gra"));
}

TEST(EditorHelpDialog, OnlyButtonTwoOrEscClosesIt) {
  struct Controls : DialogControls {
    void SetItemText(int, const tchar*) override { ++writes; }
    void SetCheck(int, bool) override { ++writes; }
    int SetScrollInfo(int, const ScrollRecord& r, bool) override { return r.position; }
    void EndDialog(int r) override { result = r; }
    int writes = 0;
    int result = -1;
  } controls;
  EditorHelpDialogProc proc;
  EXPECT_FALSE(proc.OnInit(controls));
  EXPECT_EQ(controls.writes, 0);  // the address is part of the template
  // 0x10002 has 2 in its low 16 bits and 1 in the high ones. It must not close the dialog, so the
  // whole parameter has to be compared, not just the button id in its low half.
  for (std::uint32_t param : {1u, 1000u, 0x10002u}) {
    EXPECT_FALSE(proc.OnCommand(controls, param)) << param;
    EXPECT_EQ(controls.result, -1) << param;
  }
  EXPECT_TRUE(proc.OnCommand(controls, 2));
  EXPECT_EQ(controls.result, 1);
}

TEST_F(Editor, PointerAndSizeReachTheStatusBar) {
  const std::pair<std::pair<int, int>, const char*> moves[] = {
      {{5, 123}, "(  5,123)"}, {{0, 0}, "(  0,  0)"}, {{255, 1000}, "(255,1000)"}, {{0x10007, 0x20003}, "(  7,  3)"}};
  // Only the low 16 bits of each coordinate are shown: 0x10007 gives 7 and 0x20003 gives 3.
  // Numbers are padded to three places, and a longer one such as 1000 is written in full.
  for (const auto& [xy, text] : moves) {
    OnPanePointerMove(ui, xy.first, xy.second);
    EXPECT_EQ(U8(ui.Status(2)), text);
  }
  OnPointerMoveMain(ui);
  EXPECT_EQ(U8(ui.Status(2)), "");

  OnSize(ui);
  EXPECT_EQ(ui.statusBarSizeNotices, 1);
  // A size change is passed on to the status bar and creates no pane windows.
  EXPECT_TRUE(ui.windows.empty());

  OnPanePainted(ui);
  ASSERT_FALSE(ui.repaints.empty());
  EXPECT_EQ(ui.repaints.back(), kStatusBar);
}

TEST_F(Editor, ShellPaintsEachPaneFromItsOwnCanvasAndDestroyFreesThem) {
  EditorShellHandlers handlers(*app);
  EXPECT_TRUE(handlers.PaneCanvas(0).empty());
  LoadBoth();
  // Comparing addresses rather than contents shows that the shell is given the pane's own pixels
  // and not a copy, and that the two panes are not swapped.
  EXPECT_EQ(handlers.PaneCanvas(0).data(), Left().canvas.data());
  EXPECT_EQ(handlers.PaneCanvas(1).data(), Right().canvas.data());
  // There are two panes, so an index of 2 or -1 lies just outside the range and yields an empty
  // canvas instead of an invalid access.
  EXPECT_TRUE(handlers.PaneCanvas(2).empty());
  EXPECT_TRUE(handlers.PaneCanvas(-1).empty());

  // Keys and commands travel through the handlers.
  handlers.OnKeyDown(ui, kVkRight);
  EXPECT_EQ(view().currentFrame, 1);
  // 100 is the timer id set in the shell layout. Blinking is off here, so the call only has to get
  // through.
  handlers.OnTimer(ui, 100);
  handlers.OnCommand(ui, kEditorCmdHelp);
  EXPECT_EQ(ui.dialogsRun.back(), 102);

  // Destroying releases the pane canvases and windows as well as the four buffers that were
  // allocated at creation, so the state cannot be used for loading afterwards.
  handlers.OnDestroy(ui);
  for (const ImagePane& p : app->state.panes) {
    EXPECT_FALSE(p.HasCanvas());
    EXPECT_EQ(p.childWindow, kNoWindow);
  }
  EXPECT_TRUE(app->state.file.bytes.empty());
  EXPECT_TRUE(app->state.probeBytes.empty());
  EXPECT_TRUE(app->state.encoded.runs.empty());
  EXPECT_TRUE(app->state.bmpBuffer.empty());
}

// Compared character for character, line breaks included, so any change to the wording of the
// question has to be made here too.
const tchar* const kUnsavedQuestion =
    TX("置き換えた画像がまだ保存されていません。\n保存しますか？\n\nreplaced frames are not saved yet.\ndo you save "
       "them?");

// Copies just the used part of the container buffer, which lets states be compared without the
// leftover bytes behind it. The length must not exceed the buffer's size.
Bytes HeldBytes(const EditorState& s) { return Bytes(s.file.bytes.begin(), s.file.bytes.begin() + s.file.length); }

// With a replacement not yet saved, closing the window and opening another
// container ask first; the answer decides whether they go on.
TEST_F(Editor, UnsavedReplacementsAreAskedForBeforeCloseOrOpen) {
  struct Case {
    const char* name;
    int answer;
    std::optional<std::string> saveAs;  // what the Save dialog returns after Yes; nullopt: cancelled
    bool readOnlyTarget;
    bool goesOn;
  };
  const Case cases[] = {
      {"no drops them", kIdNo, std::nullopt, false, true},
      {"cancel keeps everything", kIdCancel, std::nullopt, false, false},
      {"yes saves, then goes on", kIdYes, "saved.gra", false, true},
      {"yes, but the save dialog is cancelled", kIdYes, std::nullopt, false, false},
      {"yes, but the write fails", kIdYes, "locked.gra", true, false},
  };
  // Closing and opening run through the same cases, since both must treat an answer alike: No goes
  // on, Cancel stops, and Yes goes on only if the save succeeds.
  for (const bool closing : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(closing ? "close: " : "open: ") + c.name);
      // Each case gets its own directory, so a saved or write-protected file from one case cannot
      // influence the next.
      TempDir here;
      // The app and interface are replaced for each case, so the strings and the creation step
      // have to be run again before any command. The fixture's helpers refer to these members and
      // so work on the new ones.
      app = std::make_unique<EditorApp>();
      ui = ScriptedUi();
      LoadEditorStrings(*app);
      OnCreate(*app, ui);
      const std::string first = here.File("a.gra"), second = here.File("b.gra");
      WriteBytes(first, ThreeFrames());
      WriteBytes(second, ThreeFrames());
      ui.QueueFile(T(first));
      OnCommand(*app, ui, kEditorCmdOpenGra);
      Import("pic.bmp", Picture());
      Replace(kIdOk);
      const Bytes held = HeldBytes(app->state);
      // Makes sure the replacement changed the bytes. Otherwise the later checks could not tell a
      // kept replacement from a freshly opened container.
      ASSERT_NE(held, ThreeFrames());
      const std::size_t boxesBefore = ui.boxes.size();

      std::string target;
      if (c.saveAs) {
        target = here.File(*c.saveAs);
        if (c.readOnlyTarget) {
          WriteBytes(target, {1, 2, 3});
          // Mode 0444 refuses writing but still allows reading, so the test can check afterwards
          // that the three original bytes are untouched.
          ASSERT_EQ(chmod(target.c_str(), 0444), 0);
        }
      }
      // The Open dialog comes first; the question once the file has passed its checks.
      if (!closing) ui.QueueFile(T(second));
      ui.QueueButton(c.answer);
      // Files are handed out in the order queued: when opening, the Open dialog takes the second
      // container and the Save dialog takes this entry. A cancelled save is queued as an explicit
      // nullopt, so the check for empty queues also proves that the Save dialog was shown.
      if (c.answer == kIdYes) ui.QueueFile(c.saveAs ? std::optional<tstring>(T(target)) : std::nullopt);
      bool wentOn = false;
      if (closing) {
        wentOn = OnCloseRequest(*app, ui);
      } else {
        OnCommand(*app, ui, kEditorCmdOpenGra);
        // The command returns nothing, so whether the open went through is judged by the container
        // path now held in the state.
        wentOn = tstring(app->state.file.containerPath) == T(second);
      }

      ASSERT_GT(ui.boxes.size(), boxesBefore);
      // Taken by index because other boxes may follow the question within the same command, for
      // example the one about the picture's size after an open. LastBox could then return the
      // wrong one.
      const testing::BoxRecord& question = ui.boxes[boxesBefore];
      EXPECT_EQ(question.text, tstring(kUnsavedQuestion));
      EXPECT_EQ(question.caption, tstring(TX("画像置換")));
      EXPECT_EQ(question.flags, 35u);
      EXPECT_EQ(question.owner, kMainWindow);
      EXPECT_EQ(wentOn, c.goesOn);
      EXPECT_TRUE(ui.QueuesEmpty());
      if (c.saveAs) {
        // A successful save writes exactly the bytes held in memory, and a failed one leaves the
        // target as it was.
        EXPECT_EQ(ReadBytes(target), c.readOnlyTarget ? Bytes({1, 2, 3}) : held);
      }
      if (!c.goesOn) {
        // Nothing went: the replacement is still held, still savable, and asked for again.
        EXPECT_EQ(HeldBytes(app->state), held);
        EXPECT_TRUE(ui.MenuEnabled(kEditorCmdSaveAsGra));
        // A second close request must ask again. Only the box count shows this, because a refused
        // close returns false and changes nothing else.
        const std::size_t asked = ui.boxes.size();
        ui.QueueButton(kIdCancel);
        EXPECT_FALSE(OnCloseRequest(*app, ui));
        EXPECT_EQ(ui.boxes.size(), asked + 1);
      } else if (!closing) {
        // The second file has the same contents as the first before its replacement, so equal
        // bytes here mean that the replacement is gone.
        EXPECT_EQ(HeldBytes(app->state), ThreeFrames());
        EXPECT_EQ(tstring(app->state.dialogPath), T(second)) << "the next Open starts at the opened file";
        EXPECT_EQ(ui.Title(), T(second) + TX(" - Vaskmend version 0.04[俺専ver]"));
        EXPECT_FALSE(ui.MenuEnabled(kEditorCmdSaveAsGra));
        EXPECT_TRUE(OnCloseRequest(*app, ui)) << "a freshly opened container has nothing to lose";
      }
    }
  }
}

TEST_F(Editor, NothingUnsavedMeansNoQuestion) {
  EXPECT_TRUE(OnCloseRequest(*app, ui)) << "nothing loaded";
  LoadBoth();
  EXPECT_TRUE(OnCloseRequest(*app, ui)) << "loaded, nothing replaced";
  Open("b.gra", ThreeFrames());
  // The picture from LoadBoth is still on the right and has the same size as the new container, so
  // the box says that replacing is possible.
  EXPECT_EQ(ui.LastBox().caption, tstring(TX("置換可能")));

  // Declining the replacement itself leaves nothing unsaved.
  Replace(kIdCancel);
  EXPECT_TRUE(OnCloseRequest(*app, ui));

  // A refused open does not replace anything, so it does not ask either,
  // and the replacement stays unsaved.
  Replace(kIdOk);
  const std::size_t boxes = ui.boxes.size();
  // The file is checked before the unsaved question is put. Four bytes of 9 fail that check, so
  // the error box is the only new one and no button answer needs to be queued.
  Open("bad.gra", Bytes{9, 9, 9, 9});
  ASSERT_EQ(ui.boxes.size(), boxes + 1);
  EXPECT_EQ(ui.LastBox().caption, tstring(TX("ｺﾞﾙｧ")));
  ui.QueueFile(std::nullopt);
  OnCommand(*app, ui, kEditorCmdOpenGra);  // dialog cancelled
  EXPECT_EQ(ui.boxes.size(), boxes + 1);
  EXPECT_TRUE(app->state.unsavedReplacements);

  // Once saved, closing asks nothing.
  ui.QueueFile(T(dir.File("saved.gra")));
  // Saving clears the unsaved mark, so the close request below succeeds without a queued answer.
  OnCommand(*app, ui, kEditorCmdSaveAsGra);
  ASSERT_TRUE(FileExists(dir.File("saved.gra")));
  EXPECT_TRUE(OnCloseRequest(*app, ui));
  // Still one more than before the refused open: the cancelled dialog, the save and the close have
  // shown no box.
  EXPECT_EQ(ui.boxes.size(), boxes + 1);
  EXPECT_TRUE(ui.QueuesEmpty());
}

// A file chosen in any dialog that the build cannot take (a name its text
// cannot carry, a path its buffer cannot hold) gets an error box, owned by
// the main window, and the command ends with nothing changed.
TEST_F(Editor, EveryDialogRefusesAChosenFileTheBuildCannotTake) {
  struct Row {
    const char* name;
    int command;  // 0: the F1 key
    bool save;
  };
  const Row rows[] = {
      {"open gra", kEditorCmdOpenGra, false},
      {"open spr", kEditorCmdOpenSpr, false},
      {"open bmp", kEditorCmdOpenBmp, false},
      {"save", kEditorCmdSaveAsGra, true},
      {"F1", 0, true},
  };
  // Starts with both panes filled and a replacement pending, so every command in the table has
  // something to act on and a command that went too far would show up as lost or changed data.
  LoadBoth();
  Replace(kIdOk);
  const Bytes held = HeldBytes(app->state);
  const auto right = Right().canvas;
  const tstring title = ui.Title();
  for (const Row& row : rows) {
    for (const bool unrepresentable : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (unrepresentable ? ": name" : ": length"));
      // Queues the unusable choice and returns the exact text its error box must show, which
      // depends on the reason and on whether the dialog opens or saves.
      const tstring refusal = QueueUnusableFile(unrepresentable, row.save);
      if (row.command != 0)
        OnCommand(*app, ui, row.command);
      else
        OnKeyDown(*app, ui, kVkF1);
      // LoadBoth and Replace have already shown boxes, so a count of exactly one relies on the
      // list being emptied at the start of each round. It also shows that the refusal comes before
      // any question about the unsaved replacement.
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.LastBox().text, refusal);
      EXPECT_EQ(ui.LastBox().caption, tstring(TX("ｺﾞﾙｧ")));
      EXPECT_EQ(ui.LastBox().flags, kMbIconError);
      EXPECT_EQ(ui.LastBox().owner, kMainWindow);
      EXPECT_EQ(HeldBytes(app->state), held);
      EXPECT_EQ(Right().canvas, right);
      EXPECT_EQ(ui.Title(), title);
      EXPECT_TRUE(app->state.unsavedReplacements);
    }
  }
  EXPECT_TRUE(ui.QueuesEmpty());
}

}  // namespace
}  // namespace vask
