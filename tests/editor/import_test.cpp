/*
 * Imports BMP files into the right pane beside a real 3 x 2 container and checks both outcomes: a
 * good picture is encoded, drawn and shown in a new window, a refused one leaves the state as it
 * was. The fixture queues a path as the file dialog's answer and calls ImportBitmap; the scripted
 * UI records dialogs, boxes, windows and menu states for the checks. Good8 is the picture that
 * passes, and most refusal cases are that same file with one field or its length changed. Snapshot
 * holds what a refusal must not touch.
 */
#include "editor/import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <array>
#include <map>

#include "core/open.h"
#include "editor/resources.h"
#include "editor/open.h"
#include "core/render.h"
#include "platform/files.h"
#include "tests/editor/bmp_builder.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"

namespace vask {
namespace {

using testing::BmpLayout;
using testing::MakeBmp;

// Black is the transparent colour of the pictures here. Grey packs to 0x8410, the value the run
// records below expect for it.
constexpr std::uint32_t kRed = 0xFF0000, kKey = 0x000000, kGrey = 0x808080;
const tchar* const kCaption = TX("ｺﾞﾙｧ");

// A 3 × 2 gra in the left pane, opened through the real open.
class ImportTest : public ::testing::Test {
 protected:
  // The open goes through a ScriptedUi of its own, so that the fixture's ui starts each test
  // without boxes, dialogs or windows. Both canvas sizes are asserted because the imports are
  // measured against them.
  void SetUp() override {
    s.Create();
    const std::string path = dir.File("left.gra");
    WriteBytes(path, testing::MakeSprContainer(3, 2, {{{0, 0, {0xFFFF}}}, {{{1, 1, {0x001F}}}}}));
    ScriptedUi setup;
    setup.QueueFile(T(path));
    OpenContainer(s, setup, SpriteKind::gra);
    ASSERT_TRUE(s.file.Loaded());
    ASSERT_EQ(s.left.width, 3);
    ASSERT_EQ(s.left.height, 2);
  }

  tstring Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    WriteBytes(dir.File(name), bytes);
    return T(dir.File(name));
  }

  // The path is queued first, since ImportBitmap asks for it through the file dialog.
  void Import(const tstring& path) {
    ui.QueueFile(path);
    ImportBitmap(s, ui);
  }

  // An 8-bit 3 × 2 picture with a 16-entry table: red, grey and the key.
  static BmpLayout Good8() {
    BmpLayout b;
    b.width = 3;
    b.height = 2;
    b.bits = 8;
    // The 13 entries that no pixel uses get a colour of their own, so a wrong index shows up as
    // neither red, grey nor key.
    b.palette.assign(16, 0x010203);
    b.palette[0] = kKey;
    b.palette[1] = kRed;
    b.palette[2] = kGrey;
    // Indices from the top: red, key, grey in the first row and grey, grey, key in the second, so
    // two pixels are transparent once black is the key.
    b.pixels = {1, 0, 2, 2, 2, 0};
    return b;
  }

  TempDir dir;
  EditorState s;
  ScriptedUi ui;
};

// What a refused import must leave as it was.
struct Snapshot {
  BmpPalette palette;
  std::vector<std::uint8_t> rightCanvas;
  WindowId rightWindow;
  int rightWidth, rightHeight, rightImageBytes;
  std::vector<std::uint8_t> runs;
  std::int32_t wordCount;
  std::size_t end;
  std::map<int, bool> menu;
  int liveWindows;
  std::size_t dialogs;
  std::vector<std::uint8_t> containerBytes;

