/*
 * Drives the transparent-colour dialog with scripted scroll and command messages and checks its
 * labels, the colour it returns and the choice it remembers. ScriptedUi plays the queued steps
 * against the dialog procedure when ChooseTransparentColour opens the dialog, so a script must be
 * queued before the call. The colour comes back as 0xRRGGBB, or as -1 when the box is unticked.
 * The choice lives in EditorState, which carries it from one call to the next. The last test calls
 * the procedure directly, with RecordingControls in place of a dialog.
 */
#include "editor/transparent_dialog.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_ui.h"

namespace vask {
namespace {

using testing::DialogScript;

// The step also expects OnHScroll to return true, even for a bar id of 0 or a control that is no
// colour bar. The line and page steps leave the thumb at 0.
DialogScript Scroll(int bar, int request, int thumb = 0) {
  return [=](DialogProc& p, DialogControls& c) { EXPECT_TRUE(p.OnHScroll(c, bar, request, thumb)); };
}
// The return value is dropped because it differs by command; ProcedureReportsWhatItHandled checks
// it.
DialogScript Command(std::uint32_t param) {
  return [=](DialogProc& p, DialogControls& c) { p.OnCommand(c, param); };
}

struct DialogCase {
  const char* name;
  std::vector<DialogScript> script;
  std::int32_t result;
  const tchar* red;
  const tchar* green;
  const tchar* blue;
};

TEST(TransparentColourDialog, ArithmeticLabelsAndResult) {
  // In the step case the page size cancels out: page right, two lines right, page left and one
  // line right leave 2 + 1 = 3. Cancel keeps the colour just as OK does, so green 128 returns
  // 0x008000.
  const DialogCase cases[] = {
      {"OK at once", {}, 0x000000, TX("R :   0 (00 h)"), TX("G :   0 (00 h)"), TX("B :   0 (00 h)")},
      {"red dragged to the end",
       {Scroll(kIdRedBar, kScrollThumbTrack, 255)},
       0xFF0000,
       TX("R : 255 (FF h)"),
       TX("G :   0 (00 h)"),
       TX("B :   0 (00 h)")},
      {"thumb past the end is clamped",
       {Scroll(kIdBlueBar, kScrollThumbPosition, 300)},
       0x0000FF,
       TX("R :   0 (00 h)"),
       TX("G :   0 (00 h)"),
       TX("B : 255 (FF h)")},
      {"page right at 250",
       {Scroll(kIdGreenBar, kScrollThumbTrack, 250), Scroll(kIdGreenBar, kScrollPageRight)},
       0x00FF00,
       TX("R :   0 (00 h)"),
       TX("G : 255 (FF h)"),
       TX("B :   0 (00 h)")},
      {"line left at 0 stays",
       {Scroll(kIdRedBar, kScrollLineLeft)},
       0,
       TX("R :   0 (00 h)"),
       TX("G :   0 (00 h)"),
       TX("B :   0 (00 h)")},
      {"line and page steps",
       {Scroll(kIdBlueBar, kScrollPageRight), Scroll(kIdBlueBar, kScrollLineRight),
        Scroll(kIdBlueBar, kScrollLineRight), Scroll(kIdBlueBar, kScrollPageLeft),
        Scroll(kIdBlueBar, kScrollLineRight)},
       0x000003,
       TX("R :   0 (00 h)"),
       TX("G :   0 (00 h)"),
       TX("B :   3 (03 h)")},
      {"Esc after green 128",
       {Scroll(kIdGreenBar, kScrollThumbPosition, 128), Command(kIdCancel),
        Scroll(kIdRedBar, kScrollThumbTrack, 9)},  // never reached: the dialog has ended
       0x008000,
       TX("R :   0 (00 h)"),
       TX("G : 128 (80 h)"),
       TX("B :   0 (00 h)")},
      {"to the start and to the end do nothing",
       {Scroll(kIdRedBar, kScrollThumbTrack, 100), Scroll(kIdRedBar, 6), Scroll(kIdRedBar, 7), Scroll(kIdRedBar, 8)},
       0x640000,
       TX("R : 100 (64 h)"),
       TX("G :   0 (00 h)"),
       TX("B :   0 (00 h)")},
      {"no scroll-bar control, another control",
       {Scroll(0, kScrollThumbTrack, 50), Scroll(kIdTransparentCheck, kScrollThumbTrack, 50)},
       0,
       TX("R :   0 (00 h)"),
       TX("G :   0 (00 h)"),
       TX("B :   0 (00 h)")},
      {"a command with a notification code is not OK",
       {Command(0x00010001u), Scroll(kIdRedBar, kScrollLineRight)},
       0x010000,
       TX("R :   1 (01 h)"),
       TX("G :   0 (00 h)"),
       TX("B :   0 (00 h)")},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each case, since the choice persists in it and would leak into the next
    // row.
    EditorState s;
    ScriptedUi ui;
    ui.QueueDialog(c.script);
    EXPECT_EQ(ChooseTransparentColour(s, ui), c.result);
    ASSERT_EQ(ui.dialogsRun, std::vector<int>{104});
    EXPECT_EQ(ui.dialogTexts[kIdRedLabel], tstring(c.red));
    EXPECT_EQ(ui.dialogTexts[kIdGreenLabel], tstring(c.green));
    EXPECT_EQ(ui.dialogTexts[kIdBlueLabel], tstring(c.blue));
    // No row sends the check command, so this is the ticked default of a new EditorState.
    EXPECT_TRUE(ui.dialogChecks[kIdTransparentCheck]);
  }
}

TEST(TransparentColourDialog, ChoiceIsRememberedAcrossImports) {
  EditorState s;
  ScriptedUi ui;
  // Untick and set a colour: the result is -1, but the colour is kept.
  ui.QueueDialog({Command(kIdTransparentCheck), Scroll(kIdRedBar, kScrollThumbTrack, 18)});
  EXPECT_EQ(ChooseTransparentColour(s, ui), -1);
  // The next import starts unticked with red 18; ticking again brings it back.
  ui.QueueDialog({[](DialogProc& p, DialogControls& c) {
    // The check command toggles: the message that unticked the box in the first dialog ticks it
    // here.
    p.OnCommand(c, kIdTransparentCheck);
    p.OnCommand(c, kIdOk);
  }});
  EXPECT_EQ(ChooseTransparentColour(s, ui), 0x120000);
  EXPECT_FALSE(ui.dialogChecks[kIdTransparentCheck]);  // as the second dialog opened
  EXPECT_EQ(ui.dialogTexts[kIdRedLabel], tstring(TX("R :  18 (12 h)")));
  // The tick reaches the state, although the recorded check above still holds its opening value.
  EXPECT_TRUE(s.transparent.enabled);
}

// Keeps the scroll records and end codes and ignores texts and checks. EndDialog merely notes its
// code, so commands can still be sent after it.
class RecordingControls : public DialogControls {
 public:
  void SetItemText(int, const tchar*) override {}
  void SetCheck(int, bool) override {}
  int SetScrollInfo(int id, const ScrollRecord& r, bool redraw) override {
    records.push_back({id, r, redraw});
    return AcceptedScrollPosition(r);
  }
  void EndDialog(int result) override { ended.push_back(result); }
  struct Call {
    int id;
    ScrollRecord record;
    bool redraw;
  };
  std::vector<Call> records;
  std::vector<int> ended;
};

TEST(TransparentColourDialog, ProcedureReportsWhatItHandled) {
  // Three different values, so that a bar given another's position would show. The procedure works
  // on this very object, which is why enabled can be read from it below.
  TransparentChoice choice{true, 1, 2, 3};
  TransparentColourDialog proc(choice);
  RecordingControls c;
  EXPECT_FALSE(proc.OnInit(c));  // focus not set
  ASSERT_EQ(c.records.size(), 3u);
  const int bars[] = {kIdRedBar, kIdGreenBar, kIdBlueBar};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c.records[i].id, bars[i]);
    EXPECT_EQ(c.records[i].record.minimum, 0);
    EXPECT_EQ(c.records[i].record.maximum, 255);
    EXPECT_EQ(c.records[i].record.page, 0);
    EXPECT_EQ(c.records[i].record.position, i + 1);
    EXPECT_FALSE(c.records[i].record.disableNoScroll);
    EXPECT_TRUE(c.records[i].redraw);
  }
  // The check command acts and still returns false, like the unknown 1234; OK and Cancel return
  // true.
  EXPECT_FALSE(proc.OnCommand(c, kIdTransparentCheck));
  EXPECT_FALSE(choice.enabled);
  EXPECT_FALSE(proc.OnCommand(c, 1234));
  EXPECT_TRUE(c.ended.empty());
  EXPECT_TRUE(proc.OnCommand(c, kIdOk));
  EXPECT_TRUE(proc.OnCommand(c, kIdCancel));
  EXPECT_EQ(c.ended, (std::vector<int>{1, 1}));
  // Still -1 with the colour 1, 2, 3 set, because the box was unticked above.
  EXPECT_EQ(TransparentColourValue(choice), -1);
}

}  // namespace
}  // namespace vask
