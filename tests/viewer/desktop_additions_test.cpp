// The viewer's desktop additions: --open, drop, wheel, zoom and playback,
// driven through the handlers the shells call.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/file_dialogs.h"
#include "core/open.h"
#include "viewer/open.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"
#include "tests/viewer/viewer_handler_test.h"
#include "viewer/command_line.h"
#include "viewer/main_window.h"

namespace vask {
namespace {

// The tests stand in for the shell: they set fields of app, call Start, pass the posted command to
// OnCommand themselves, and then read what the scripted ui recorded. No real message loop, timer
// or clock runs, so a tick or a queued command happens when a test calls its handler.
class Additions : public ViewerHandlerTest {
 protected:
  // Hides the base fixture's Start so that the command it returns is kept in posted for the test
  // to deliver; 0 means that nothing was posted.
  void Start() { posted = ViewerHandlerTest::Start(); }

  // Goes through the menu command for .gra files, so the name should carry that extension. A
  // failed ASSERT here ends this helper but not the calling test, which goes on without a canvas.
  void Open(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    Choose(kViewerCmdOpenGra, name, bytes);
    ASSERT_TRUE(app->state.pane.HasCanvas());
  }

  // Ctrl is a held key in the scripted ui, not a part of the key event. It is released again
  // afterwards, so a plain OnKeyDown later in the same test is read without Ctrl.
  void CtrlKey(int key) {
    ui.heldKeys.insert(kVkControl);
    OnKeyDown(*app, ui, key);
    ui.heldKeys.erase(kVkControl);
  }