  // The fields are copies, so a snapshot stays as it was while the state moves on. Values are
  // given by position and must keep the order of the declarations. blinkOn and bmpPath are left
  // out because a refusal does change them. Of the runs, the first 64 bytes are kept, which covers
  // the 26 bytes that Good8 encodes to.
  static Snapshot Of(const EditorState& s, const ScriptedUi& ui) {
    return {s.palette,
            s.panes[1].canvas,
            s.panes[1].childWindow,
            s.right.width,
            s.right.height,
            s.right.imageBytes,
            std::vector<std::uint8_t>(s.encoded.runs.begin(), s.encoded.runs.begin() + 64),
            s.encoded.wordCount,
            s.encoded.end,
            ui.menuEnabled,
            ui.LiveWindowCount(),
            ui.dialogsRun.size(),
            std::vector<std::uint8_t>(s.file.bytes.begin(), s.file.bytes.begin() + s.file.length)};
  }
  // Compares member by member, so a field added above is compared without further code as long as
  // Of fills it.
  bool operator==(const Snapshot&) const = default;
};

TEST_F(ImportTest, ImportsEncodesAndShowsTheFrame) {
  // The blink is on and in its other phase, so that the checks below can see the canvas drawn in
  // phase 0 and the blink given back.
  s.view.blinkOn = 1;
  s.view.blinkPhase = 1;
  s.transparent = {true, 0, 0, 0};
  Import(Write("pic.bmp", MakeBmp(Good8())));

  ASSERT_EQ(ui.dialogsRun, std::vector<int>{104});
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.LastBox().caption, tstring(TX("無描画領域あり")));
  ASSERT_EQ(ui.fileDialogs.size(), 1u);
  const auto& dialog = ui.fileDialogs[0];
  EXPECT_FALSE(dialog.save);
  EXPECT_TRUE(dialog.mustExist);
  EXPECT_EQ(dialog.capacity, 1024u);
  EXPECT_TRUE(dialog.title.empty());
  EXPECT_TRUE(dialog.defaultExtension.empty());
  ASSERT_EQ(dialog.filters.size(), 1u);
  EXPECT_EQ(dialog.filters[0].first, tstring(TX("BMPファイル(*.bmp)")));
  EXPECT_EQ(dialog.filters[0].second, tstring(TX("*.bmp")));

  // Rows from the top: red, gap, grey / grey, grey, gap.
  const std::vector<std::uint16_t> expected{0, 0, 1, 0xF800, 2, 0, 1, 0x8410, 0, 1, 2, 0x8410, 0x8410};
  EXPECT_EQ(testing::Words(std::span(s.encoded.runs).first(s.encoded.end)), expected);

  // The right pane: a fresh 3 × 2 canvas drawn in phase 0, its window made and painted.
  const ImagePane& right = s.panes[1];
  ASSERT_TRUE(right.HasCanvas());
  EXPECT_EQ(right.InfoWidth(), 3);
  EXPECT_EQ(right.InfoHeight(), 2);
  // Three pixels of 3 bytes make 9, padded to 12 per row; two rows give 24.
  EXPECT_EQ(right.InfoImageBytes(), 24);
  ASSERT_EQ(right.canvas.size(), 54u + 24u + 8u);
  // Rows are stored from the bottom with blue first, so pixel(2, 1) starts at 54 + 0 * 12 + 6 = 60
  // and pixel(0, 0) at 54 + 12 = 66. The lambda reads through the reference to the pane, so it
  // sees the new canvas after the second import too.
  auto pixel = [&](int x, int y) {
    const std::size_t at = 54 + static_cast<std::size_t>(1 - y) * 12 + 3 * x;
    return static_cast<std::uint32_t>(right.canvas[at] | right.canvas[at + 1] << 8 | right.canvas[at + 2] << 16);
  };
  EXPECT_EQ(pixel(0, 0), 0xFF0000u);
  EXPECT_EQ(pixel(1, 0), 0x202020u);  // transparent: the dark background of phase 0
  // The canvas shows the colour after packing to 16 bits, so the expected value is expanded from
  // 0x8410 and not written as 0x808080.
  EXPECT_EQ(pixel(0, 1), ExpandRgb565(0x8410));
  EXPECT_EQ(pixel(2, 1), 0x202020u);
  const testing::PaneWindowRecord* w = ui.Window(right.childWindow);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->alive);
  EXPECT_EQ(std::string(w->layout.className), "img_data2");
  EXPECT_EQ(w->layout.x, 300);
  EXPECT_EQ(w->layout.width, 3);
  EXPECT_EQ(w->layout.height, 2);
  EXPECT_EQ(ui.repaints, std::vector<WindowId>{right.childWindow});
  EXPECT_TRUE(ui.MenuEnabled(kEditorCmdReplace));
  EXPECT_EQ(s.view.blinkOn, 1);  // given back after a success

  // A second import replaces the window and the canvas.
  const WindowId first = right.childWindow;
  BmpLayout b24;
  b24.width = 3;
  b24.height = 2;
  b24.pixels.assign(6, kGrey);
  // All six pixels are grey and black is still the key, so this picture has no transparent pixel.
  // Its extension is in capitals and is accepted as well.
  Import(Write("second.BMP", MakeBmp(b24)));
  EXPECT_FALSE(ui.Window(first)->alive);
  EXPECT_NE(right.childWindow, first);
  EXPECT_EQ(ui.LiveWindowCount(), 1);
  EXPECT_EQ(ui.LastBox().caption, tstring(TX("無描画領域なし")));
  EXPECT_EQ(pixel(1, 0), ExpandRgb565(0x8410));
}

