// Files dropped on Vaskmend's window.
#include "editor/drop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file_dialogs.h"
#include "core/open.h"
#include "editor/resources.h"
#include "editor/open.h"
#include "tests/editor/bmp_builder.h"
#include "tests/editor/editor_handler_test.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"

namespace vask {
namespace {

using testing::BmpLayout;
using testing::MakeBmp;

// The fixture's Write hides the base one so that its result can be passed straight to Drop, which
// takes the same text type as OnDropFiles.
class EditorDrop : public EditorHandlerTest {
 protected:
  // Dropped names are the shell's text.
  tstring Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    return T(EditorHandlerTest::Write(name, bytes));
  }

  // The vector holds bare pointers, so the strings behind them must outlive the call; the tests
  // keep them in named locals for that reason.
  void Drop(std::vector<const tchar*> paths) { OnDropFiles(*app, ui, paths); }

  // Three by two matches the canvas of left.GRA below, because an import is refused when its size
  // differs from the container's.
  static std::vector<std::uint8_t> Bmp3x2() {
    BmpLayout b;
    b.width = 3;
    b.height = 2;
    b.bits = 24;
    b.pixels = std::vector<std::uint32_t>(6, 0xFF0000);
    return MakeBmp(b);
  }
};

TEST_F(EditorDrop, ContainersOpenLeftAndBitmapsImportAsTheCommandsDo) {
  const tstring bmp = Write("pic.bmp", Bmp3x2());
  Drop({bmp.c_str()});  // no container yet: the BMP command cannot be chosen
  EXPECT_TRUE(ui.dialogsRun.empty());
  EXPECT_TRUE(ui.boxes.empty());

  const tstring gra = Write("left.GRA", testing::MakeSprContainer(3, 2, {{{0, 0, {0xFFFF}}}}));
  // The second container is 4 wide, so a left width of 3 after the drop shows that the first path
  // was the one opened.
  const tstring spr = Write("other.spr", testing::MakeSprContainer(4, 4, {{{0, 0, {0xFFFF}}}}));
  Drop({gra.c_str(), spr.c_str()});
  EXPECT_TRUE(ui.fileDialogs.empty());
  ASSERT_TRUE(app->state.file.Loaded());
  EXPECT_EQ(app->state.file.kind, SpriteKind::gra);
  EXPECT_EQ(app->state.left.width, 3);
  // rfind with position 0 can match at the start alone, so this is a prefix test and leaves the
  // rest of the title open.
  EXPECT_EQ(ui.Title().rfind(gra + TX(" - Vaskmend "), 0), 0u);
  EXPECT_TRUE(ui.MenuEnabled(kEditorCmdOpenBmp));

  Drop({bmp.c_str()});
  EXPECT_TRUE(ui.fileDialogs.empty());
  EXPECT_EQ(ui.dialogsRun, std::vector<int>{104});  // through the transparent-colour dialog
  EXPECT_TRUE(app->state.panes[1].HasCanvas());
  EXPECT_EQ(tstring(app->state.bmpPath), bmp);
}

TEST_F(EditorDrop, OtherFilesGetTheWrongExtensionBox) {
  const tstring gra = Write("left.gra", testing::MakeSprContainer(3, 2, {{{0, 0, {0xFFFF}}}}));
  Drop({gra.c_str()});
  ASSERT_TRUE(app->state.file.Loaded());
  const tstring eft = Write("fx.eft", {0});
  const tstring txt = Write("notes.txt", {0});
  for (const tstring& path : {eft, txt}) {
    ui.boxes.clear();
    // A good container follows the refused name. One box and no more shows that the drop gives a
    // single answer, however many paths it carries.
    Drop({path.c_str(), gra.c_str()});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.LastBox().text, EditorRefusalText(OpenFailure::extension, path.c_str()));
    EXPECT_EQ(ui.LastBox().caption, tstring(kRefusalCaption));
    EXPECT_EQ(app->state.left.width, 3);
  }
  ui.boxes.clear();
  // A null entry stands for a name that could not be turned into text and brings a box; the empty
  // list after it adds none, so the count stays 1.
  Drop({nullptr});
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.LastBox().text.find(TX("this build cannot use the name")), tstring::npos);
  Drop({});
  EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(EditorDrop, UnsavedReplacementsAreAskedAboutFirst) {
  const tstring a = Write("a.gra", testing::MakeSprContainer(3, 2, {{{0, 0, {0xFFFF}}}}));
  const tstring b = Write("b.gra", testing::MakeSprContainer(5, 5, {{{0, 0, {0xFFFF}}}}));
  Drop({a.c_str()});
  app->state.unsavedReplacements = true;
  ui.QueueButton(kIdCancel);
  Drop({b.c_str()});
  ASSERT_EQ(ui.boxes.size(), 1u);
  // The low four bits of message box flags hold the button set, so the mask leaves icon and
  // default button out of the comparison.
  EXPECT_EQ(ui.LastBox().flags & 0xF, kMbYesNoCancel);
  EXPECT_EQ(app->state.left.width, 3);
}

}  // namespace
}  // namespace vask
