/*
 * Loads small sprite files into viewer or editor state, exports the canvas as a BMP through a
 * scripted user interface, and checks the bytes, the suggested name and the message after a failed
 * write. The file dialog is answered from a queue, so the answer is queued before SaveCanvasAsBmp
 * runs, and the dialogs and boxes are read back afterwards. Export writes the canvas as last
 * rendered, so a test that picks another frame renders first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/export.h"
#include "core/open.h"
#include "editor/open.h"
#include "viewer/open.h"
#include "core/render.h"
#include "format/bytes.h"
#include "platform/files.h"
#include "platform/files_testing.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"

namespace vask {
namespace {

using testing::Frame;

// A viewer that has tried to open one file. The result of loading is not checked here; a test has
// to ask s.file.Loaded() for it.
struct Loaded {
  ViewerState s;
  ScriptedUi ui;
  Loaded(const std::string& path, SpriteKind kind) {
    s.Create();
    LoadViewerContainer(s, ui, T(path).c_str(), kind);
  }
  // No target plays a cancelled dialog.
  void F1(const std::optional<std::string>& target) {
    ui.QueueFile(target ? std::optional<tstring>(T(*target)) : std::nullopt);
    SaveCanvasAsBmp(s, ui, kMainWindow);
  }
};

TEST(SaveCanvasAsBmp, WritesTheCanvasAsACompleteBmp) {
  TempDir dir;
  // A BMP is 54 bytes of headers, then rows padded to a multiple of 4: width 5 takes 15 bytes,
  // padded to 16, so 5 x 2 gives 54 + 2 * 16 = 86.
  struct Case {
    int w, h;
    std::size_t size;
  } cases[] = {{1, 1, 58}, {5, 2, 86}, {800, 600, 1440054}};
  for (const Case& c : cases) {
    WriteBytes(dir.File("x.spr"), MakeSprContainer(c.w, c.h, {{{0, 0, {0xF800}}}}));
    Loaded v(dir.File("x.spr"), SpriteKind::spr);
    ASSERT_TRUE(v.s.file.Loaded());
    v.F1(dir.File("out.bmp"));
    ASSERT_TRUE(v.ui.boxes.empty());
    const auto bmp = ReadBytes(dir.File("out.bmp"));
    ASSERT_EQ(bmp.size(), c.size);
    EXPECT_EQ(*ReadU32(bmp, 2), c.size) << "bfSize";
    EXPECT_EQ(*ReadI32(bmp, 22), c.h) << "bottom-up";
    // The canvas buffer holds the headers as well as the pixels, so both sides are compared from
    // byte 0.
    EXPECT_TRUE(std::equal(bmp.begin(), bmp.end(), v.s.pane.canvas.begin())) << "the canvas bytes, unchanged";
    // The top-left pixel is the run's red pixel, stored in the last row.
    const std::size_t topLeft = 54 + static_cast<std::size_t>(c.h - 1) * RowStride(c.w);
    // Pixels are stored as blue, green, red, so red is the third byte.
    EXPECT_EQ(bmp[topLeft + 2], 0xFF);
  }
}

TEST(SaveCanvasAsBmp, OffersTheDefaultNameWithTheSaveDialogSettings) {
  TempDir dir;
  std::vector<Frame> frames(124, Frame{{0, 0, {1}}});
  WriteBytes(dir.File("x.spr"), MakeSprContainer(4, 4, frames));
  Loaded v(dir.File("x.spr"), SpriteKind::spr);
  ASSERT_TRUE(v.s.file.Loaded());
  // The number in the name counts from 1 and has at least two digits: frame 0 gives 01, frame 123
  // gives 124.
  struct Case {
    int frame;
    const char* name;
  } cases[] = {{9, "x_10.bmp"}, {123, "x_124.bmp"}, {0, "x_01.bmp"}};
  for (const Case& c : cases) {
    v.s.view.currentFrame = c.frame;
    RenderFrame(v.s, v.ui, 0);
    v.F1(std::nullopt);
    const auto& d = v.ui.fileDialogs.back();
    EXPECT_EQ(d.startName, T(dir.File(c.name)));
    EXPECT_TRUE(d.save);
    EXPECT_TRUE(d.overwritePrompt);
    EXPECT_EQ(d.title, tstring(TX("画像をBMP化して保存 save as bmp")));
    ASSERT_EQ(d.filters.size(), 1u);
    EXPECT_EQ(d.filters[0].first, tstring(TX("BMPファイル(*.bmp)")));
    EXPECT_EQ(d.filters[0].second, tstring(TX("*.bmp")));
    EXPECT_EQ(d.defaultExtension, tstring(TX("bmp")));
    EXPECT_EQ(d.capacity, kDialogPathCapacity);
  }
  EXPECT_FALSE(testing::FileExists(dir.File("x_01.bmp"))) << "a cancelled dialog writes nothing";
  EXPECT_TRUE(v.ui.boxes.empty());
  // A name typed without an extension gets ".bmp".
  v.F1(dir.File("typed"));
  EXPECT_TRUE(testing::FileExists(dir.File("typed.bmp")));
}

// The read-only target and the missing folder are real failures; the other two are injected
// through the hook.
TEST(SaveCanvasAsBmp, AFailedWriteShowsItsTextAndLeavesTheTargetAsItWas) {
  TempDir dir;
  WriteBytes(dir.File("x.gra"), MakeSprContainer(3, 3, {{{0, 0, {0xFFFF}}}}));
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  struct Case {
    const char* name;
    std::string target;
    int injected;  // 0: a real failure
    const tchar* text;
  };
  WriteBytes(dir.File("readonly.bmp"), old);
  chmod(dir.File("readonly.bmp").c_str(), 0444);
  WriteBytes(dir.File("full.bmp"), old);
  WriteBytes(dir.File("other.bmp"), old);
  const Case cases[] = {
      {"read-only target", dir.File("readonly.bmp"), 0,
       TX("ファイルに書き込めませんでした。\n「読み取り専用」属性がついていないか確認してください。")},
      {"disk full", dir.File("full.bmp"), 112, TX("ディスクの空き容量が足りません。")},
      {"folder gone", dir.File("gone/x.bmp"), 0, TX("何らかの原因により、ファイルに書き込めませんでした。")},
      {"other failure", dir.File("other.bmp"), 31, TX("何らかの原因により、ファイルに書き込めませんでした。")},
  };
  for (const Case& c : cases) {
    Loaded v(dir.File("x.gra"), SpriteKind::gra);
    ASSERT_TRUE(v.s.file.Loaded());
    const auto canvas = v.s.pane.canvas;
    // Only the step named write fails, so other steps run for real.
    if (c.injected != 0)
      SetFileFaultHookForTesting([&c](const char* step, const std::string&) {
        return std::string(step) == "write" ? FileError{c.injected} : FileError::none;
      });
    v.F1(c.target);
    // The hook outlives this scope and its lambda refers to c, so it is removed before the
    // asserts, which may leave the test early.
    SetFileFaultHookForTesting(nullptr);
    ASSERT_EQ(v.ui.boxes.size(), 1u) << c.name;
    EXPECT_EQ(v.ui.LastBox().text, tstring(c.text)) << c.name;
    EXPECT_EQ(v.ui.LastBox().caption, tstring(TX("ファイル書き込みエラー")));
    EXPECT_EQ(v.ui.LastBox().flags, kMbIconWarning);
    if (testing::FileExists(c.target))
      EXPECT_EQ(ReadBytes(c.target), old) << c.name;
    else
      EXPECT_FALSE(testing::FileExists(c.target)) << c.name;
    EXPECT_EQ(v.s.pane.canvas, canvas) << "an export never changes the program's state";
  }
  // Nothing but the three old files is left in the folder.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  // x.gra and the three old targets; a leftover temporary file would make it 5.
  EXPECT_EQ(entries, 4);
}

TEST(SaveCanvasAsBmp, EditorKeepsTheBackgroundInThePaddingAndNamesAtExportTime) {
  TempDir dir;
  WriteBytes(dir.File("abc.gra"), MakeSprContainer(5, 1, {{{0, 0, {1}}}, {{0, 0, {2}}}}));
  EditorState s;
  s.Create();
  ScriptedUi ui;
  ASSERT_EQ(LoadEditorContainer(s, ui, T(dir.File("abc.gra")).c_str(), SpriteKind::gra).failure, OpenFailure::none);
  // Changed after loading, so the suggested abc_02 shows that the name is made at export time.
  s.view.currentFrame = 1;
  RenderLeftPane(s, ui, 0);
  ui.QueueFile(T(dir.File("out.bmp")));
  SaveCanvasAsBmp(s, ui, kMainWindow);
  EXPECT_EQ(ui.fileDialogs.back().startName, T(dir.File("abc_02.bmp")));
  const auto bmp = ReadBytes(dir.File("out.bmp"));
  ASSERT_EQ(bmp.size(), 54u + 16u);
  // Five pixels fill bytes 0 to 14 of the 16-byte row, so byte 15 is padding and must hold the
  // background value.
  EXPECT_EQ(bmp[54 + 15], 0x20);
}

#if defined(_WIN32)
// F1 onto a device's name: the general write text, as for every code the
// table does not name, and no file beside it.
TEST(SaveCanvasAsBmp, ADeviceNameGetsTheGeneralWriteText) {
  TempDir dir;
  WriteBytes(dir.File("x.spr"), MakeSprContainer(2, 2, {{{0, 0, {0xF800}}}}));
  Loaded v(dir.File("x.spr"), SpriteKind::spr);
  // These names are reserved on Windows in upper and lower case. The one without an extension also
  // goes through the step that adds .bmp.
  for (const char* name : {"NUL.bmp", "COM1.bmp", "aux.bmp", "CON.bmp", "prn"}) {
    SCOPED_TRACE(name);
    // Boxes pile up across the names, so they are cleared to make the count of 1 stand for this
    // name alone.
    v.ui.boxes.clear();
    v.F1(dir.File(name));
    ASSERT_EQ(v.ui.boxes.size(), 1u);
    EXPECT_EQ(v.ui.LastBox().text, tstring(TX("何らかの原因により、ファイルに書き込めませんでした。")));
    EXPECT_EQ(v.ui.LastBox().caption, tstring(TX("ファイル書き込みエラー")));
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "only x.spr";
}
#endif

// Of the codes tried here only 5 and 112 have a text of their own; the others share the general
// one.
TEST(WriteErrorText, ChoosesTheTextByCode) {
  EXPECT_EQ(tstring(WriteErrorText(FileError{5})),
            tstring(TX("ファイルに書き込めませんでした。\n「読み取り専用」属性がついていないか確認してください。")));
  EXPECT_EQ(tstring(WriteErrorText(FileError{112})), tstring(TX("ディスクの空き容量が足りません。")));
  EXPECT_EQ(tstring(WriteErrorText(FileError{3})), tstring(TX("何らかの原因により、ファイルに書き込めませんでした。")));
  EXPECT_EQ(tstring(WriteErrorText(FileError{32})), tstring(WriteErrorText(FileError{3})));
  // A system error no code names (an errno passed through) gets the general text.
  EXPECT_EQ(tstring(WriteErrorText(FileError{kErrnoErrorBase + 24})), tstring(WriteErrorText(FileError{3})));
}

}  // namespace
}  // namespace vask