TEST_F(ImportTest, ColourTableChangesOnlyTheEntriesItHolds) {
  // A marker in all 256 entries shows afterwards which ones the import wrote.
  for (std::size_t i = 0; i < s.palette.size(); ++i) s.palette[i] = 0xABCDEF;
  BmpLayout b = Good8();  // 40-byte info header, pixels at 118: 16 entries
  const std::vector<std::uint8_t> bytes = MakeBmp(b);
  // 14 bytes of file header, 40 of info header and 16 entries of 4 bytes make 118. The number of
  // entries comes from this gap in front of the pixels, so the test makes sure of it first.
  ASSERT_EQ(bytes[10], 118);
  Import(Write("pic.bmp", bytes));
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(s.palette[i], b.palette[i] & 0xFFFFFF) << i;  // reserved byte dropped
  for (std::size_t i = 16; i < 256; ++i) ASSERT_EQ(s.palette[i], 0xABCDEFu) << i;

  // A 24-bit picture without a table leaves it alone.
  BmpLayout b24;
  b24.width = 3;
  b24.height = 2;
  b24.pixels.assign(6, kRed);
  const BmpPalette before = s.palette;
  Import(Write("plain.bmp", MakeBmp(b24)));
  EXPECT_EQ(s.palette, before);

  // A gap of 300 entries: the first 256 are taken, nothing is written past the table.
  // The state behind the table (the BMP path first) must come out as the
  // dialog left it: a table copied past 256 entries would land there, inside
  // the struct, where no memory checker sees it.
  BmpLayout big = Good8();
  // resize keeps the 16 entries of Good8 and fills the rest. Entries 255 and 256, the last one
  // taken and the first one left, get colours of their own.
  big.palette.resize(300, 0x445566);
  big.palette[255] = 0x0A0B0C;
  big.palette[256] = 0x0D0E0F;
  const tstring bigPath = Write("big.bmp", MakeBmp(big));
  std::array<tchar, kDialogPathCapacity> pathAfter{};
  // The whole buffer is copied, not just the text, and the new path is then laid over it with
  // CopyText as the dialog does. The comparison below can so cover the characters behind the
  // terminator as well.
  std::copy(std::begin(s.bmpPath), std::end(s.bmpPath), pathAfter.begin());
  CopyText(pathAfter.data(), pathAfter.size(), bigPath);
  const TransparentChoice transparentBefore = s.transparent;
  const tstring versionBefore(s.versionText);
  const auto bufferBefore = s.bmpBuffer.size();
  Import(bigPath);
  EXPECT_EQ(s.palette[1], kRed);
  EXPECT_EQ(s.palette[255], 0x0A0B0Cu);
  EXPECT_TRUE(std::equal(pathAfter.begin(), pathAfter.end(), std::begin(s.bmpPath)));
  EXPECT_EQ(s.bmpBuffer.size(), bufferBefore);
  EXPECT_EQ(s.transparent.enabled, transparentBefore.enabled);
  EXPECT_EQ(s.transparent.red, transparentBefore.red);
  EXPECT_EQ(s.transparent.green, transparentBefore.green);
  EXPECT_EQ(s.transparent.blue, transparentBefore.blue);
  EXPECT_EQ(tstring(s.versionText), versionBefore);
  EXPECT_EQ(s.mainWindow, kMainWindow);
  EXPECT_EQ(ui.LastBox().caption, tstring(TX("無描画領域あり")));
}