  int posted = 0;
};

TEST(ViewerOpenOption, OnlyALeadingOpenOptionIsRead) {
  struct Case {
    std::vector<const char*> args;
    bool given, hasPath;
    const char* path;
  };
  // The third row leaves "/d/a.spr" and drops "extra": unlike the plain command line, --open takes
  // one argument and joins nothing. In the last row the leading "--" has already ended the
  // options, so the --open behind it is not read as one.
  const Case cases[] = {
      {{"vaskview", "--open", "/d/a b.gra"}, true, true, "/d/a b.gra"},
      {{"vaskview", "--open", "/d/a.spr", "extra"}, true, true, "/d/a.spr"},
      {{"vaskview", "--open"}, true, false, ""},
      {{"vaskview", "/d/a.gra"}, false, false, ""},
      {{"vaskview", "/d/x.gra", "--open"}, false, false, ""},
      {{"vaskview"}, false, false, ""},
      // "--" ends the options: the next argument is the path, whatever it is.
      {{"vaskview", "--open", "--", "-x.gra"}, true, true, "-x.gra"},
      {{"vaskview", "--open", "--", "--"}, true, true, "--"},
      {{"vaskview", "--open", "--"}, true, false, ""},
      {{"vaskview", "--open", "-x.gra", "--"}, true, true, "-x.gra"},
      {{"vaskview", "--", "--open", "/d/a.gra"}, false, false, ""},
  };
  for (const Case& c : cases) {
    // These vectors have no null pointer at the end as main's argv has, so the parser must stop at
    // the count it is given.
    const OpenOption o = ParseOpenOption(static_cast<int>(c.args.size()), c.args.data());
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(o.given, c.given);
    EXPECT_EQ(o.hasPath, c.hasPath);
    // True even where no option or no path was given: carried turns false only for a path that the
    // build's text cannot hold.
    EXPECT_TRUE(o.carried);
    EXPECT_EQ(U8(o.path), c.path);
  }
  const char* help[] = {"vaskview", "--help"};
  EXPECT_TRUE(WantsHelp(2, help));
  EXPECT_EQ(ViewerHelpText().find("--open PATH") != std::string::npos, true);
  // The option must be the whole argument; a path that merely ends in the same letters does not
  // ask for help.
  const char* path[] = {"vaskview", "/d/--help"};
  EXPECT_FALSE(WantsHelp(2, path));
}

TEST_F(Additions, OpenOptionOpensAtStartWithoutTheDialog) {
  const std::string path = Write("Knight.SPR", ThreeFrames());
  // Both fields must be set before Start, which decides from them whether to post kCmdOpenGiven.
  // The file itself is opened only when that command is delivered.
  app->openGiven = true;
  app->openPath = T(path);
  Start();
  ASSERT_EQ(posted, kCmdOpenGiven);
  OnCommand(*app, ui, posted);
  EXPECT_TRUE(ui.fileDialogs.empty());
  EXPECT_TRUE(ui.boxes.empty());
  ASSERT_TRUE(app->state.pane.HasCanvas());
  EXPECT_EQ(app->state.file.kind, SpriteKind::spr);
  // rfind with position 0 tests for a prefix, so the version behind the program's name is left out
  // of the comparison.
  EXPECT_EQ(U8(ui.Title()).rfind(path + " - Vaskview ", 0), 0u);
  EXPECT_EQ(ui.Status(0), TX("画像枚数  1/ 3"));
  // The next Open of that kind starts where the file was.
  EXPECT_EQ(U8(app->state.dialogPath[0].data()), path);
}

TEST_F(Additions, OpenOptionRefusesAsTheDialogPathDoes) {
  // Twelve bytes that do not begin with a container's signature. This is the one file of the table
  // that exists on disk.
  Write("bad.gra", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  struct Case {
    const char* name;
    bool carried;
    std::string expected;  // the box's text, "%s" for the path
  };
  const std::string missing = dir.File("missing.gra");
  // pic.bmp and noext are never written, yet the extension refusal is expected and not cannotOpen:
  // the extension is judged before the file is looked for.
  const Case cases[] = {
      {"pic.bmp", true, U8(ViewerRefusalText(OpenFailure::extension, TX("")))},
      {"noext", true, U8(ViewerRefusalText(OpenFailure::extension, TX("")))},
      {"missing.gra", true, U8(ViewerRefusalText(OpenFailure::cannotOpen, T(missing).c_str()))},
      {"bad.gra", true, U8(ViewerRefusalText(OpenFailure::badSignature, T(dir.File("bad.gra")).c_str()))},
      {"x.gra", false,
       U8(TX("選んだファイルの名前には、このプログラムでは使えない文字が含まれています。\n"
             "this build cannot use the name of the chosen file"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh app and a fresh ui, or the boxes of earlier cases would break the
    // count of one below. The directory outlives SetUp, so bad.gra is still there when its turn
    // comes.
    SetUp();
    ui = ScriptedUi();
    app->openGiven = true;
    app->openPathCarried = c.carried;
    // A name that could not be carried leaves no path behind, so the refusal has to come from the
    // flag and not from an empty path.
    app->openPath = c.carried ? T(dir.File(c.name)) : tstring();
    Start();
    OnCommand(*app, ui, posted);
    EXPECT_TRUE(ui.fileDialogs.empty());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(U8(ui.LastBox().text), c.expected);
    EXPECT_EQ(ui.LastBox().flags, kMbIconError);
    EXPECT_FALSE(app->state.pane.HasCanvas());
  }
  // A path longer than the dialog's buffer gets the too-long box.
  SetUp();
  ui = ScriptedUi();
  app->openGiven = true;
  // The path is kPathCapacity + 5 units long. It ends in .gra so that the extension cannot be the
  // reason for the refusal.
  app->openPath = T("/" + std::string(kPathCapacity, 'a') + ".gra");
  Start();
  OnCommand(*app, ui, posted);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.LastBox().text, PathTooLongToOpenText(app->openPath.c_str()));
}

TEST_F(Additions, WithoutTheOptionNothingIsPosted) {
  Start();
  EXPECT_EQ(posted, 0);
  OnCommand(*app, ui, kCmdOpenGiven);  // stray: nothing to open
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(ui.fileDialogs.empty());
}

TEST_F(Additions, DropOpensTheFirstFileAndRefusesOtherKinds) {
  Start();
  const std::string a = Write("a.gra", ThreeFrames(5, 2));
  const std::string b = Write("b.spr", ThreeFrames(7, 3));
  const tstring ta = T(a), tb = T(b);
  // The .spr comes first although its name sorts last, and the widths differ: 7 shows that the
  // order of the drop decides, not the name or the kind.
  const tchar* both[] = {tb.c_str(), ta.c_str()};
  OnDropFiles(*app, ui, both);
  EXPECT_TRUE(ui.fileDialogs.empty());
  EXPECT_EQ(app->state.pane.InfoWidth(), 7);
  EXPECT_EQ(app->state.file.kind, SpriteKind::spr);

  const tstring other = T(Write("c.txt", {1}));
  // A file that could be opened follows the refused one, to show that the drop does not fall back
  // to the next in the list.
  const tchar* refused[] = {other.c_str(), ta.c_str()};
  OnDropFiles(*app, ui, refused);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.LastBox().text, ViewerRefusalText(OpenFailure::extension, TX("")));
  EXPECT_EQ(app->state.pane.InfoWidth(), 7);  // the shown container stays

  OnDropFiles(*app, ui, {});
  EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(Additions, WheelScrollsThreeLinesANotchThroughTheScrollHandlers) {
  Start();
  Open("big.gra", ThreeFrames(800, 600));
  OnWheel(*app, ui, -kWheelNotch, 0);
  // A negative delta scrolls down: one notch is three lines of 10 pixels, 30 in all.
  EXPECT_EQ(app->vScrollPos, 30);
  EXPECT_EQ(Image().layout.y, kImageMargin - 30);
  EXPECT_TRUE(ui.statusBarVisible);
  OnWheel(*app, ui, -kWheelNotch, kWheelShift);
  EXPECT_EQ(app->hScrollPos, 30);
  EXPECT_EQ(app->vScrollPos, 30);
  OnWheel(*app, ui, kWheelNotch, kWheelShift);
  EXPECT_EQ(app->hScrollPos, 0);

  // A fine wheel's parts add up to a notch; turning back drops the part kept.
  OnWheel(*app, ui, -40, 0);
  OnWheel(*app, ui, -40, 0);
  // Two parts of 40 make 80, short of the 120 of a notch, so nothing moves yet; the third
  // completes it.
  EXPECT_EQ(app->vScrollPos, 30);
  OnWheel(*app, ui, -40, 0);
  EXPECT_EQ(app->vScrollPos, 60);
  OnWheel(*app, ui, -80, 0);
  OnWheel(*app, ui, 80, 0);
  EXPECT_EQ(app->vScrollPos, 60);

  // Clamped as the bars clamp: 600 - 360 + 1.
  OnWheel(*app, ui, -100 * kWheelNotch, 0);
  // 100 notches ask for 3000 pixels and the range ends at 241. The surplus is not remembered: two
  // notches back give 241 - 60 = 181.
  EXPECT_EQ(app->vScrollPos, 241);
  OnWheel(*app, ui, 2 * kWheelNotch, 0);
  EXPECT_EQ(app->vScrollPos, 181);
}

// Part notches: what a turn one way keeps is dropped when the wheel turns
// back, so the way back needs a whole notch of its own; the plain and the
// Ctrl wheel keep their parts apart. Each step's expectation differs from
// what a wheel that summed every turn, or shared one sum, would give.
TEST_F(Additions, APartNotchTurnedBackCountsAfreshAndCtrlKeepsItsOwn) {
  Start();
  Open("big.gra", ThreeFrames(800, 600));
  // Starts away from both ends, so that a wrong step in either direction shows and is not hidden
  // by clamping.
  OnVScroll(*app, ui, kScrollThumbPosition, 120);
  struct Step {
    const char* what;
    int delta;
    unsigned keys;
    int vScroll;
    int zoom;
  };
  // The steps build on each other, so their order matters. For the third, the turn back dropped
  // the -80 and kept 80; 40 more make 120, one notch up, 120 - 30 = 90. A plain sum would stand at
  // 40 and not move. The last step goes from 240 to 210: the plain part of 80 survived the zoom,
  // and a notch stays 30 screen pixels at 2x.
  const Step steps[] = {
      {"two thirds down", -80, 0, 120, 1},
      {"two thirds back up", 80, 0, 120, 1},
      {"a third more up: a notch up, not what is left of the sum", 40, 0, 90, 1},
      {"two thirds up", 80, 0, 90, 1},
      {"two thirds back down", -80, 0, 90, 1},
      {"a third more down: a notch down", -40, 0, 120, 1},
      {"two thirds of a zoom step", 80, kWheelControl, 120, 1},
      {"two thirds up without Ctrl: no notch of either", 80, 0, 120, 1},
      {"a third more with Ctrl: one zoom step", 40, kWheelControl, 240, 2},
      {"a third more without Ctrl: a notch up at 2x", 40, 0, 210, 2},
  };
  for (const Step& step : steps) {
    OnWheel(*app, ui, step.delta, step.keys);
    EXPECT_EQ(app->vScrollPos, step.vScroll) << step.what;
    EXPECT_EQ(app->zoom, step.zoom) << step.what;
  }
}

TEST_F(Additions, ZoomEnlargesTheWindowAndRangesNotTheCanvas) {
  Start();
  Open("k.gra", ThreeFrames(64, 80));
  // A copy, not a reference, so that the comparison after zooming would notice a canvas redrawn at
  // another size.
  const std::vector<std::uint8_t> canvasAt1 = app->state.pane.canvas;
  // The plus of the main keys and the one of the number pad do the same, one step each: 1 to 3.
  CtrlKey(kVkOemPlus);
  CtrlKey(kVkAdd);
  EXPECT_EQ(app->zoom, 3);
  EXPECT_EQ(ui.paneZoom[app->state.pane.childWindow], 3);
  EXPECT_EQ(Image().layout.width, 192);
  EXPECT_EQ(Image().layout.height, 240);
  EXPECT_EQ(ui.scrollBars[ScrollBarKind::horizontal].maximum, 192);
  EXPECT_EQ(ui.scrollBars[ScrollBarKind::vertical].maximum, 240);
  EXPECT_EQ(app->state.pane.canvas, canvasAt1);

  // The pointer reads in canvas pixels.
  OnImagePointerMove(*app, ui, 191, 8);
  // 191 / 3 = 63 and 8 / 3 = 2, both rounded down; 191 is the last column of the enlarged picture
  // and 63 the last of the canvas.
  EXPECT_EQ(ui.Status(2), TX("( 63,  2)"));

  // Without Ctrl the keys do nothing; the factor stays within 1 … 8.
  OnKeyDown(*app, ui, kVkOemPlus);
  EXPECT_EQ(app->zoom, 3);
  for (int i = 0; i < 10; ++i) CtrlKey(kVkOemPlus);
  EXPECT_EQ(app->zoom, 8);
  CtrlKey(kVkOemMinus);
  EXPECT_EQ(app->zoom, 7);
  CtrlKey(kVk0);
  EXPECT_EQ(app->zoom, 1);
  EXPECT_EQ(Image().layout.width, 64);
  for (int i = 0; i < 3; ++i) CtrlKey(kVkSubtract);
  EXPECT_EQ(app->zoom, 1);

  // Ctrl+wheel: a notch a step; a container opened later comes up zoomed.
  OnWheel(*app, ui, 2 * kWheelNotch, kWheelControl);
  EXPECT_EQ(app->zoom, 3);
  // With Ctrl held the wheel only zooms and does not scroll as well.
  EXPECT_EQ(app->vScrollPos, 0);
  Open("k2.gra", ThreeFrames(10, 10));
  // The factor belongs to the viewer and not to the file: 10 canvas pixels come up as 30.
  EXPECT_EQ(Image().layout.width, 30);
  EXPECT_EQ(ui.paneZoom[app->state.pane.childWindow], 3);
  EXPECT_EQ(app->imageWidth, 30);
  OnWheel(*app, ui, -kWheelNotch, kWheelControl);
  EXPECT_EQ(app->zoom, 2);
}

TEST_F(Additions, ZoomKeepsTheScrolledPlaceAndF1TheCanvasBytes) {
  Start();
  Open("hero.gra", ThreeFrames(800, 600));
  OnVScroll(*app, ui, kScrollThumbPosition, 100);
  CtrlKey(kVkOemPlus);
  EXPECT_EQ(app->vScrollPos, 200);
  EXPECT_EQ(Image().layout.y, kImageMargin - 200);
  // The page is the visible part in screen pixels, so it stays 360 while the range grows with the
  // factor.
  EXPECT_EQ(ui.scrollBars[ScrollBarKind::vertical].page, 360);
  CtrlKey(kVk0);
  EXPECT_EQ(app->vScrollPos, 100);
  CtrlKey(kVkOemPlus);

  const std::string out = dir.File("out.bmp");
  ui.QueueFile(T(out));
  OnKeyDown(*app, ui, kVkF1);
  const std::vector<std::uint8_t> file = ReadBytes(out);
  // The size of a picture at 1x, though the view stands at 2x: 54 header bytes and 600 rows, each
  // with its padding. The canvas holds the header too, so the whole file can be compared with it.
  ASSERT_EQ(file.size(), 54u + static_cast<std::size_t>(RowStride(800)) * 600u);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), app->state.pane.canvas.begin()));
}

// Zooming a picture scrolled both ways keeps the canvas pixel at the top
// left there on both bars (rounded down to whole canvas pixels), and the
// window follows; what the ranges cannot reach is clamped as the bars clamp.
TEST_F(Additions, ZoomKeepsTheTopLeftCanvasPixelOnBothBars) {
  Start();
  Open("wide.gra", ThreeFrames(800, 600));  // pages 480 x 360
  struct Step {
    const char* what;
    std::function<void()> act;
    int zoom, hScroll, vScroll;
  };
  // Returns an action to be run later. h and v are captured by value because they are gone once
  // this outer lambda has returned.
  const auto thumbs = [&](int h, int v) {
    return [&, h, v] {
      OnHScroll(*app, ui, kScrollThumbPosition, h);
      OnVScroll(*app, ui, kScrollThumbPosition, v);
    };
  };
  // Positions scale with the factor and round down: 301 at 2x gives 301 * 3 / 2 = 451 at 3x, and
  // 451 / 3 = 150 at 1x. The far corner at 8x is 6400 - 480 + 1 = 5921; back at 1x that would be
  // 740, clamped to 800 - 480 + 1 = 321.
  const Step steps[] = {
      {"scrolled at 1x", thumbs(151, 101), 1, 151, 101},
      {"Ctrl+Plus", [&] { CtrlKey(kVkOemPlus); }, 2, 302, 202},
      {"Ctrl+wheel up", [&] { OnWheel(*app, ui, kWheelNotch, kWheelControl); }, 3, 453, 303},
      {"Ctrl+Minus", [&] { CtrlKey(kVkOemMinus); }, 2, 302, 202},
      {"Ctrl+0", [&] { CtrlKey(kVk0); }, 1, 151, 101},
      {"half a canvas pixel in at 2x",
       [&] {
         // Zoom first, then scroll: set at 1x, the 301 would be scaled along to 602.
         CtrlKey(kVkOemPlus);
         thumbs(301, 201)();
       },
       2, 301, 201},
      {"to 3x: still canvas pixel 150, 100", [&] { CtrlKey(kVkOemPlus); }, 3, 451, 301},
      {"back to 1x", [&] { CtrlKey(kVk0); }, 1, 150, 100},
      {"the far corner at 1x", thumbs(5000, 5000), 1, 321, 241},
      {"to 2x", [&] { CtrlKey(kVkOemPlus); }, 2, 642, 482},
      {"the far corner at 8x",
       [&] {
         SetZoom(*app, ui, 8);
         thumbs(9999, 9999)();
       },
       8, 5921, 4441},
      {"to 1x, clamped", [&] { CtrlKey(kVk0); }, 1, 321, 241},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(app->zoom, step.zoom) << step.what;
    EXPECT_EQ(app->hScrollPos, step.hScroll) << step.what;
    EXPECT_EQ(app->vScrollPos, step.vScroll) << step.what;
    // The position is kept in the app, on the bar and in the place of the image window; the three
    // must agree after every step.
    EXPECT_EQ(ui.scrollBars[ScrollBarKind::horizontal].position, step.hScroll) << step.what;
    EXPECT_EQ(ui.scrollBars[ScrollBarKind::vertical].position, step.vScroll) << step.what;
    EXPECT_EQ(Image().layout.x, kImageMargin - step.hScroll) << step.what;
    EXPECT_EQ(Image().layout.y, kImageMargin - step.vScroll) << step.what;
  }
}

TEST_F(Additions, PlaybackStepsAsTheRightKeyAndWraps) {
  Start();
  OnKeyDown(*app, ui, kVkSpace);  // nothing to play
  EXPECT_FALSE(app->playing);
  EXPECT_TRUE(ui.timers.empty());

  Open("walk.gra", ThreeFrames());
  OnKeyDown(*app, ui, kVkSpace);
  EXPECT_TRUE(app->playing);
  // 100 ms is the starting speed of 10 frames a second.
  EXPECT_EQ(ui.timers[kPlaybackTimerId], 100);

  // Set by hand so that the reset to 0 by the tick can be seen; a frame reached by playback starts
  // its blinking afresh.
  app->state.view.blinkPhase = 1;
  const std::size_t repaints = ui.repaints.size();
  OnPlaybackTick(*app, ui);
  EXPECT_EQ(app->state.view.currentFrame, 1);
  EXPECT_EQ(app->state.view.blinkPhase, 0);
  EXPECT_EQ(ui.Status(0), TX("画像枚数  2/ 3"));
  EXPECT_EQ(ui.repaints.size(), repaints + 1);
  OnPlaybackTick(*app, ui);
  OnPlaybackTick(*app, ui);
  // Two more ticks go from frame 1 to 2 and from there, the last of three, back to 0.
  EXPECT_EQ(app->state.view.currentFrame, 0);
  EXPECT_EQ(ui.Status(0), TX("画像枚数  1/ 3"));

  // The blink timer goes on beside it.
  OnKeyDown(*app, ui, kVkF2);
  OnTimer(*app, ui);
  EXPECT_EQ(app->state.view.blinkPhase, 1);
  EXPECT_TRUE(app->playing);

  OnKeyDown(*app, ui, kVkSpace);
  EXPECT_FALSE(app->playing);
  EXPECT_EQ(ui.timers.count(kPlaybackTimerId), 0u);
  OnPlaybackTick(*app, ui);  // a tick already queued does nothing
  EXPECT_EQ(app->state.view.currentFrame, 0);
}

TEST_F(Additions, PlaybackSpeedAndWhatStopsIt) {
  Start();
  Open("walk.gra", ThreeFrames());
  OnKeyDown(*app, ui, kVkOemCloseBracket);  // before playing: only the speed
  EXPECT_TRUE(ui.timers.empty());
  OnKeyDown(*app, ui, kVkSpace);
  // The earlier key press raised 10 to 11 frames a second, and the whole-number division gives 90
  // ms.
  EXPECT_EQ(ui.timers[kPlaybackTimerId], 1000 / 11);
  for (int i = 0; i < 40; ++i) OnKeyDown(*app, ui, kVkOemCloseBracket);
  EXPECT_EQ(app->playbackFps, 30);
  // Changing the speed during playback sets the running timer anew: 1000 / 30 = 33 ms at the upper
  // limit, 1000 ms at the lower one.
  EXPECT_EQ(ui.timers[kPlaybackTimerId], 33);
  for (int i = 0; i < 40; ++i) OnKeyDown(*app, ui, kVkOemOpenBracket);
  EXPECT_EQ(app->playbackFps, 1);
  EXPECT_EQ(ui.timers[kPlaybackTimerId], 1000);

  struct Stopper {
    const char* name;
    std::function<void()> act;
  };
  const tstring other = T(Write("o.gra", ThreeFrames()));
  const Stopper stoppers[] = {
      {"left", [&] { OnKeyDown(*app, ui, kVkLeft); }},
      {"right", [&] { OnKeyDown(*app, ui, kVkRight); }},
      {"open",
       [&] {
         ui.QueueFile(other);
         OnCommand(*app, ui, kViewerCmdOpenGra);
       }},
      {"drop",
       [&] {
         const tchar* one[] = {other.c_str()};
         OnDropFiles(*app, ui, one);
       }},
  };
  for (const Stopper& s : stoppers) {
    SCOPED_TRACE(s.name);
    // Space toggles. Playback still runs from the speed checks when the first stopper comes, so an
    // unconditional press would stop it there; after each stopper it has to be started again.
    if (!app->playing) OnKeyDown(*app, ui, kVkSpace);
    ASSERT_TRUE(app->playing);
    s.act();
    EXPECT_FALSE(app->playing);
    EXPECT_TRUE(ui.timers.empty());
  }
}

}  // namespace
}  // namespace vask