TEST_F(ImportTest, FileOfExactlyTwoMebibytesIsRead) {
  // 2 * 1024 * 1024 bytes is the largest size accepted; the refusal test covers one byte more.
  std::vector<std::uint8_t> bytes = MakeBmp(Good8());
  bytes.resize(2097152, 0x77);  // trailing bytes are never looked at
  Import(Write("big.bmp", bytes));
  ASSERT_TRUE(s.panes[1].HasCanvas());
  EXPECT_EQ(ui.dialogsRun.size(), 1u);
}

// The expected text comes from a function of the path because some of the messages name the file.
// A case with no bytes refers to a path where nothing is written.
struct RefusalCase {
  const char* name;
  std::string file;
  std::vector<std::uint8_t> bytes;  // empty: the file is not created
  tstring (*text)(const tstring& path);
};

// Takes the file by value, so the caller's good picture stays intact and calls can be nested. The
// offsets used are those of the BMP header: 10 for the start of the pixels, 28 for the bit count,
// 30 for the compression. The 16-bit fields need size 2, or the write would run into the field
// behind them.
std::vector<std::uint8_t> With(std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v, int size = 4) {
  if (size == 2)
    testing::PutU16(b, at, static_cast<std::uint16_t>(v));
  else
    testing::PutU32(b, at, v);
  return b;
}

tstring ExtensionText(const tstring&) { return TX("違う拡張子のファイル開くなよカス！"); }
tstring TooLargeText(const tstring& p) { return ImportTooLargeText(p.c_str()); }
tstring NotBitmapText(const tstring& p) {
  return Format(TX("%s は\nビットマップファイルではありません。not a bitmap file"), {p.c_str()});
}
// The number is a template argument so that each instance is a plain function and fits the pointer
// in RefusalCase.
template <int Bits>
tstring BitCountText(const tstring&) {
  return Format(TX("4,8,24bit colorのビットマップ以外は開けません。\n\n（開こうとしたビットマップは %dbit colorです）"),
                {Bits});
}
tstring CompressedText(const tstring&) {
  return TX("このビットマップは圧縮された形式なので開けません。cannot open compressed bmp");
}
// The container's 3 x 2 is fixed by SetUp; W and H are the sizes as stored in the file, so a
// top-down picture shows its negative height.
template <int W, int H>
tstring SizeText(const tstring&) {
  return Format(
      TX("ビットマップファイルの縦横のピクセル数は\n左側のgraファイルのキャンバスサイズと同じにしてください。\n\n"
         "   left gra file = %3dx%3d pixels\nnew open bmp = %3dx%3d pixels\n\nsame pixel size is required "),
      {3, 2, W, H});
}
tstring TruncatedText(const tstring& p) {
  return Format(TX("%s の\nピクセルデータが途中で切れています。\npixel data is truncated"), {p.c_str()});
}

TEST_F(ImportTest, RefusalsInOrderChangeNothing) {
  const std::vector<std::uint8_t> good = MakeBmp(Good8());
  BmpLayout wide = Good8();
  wide.width = 4;
  wide.pixels.assign(8, 1);
  BmpLayout topDown = Good8();
  // Just the stored height changes, the rows stay the same: -2 is compared with the container's 2
  // as it stands and fails the size check.
  topDown.storedHeight = -2;
  std::vector<std::uint8_t> tooLarge = good;
  tooLarge.resize(2097153, 0);
  std::vector<std::uint8_t> cut = good;
  // The last byte is row padding, as three 8-bit pixels fill 3 of a row's 4 bytes. The file is
  // still refused, so rows must be complete with their padding.
  cut.pop_back();
  // Wrong width, 16 bits and compression at once. The bit count is expected to speak, which puts
  // its check before those for compression and size.
  const std::vector<std::uint8_t> manyFaults = With(With(MakeBmp(wide), 28, 16, 2), 30, 1);
  std::vector<std::uint8_t> wideAndCut = MakeBmp(wide);
  // Four 8-bit pixels make a row of 4 bytes, so exactly one of the two rows is gone.
  wideAndCut.resize(wideAndCut.size() - 4);

  const RefusalCase cases[] = {
      {"bmpx", "pic.bmpx", good, ExtensionText},
      {"bm", "pic.bm", good, ExtensionText},
      {"no extension", "picture", good, ExtensionText},
      {"dot in the folder only", "dir.bmp/picture", {}, ExtensionText},
      {"2,097,153 bytes", "large.bmp", tooLarge, TooLargeText},
      {"not BM", "pm.bmp", With(good, 0, 'P', 2), NotBitmapText},
      {"too short for its header", "short.bmp", {'B', 'M', 0, 0, 0, 0}, NotBitmapText},
      {"16 bits", "16.bmp", With(good, 28, 16, 2), BitCountText<16>},
      {"32 bits", "32.bmp", With(good, 28, 32, 2), BitCountText<32>},
      {"1 bit", "1.bmp", With(good, 28, 1, 2), BitCountText<1>},
      {"run-length compressed", "rle.bmp", With(good, 30, 1), CompressedText},
      {"one pixel wider", "wide.bmp", MakeBmp(wide), SizeText<4, 2>},
      {"top-down", "topdown.bmp", MakeBmp(topDown), SizeText<3, -2>},
      {"pixel rows cut short", "cut.bmp", cut, TruncatedText},
      {"pixel offset past the file", "far.bmp", With(good, 10, static_cast<std::uint32_t>(good.size() + 1)),
       TruncatedText},
      {"only the first failing check speaks", "many.bmp", manyFaults, BitCountText<16>},
      {"size before truncation", "widecut.bmp", wideAndCut, SizeText<4, 2>},
  };

  // A picture already in the right pane, which every refusal must keep.
  Import(Write("first.bmp", good));
  ASSERT_TRUE(s.panes[1].HasCanvas());
  // The folder must exist although nothing is put in it: the path's one dot belongs to the folder,
  // and the refusal has to name the extension, not a file that cannot be opened.
  std::filesystem::create_directory(dir.File("dir.bmp"));

  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const tstring path = c.bytes.empty() ? T(dir.File(c.file)) : Write(c.file, c.bytes);
    // Good8's own colours would hide a palette overwritten too early, since the first import
    // already left them here; this marker makes such a write visible to the snapshot.
    std::fill_n(s.palette.begin(), 16, 0x55AA55u);
    // Set again in each round, because the refusal before has left it at 0.
    s.view.blinkOn = 1;
    const Snapshot before = Snapshot::Of(s, ui);
    const std::size_t boxes = ui.boxes.size();
    Import(path);
    ASSERT_EQ(ui.boxes.size(), boxes + 1);
    EXPECT_EQ(ui.LastBox().text, c.text(path));
    EXPECT_EQ(ui.LastBox().caption, tstring(kCaption));
    EXPECT_EQ(ui.LastBox().flags, 16u);
    EXPECT_EQ(ui.LastBox().owner, kMainWindow);
    EXPECT_TRUE(Snapshot::Of(s, ui) == before);
    EXPECT_EQ(s.view.blinkOn, 0);  // stays off after a refusal
    // The dialog's choice is kept even when the file behind it is refused.
    EXPECT_EQ(tstring(s.bmpPath), path);
  }
}

TEST_F(ImportTest, FileHeldByAnotherProgramIsReportedAsAFailedRead) {
  const tstring path = Write("held.bmp", MakeBmp(Good8()));
  FileError error = FileError::none;
  // holder stays in scope during the import, so the file is still held open when ImportBitmap gets
  // to it.
  InputFile holder = InputFile::Open(path.c_str(), &error);
  ASSERT_TRUE(holder.IsOpen());
  const Snapshot before = Snapshot::Of(s, ui);
  Import(path);
  ASSERT_EQ(ui.boxes.size(), 1u);
  // The box names the failed read and the path. It is the only box, and the snapshot shows that no
  // colour dialog was run before it.
  EXPECT_EQ(ui.LastBox().text, Format(TX("%s の\nReadFile()関数の失敗"), {path.c_str()}));
  EXPECT_EQ(ui.LastBox().caption, tstring(kCaption));
  EXPECT_TRUE(Snapshot::Of(s, ui) == before);
}

TEST_F(ImportTest, CancelledDialogOnlyStopsTheBlink) {
  s.view.blinkOn = 1;
  const Snapshot before = Snapshot::Of(s, ui);
  // An empty optional is the scripted answer for a cancelled file dialog.
  ui.QueueFile(std::nullopt);
  ImportBitmap(s, ui);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(Snapshot::Of(s, ui) == before);
  EXPECT_EQ(s.view.blinkOn, 0);
}

}  // namespace
}  // namespace vask
