#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <memory>

#include "core/frame_read.h"
#include "core/open.h"
#include "editor/resources.h"
#include "editor/open.h"
#include "viewer/open.h"
#include "core/render.h"
#include "platform/files.h"
#include "platform/files_testing.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"

namespace vask {
namespace {

using testing::Frame;

const tchar* kCaption = TX("ｺﾞﾙｧ");

std::vector<std::uint8_t> Gra(int w, int h, int frames) {
  std::vector<Frame> f;
  for (int i = 0; i < frames; ++i) f.push_back({{0, 0, {static_cast<std::uint16_t>(0x1000 + i)}}});
  return MakeSprContainer(w, h, f);
}

#if defined(_WIN32)

// Holds a file open without sharing until destroyed, as another program
// would: Windows refuses a second open per handle, so this process serves.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
    handle_ = ::CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~LockHolder() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

#else

// Holds an exclusive lock on a file from another process until destroyed.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int ready[2], quit[2];
    if (pipe(ready) != 0 || pipe(quit) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(path.c_str(), O_RDONLY);
      flock(fd, LOCK_EX);
      char c = 1;
      if (write(ready[1], &c, 1) != 1) _exit(1);
      if (read(quit[0], &c, 1) < 0) _exit(1);
      _exit(0);
    }
    char c;
    if (read(ready[0], &c, 1) != 1) pid_ = -1;
    quit_ = quit[1];
    close(ready[0]);
    close(ready[1]);
    close(quit[0]);
  }
  ~LockHolder() {
    if (pid_ > 0) {
      char c = 0;
      if (write(quit_, &c, 1) != 1) kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(quit_);
  }

 private:
  pid_t pid_ = -1;
  int quit_ = -1;
};

#endif

class FaultHook {
 public:
  FaultHook(const std::string& step, int code) {
    SetFileFaultHookForTesting(
        [step, code](const char* s, const std::string&) { return step == s ? FileError{code} : FileError::none; });
  }
  ~FaultHook() { SetFileFaultHookForTesting(nullptr); }
};

struct Viewer {
  ViewerState s;
  ScriptedUi ui;
  int imageWindows = 0;
  Viewer() {
    s.Create();
    CopyText(s.versionText, kVersionCapacity, TX("version 0.14"));
  }
  void Open(SpriteKind kind, const std::string& path) {
    ui.QueueFile(T(path));
    OpenContainer(s, ui, kind, [this] {
      ++imageWindows;
      PaneWindowLayout layout;
      layout.width = s.geometry.width;
      layout.height = s.geometry.height;
      s.pane.childWindow = ui.CreatePaneWindow(layout);
    });
  }
};

struct Editor {
  EditorState s;
  ScriptedUi ui;
  Editor() {
    s.Create();
    CopyText(s.versionText, kVersionCapacity, TX("version 0.04[俺専ver]"));
  }
  void Open(SpriteKind kind, const std::string& path) {
    ui.QueueFile(T(path));
    OpenContainer(s, ui, kind);
  }
  // A BMP of this size in the right pane, as an import leaves it.
  void PutRightCanvas(int w, int h) {
    s.right = MakeCanvasGeometry(w, h);
    MakeCanvas(s.panes[1], s.right, kEditorSpareBytes);
  }
};

struct RefusalCase {
  const char* name;
  std::string file;  // name of the file chosen
  SpriteKind kind;
  std::vector<std::uint8_t> bytes;
  const tchar* viewerFormat;  // null: no box at all
  const tchar* editorFormat;
  int number = 0;  // the %d of the frame-count texts
};

const tchar* kInUse =
    TX("%s "
       "\n\nこのファイルは、現在他のプログラムが使用中、かもしれません。\n(ガルドニア実行中は、."
       "eftファイルは見れないようです。)\n\n                              "
       "又は\n\nファイルサイズが許容範囲より大きいようです。");

std::vector<RefusalCase> RefusalCases() {
  auto badSig = Gra(8, 8, 1);
  badSig[0] = 9;
  auto badSize = Gra(8, 8, 1);
  testing::PutU16(badSize, 11, 801);
  auto badOffsets = Gra(8, 8, 2);
  testing::PutU32(badOffsets, 23, 1);  // frame 1 ends before frame 0
  auto beyond = Gra(8, 8, 2);
  beyond.resize(beyond.size() - 2);
  std::vector<std::uint8_t> tooLarge(kMaxFileSize + 1, 0);
  const auto small = Gra(8, 8, 1);
  std::copy(small.begin(), small.end(), tooLarge.begin());
  // One eft frame whose first layer claims 0x80000000 words: the walk passes
  // 2^32 bytes, which a 32-bit sum would wrap back to 16 bytes, so the seven
  // empty layers behind it would then end exactly at the file's end.
  std::vector<std::uint8_t> hugeLayer;
  testing::PutU32(hugeLayer, 0, 1);
  testing::PutU32(hugeLayer, 4, 8);
  testing::PutU32(hugeLayer, 8, 8);
  testing::PutU32(hugeLayer, 12, 0x80000000u);
  for (int layer = 1; layer < 8; ++layer) testing::PutU32(hugeLayer, hugeLayer.size(), 0);
  return {
      {"wrong extension", "a.spr", SpriteKind::gra, Gra(8, 8, 1), TX("違う拡張子のファイルは開けません。"),
       TX("違う拡張子のファイル開くなよカス！")},
      {"no extension", "noext", SpriteKind::gra, Gra(8, 8, 1), TX("違う拡張子のファイルは開けません。"),
       TX("違う拡張子のファイル開くなよカス！")},
      {"longer extension", "a.gra2", SpriteKind::gra, Gra(8, 8, 1), TX("違う拡張子のファイルは開けません。"),
       TX("違う拡張子のファイル開くなよカス！")},
      {"too large", "big.gra", SpriteKind::gra, tooLarge, kInUse,
       TX("%s の\nファイルサイズがでかすぎるんだよボケが！")},
      {"bad signature", "sig.gra", SpriteKind::gra, badSig,
       TX("%s は\n違う種類のファイルか、又は、未対応バージョンです。\ncannot open this file"),
       TX("%s は\n違う種類のファイルか、又は、未対応バージョンです。")},
      {"125 frames", "many.gra", SpriteKind::gra, Gra(8, 8, 125), TX("%s の\n画像枚数が%d枚以上か、0枚になってます。"),
       TX("%s の\n画像枚数が%d枚以上か、0枚になってます。"), 125},
      {"no frames", "none.gra", SpriteKind::gra, Gra(8, 8, 0), TX("%s の\n画像枚数が%d枚以上か、0枚になってます。"),
       TX("%s の\n画像枚数が%d枚以上か、0枚になってます。"), 125},
      {"canvas 801 wide", "wide.gra", SpriteKind::gra, badSize, TX("%s の\nキャンバスサイズが変です。"),
       TX("%s の\nキャンバスサイズが変です。")},
      {"decreasing frame table", "odd.gra", SpriteKind::gra, badOffsets, TX("%s \nファイルがなんか変。"),
       TX("%s \nファイルがなんか変。")},
      {"frames beyond the file", "cut.gra", SpriteKind::gra, beyond, TX("%s \nファイルがなんか変。"),
       TX("%s \nファイルがなんか変。")},
      {"shorter than its header",
       "tiny.spr",
       SpriteKind::spr,
       {0, 0, 1, 1, 0, 1},
       TX("%s \nファイルがなんか変。"),
       TX("%s \nファイルがなんか変。")},
      {"eft layer of 0x80000000 words", "huge.eft", SpriteKind::eft, hugeLayer, TX("%s \nファイルがなんか変。"),
       nullptr},
  };
}

tstring Expected(const tchar* format, const tstring& path, int number) {
  return Format(format, {path.c_str(), number});
}

TEST(OpenContainer, ViewerRefusesEachCheckWithItsTextAndKeepsWhatIsShown) {
  TempDir dir;
  WriteBytes(dir.File("good.gra"), Gra(16, 8, 3));
  for (const RefusalCase& c : RefusalCases()) {
    Viewer v;
    v.Open(SpriteKind::gra, dir.File("good.gra"));
    ASSERT_TRUE(v.ui.boxes.empty());
    v.s.view.currentFrame = 2;
    RenderFrame(v.s, v.ui, 0);
    const auto canvasBefore = v.s.pane.canvas;
    const auto statusBefore = v.ui.status;
    const tstring titleBefore = v.ui.Title();
    const WindowId windowBefore = v.s.pane.childWindow;

    WriteBytes(dir.File(c.file), c.bytes);
    v.Open(c.kind, dir.File(c.file));
    ASSERT_EQ(v.ui.boxes.size(), 1u) << c.name;
    const int number = c.number ? c.number : 0;
    EXPECT_EQ(v.ui.LastBox().text, Expected(c.viewerFormat, T(dir.File(c.file)), number)) << c.name;
    EXPECT_EQ(v.ui.LastBox().caption, tstring(kCaption));
    EXPECT_EQ(v.ui.LastBox().flags, kMbIconError);
    EXPECT_EQ(v.ui.LastBox().owner, kMainWindow);
    EXPECT_EQ(v.s.file.width, 16) << c.name;
    EXPECT_EQ(v.s.view.currentFrame, 2) << c.name;
    EXPECT_EQ(v.s.pane.canvas, canvasBefore) << c.name;
    EXPECT_EQ(v.ui.status, statusBefore) << c.name;
    EXPECT_EQ(v.ui.Title(), titleBefore) << c.name;
    EXPECT_EQ(v.s.pane.childWindow, windowBefore) << c.name;
    EXPECT_EQ(tstring(v.s.file.containerPath), T(dir.File("good.gra")));
    // The dialog's buffer keeps the refused path, so the next Open starts there.
    EXPECT_EQ(tstring(v.s.dialogPath[static_cast<int>(c.kind)].data()), T(dir.File(c.file)));
  }
}

TEST(OpenContainer, EditorRefusesEachCheckWithItsTextAndKeepsWhatIsShown) {
  TempDir dir;
  WriteBytes(dir.File("good.gra"), Gra(16, 8, 3));
  for (RefusalCase c : RefusalCases()) {
    if (c.kind == SpriteKind::eft) continue;  // the editor has no eft command
    if (c.number == 125) c.number = 50;
    if (std::string(c.name) == "125 frames") c.bytes = Gra(8, 8, 50);
    Editor e;
    e.Open(SpriteKind::gra, dir.File("good.gra"));
    e.ui.QueueFile(std::nullopt);
    OpenContainer(e.s, e.ui, SpriteKind::gra);  // a cancel turns blinking off; turn it on again
    e.s.view.blinkOn = 1;
    e.ui.menuEnabled[kEditorCmdSaveAsGra] = true;  // as after a replacement
    const auto canvasBefore = e.s.panes[0].canvas;
    const auto menuBefore = e.ui.menuEnabled;
    const tstring titleBefore = e.ui.Title();

    WriteBytes(dir.File(c.file), c.bytes);
    e.Open(c.kind, dir.File(c.file));
    ASSERT_EQ(e.ui.boxes.size(), 1u) << c.name;
    EXPECT_EQ(e.ui.LastBox().text, Expected(c.editorFormat, T(dir.File(c.file)), c.number)) << c.name;
    EXPECT_EQ(e.ui.LastBox().caption, tstring(kCaption));
    EXPECT_EQ(e.ui.LastBox().flags, kMbIconError);
    EXPECT_EQ(e.s.file.width, 16) << c.name;
    EXPECT_EQ(e.s.panes[0].canvas, canvasBefore) << c.name;
    EXPECT_EQ(e.ui.menuEnabled, menuBefore) << c.name;
    EXPECT_EQ(e.ui.Title(), titleBefore) << c.name;
    EXPECT_EQ(e.s.view.blinkOn, 0) << "a refusal leaves blinking off: " << c.name;
    EXPECT_TRUE(CheckFrameRecords(e.s.file.bytes.data(), e.s.file.frameRecords, e.s.file.frameCount));
  }
}

TEST(OpenContainer, AFileHeldByAnotherProgramIsRefusedAsInUse) {
  TempDir dir;
  WriteBytes(dir.File("shown.gra"), Gra(16, 8, 1));
  WriteBytes(dir.File("held.gra"), Gra(8, 8, 1));
  Viewer v;
  v.Open(SpriteKind::gra, dir.File("shown.gra"));
  Editor e;
  e.Open(SpriteKind::gra, dir.File("shown.gra"));
  {
    LockHolder lock(dir.File("held.gra"));
    v.Open(SpriteKind::gra, dir.File("held.gra"));
    ASSERT_EQ(v.ui.boxes.size(), 1u);
    EXPECT_EQ(v.ui.LastBox().text, Expected(kInUse, T(dir.File("held.gra")), 0));
    EXPECT_EQ(v.s.file.width, 16);
    e.Open(SpriteKind::gra, dir.File("held.gra"));
    ASSERT_EQ(e.ui.boxes.size(), 1u);
    EXPECT_EQ(e.ui.LastBox().text, Format(TX("%s の\nReadFile()関数の失敗"), {T(dir.File("held.gra")).c_str()}));
  }
  v.Open(SpriteKind::gra, dir.File("held.gra"));
  EXPECT_EQ(v.ui.boxes.size(), 1u) << "opens once the other program lets go";
  EXPECT_EQ(v.s.file.width, 8);
}

#if defined(_WIN32)
// A device's name (NUL, CON, COM1...) is no file: Windows would open the
// device. Both programs refuse it as a file that cannot be opened.
TEST(OpenContainer, ADeviceNameIsRefusedAsAFileThatCannotBeOpened) {
  TempDir dir;
  WriteBytes(dir.File("shown.gra"), Gra(16, 8, 1));
  Viewer v;
  v.Open(SpriteKind::gra, dir.File("shown.gra"));
  Editor e;
  e.Open(SpriteKind::gra, dir.File("shown.gra"));
  for (const char* name : {"AUX.gra", "CON.gra", "nul.gra", "COM1.gra"}) {
    SCOPED_TRACE(name);
    const tstring path = T(dir.File(name));
    v.ui.boxes.clear();
    v.Open(SpriteKind::gra, dir.File(name));
    ASSERT_EQ(v.ui.boxes.size(), 1u);
    EXPECT_EQ(v.ui.LastBox().text, Expected(kInUse, path, 0));
    EXPECT_EQ(v.s.file.width, 16);
    e.ui.boxes.clear();
    e.Open(SpriteKind::gra, dir.File(name));
    ASSERT_EQ(e.ui.boxes.size(), 1u);
    EXPECT_EQ(e.ui.LastBox().text, Format(TX("%s の\nReadFile()関数の失敗"), {path.c_str()}));
  }
}
#endif

TEST(OpenContainer, AFailedReadShowsTheReadTextAndChangesNothing) {
  TempDir dir;
  WriteBytes(dir.File("shown.gra"), Gra(16, 8, 1));
  WriteBytes(dir.File("bad.gra"), Gra(8, 8, 1));
  Viewer v;
  v.Open(SpriteKind::gra, dir.File("shown.gra"));
  const auto bytesBefore = std::vector<std::uint8_t>(v.s.file.bytes.begin(), v.s.file.bytes.begin() + v.s.file.length);
  FaultHook fault("read", 5);
  v.Open(SpriteKind::gra, dir.File("bad.gra"));
  ASSERT_EQ(v.ui.boxes.size(), 1u);
  EXPECT_EQ(v.ui.LastBox().text, Format(TX("%s の\nReadFile()関数の失敗"), {T(dir.File("bad.gra")).c_str()}));
  EXPECT_TRUE(std::equal(bytesBefore.begin(), bytesBefore.end(), v.s.file.bytes.begin()))
      << "the container on screen is never read into";
}

TEST(OpenContainer, ViewerOpensByKindWithCaseFoldedExtension) {
  TempDir dir;
  WriteBytes(dir.File("A.SPR"), Gra(5, 3, 4));
  Viewer v;
  v.s.view.colouringIndex = 7;
  v.s.view.blinkOn = 1;
  v.Open(SpriteKind::spr, dir.File("A.SPR"));
  ASSERT_TRUE(v.ui.boxes.empty());
  EXPECT_EQ(v.s.file.kind, SpriteKind::spr);
  EXPECT_EQ(v.s.file.frameCount, 4);
  EXPECT_EQ(v.imageWindows, 1);
  EXPECT_EQ(v.ui.Title(), T(dir.File("A.SPR")) + TX(" - Vaskview version 0.14"));
  EXPECT_EQ(v.ui.Status(0), tstring(TX("画像枚数  1/ 4")));
  EXPECT_EQ(v.s.view.colouringIndex, 7) << "the scheme survives an open";
  EXPECT_EQ(v.s.view.blinkOn, 1);
  EXPECT_EQ(tstring(v.s.defaultBmpName), T(dir.File("A_01.bmp")));
  EXPECT_EQ(v.ui.fileDialogs.back().title, tstring(TX("SPRファイルを開く")));
  EXPECT_EQ(v.ui.fileDialogs.back().filters.at(0).first, tstring(TX("SPRファイル(*.spr)")));
  EXPECT_EQ(v.ui.fileDialogs.back().filters.at(0).second, tstring(TX("*.spr")));
  EXPECT_TRUE(v.ui.fileDialogs.back().mustExist);
  EXPECT_EQ(v.ui.fileDialogs.back().capacity, kPathCapacity);

  // A second container of another size: new canvas, new window, frame 0.
  WriteBytes(dir.File("b.eft"), testing::MakeEftContainer(20, 10, {{}, {}}));
  v.s.view.currentFrame = 3;
  const WindowId first = v.s.pane.childWindow;
  v.Open(SpriteKind::eft, dir.File("b.eft"));
  EXPECT_EQ(v.s.view.currentFrame, 0);
  EXPECT_EQ(v.s.pane.InfoWidth(), 20);
  EXPECT_FALSE(v.ui.Window(first)->alive);
  EXPECT_EQ(v.imageWindows, 2);
  EXPECT_EQ(v.ui.fileDialogs.back().title, tstring(TX("EFTファイルを開く")));

  // Cancelling changes nothing and shows nothing.
  v.ui.QueueFile(std::nullopt);
  OpenContainer(v.s, v.ui, SpriteKind::gra, [] {});
  EXPECT_TRUE(v.ui.boxes.empty());
  EXPECT_EQ(v.s.file.kind, SpriteKind::eft);
}

TEST(OpenContainer, AcceptsExactlyTheLargestFileSize) {
  TempDir dir;
  auto bytes = Gra(8, 8, 1);
  bytes.resize(kMaxFileSize, 0);  // bytes behind the last frame are allowed
  WriteBytes(dir.File("full.gra"), bytes);
  Viewer v;
  v.Open(SpriteKind::gra, dir.File("full.gra"));
  EXPECT_TRUE(v.ui.boxes.empty());
  EXPECT_EQ(v.s.file.length, kMaxFileSize);
  Editor e;
  e.Open(SpriteKind::gra, dir.File("full.gra"));
  EXPECT_TRUE(e.ui.boxes.empty());
}

// The command line loads into states without the desktop's fixed blocks:
// the buffers take the file's size, the drawn canvas is the same, and the
// size limit still holds.
TEST(LoadContainer, AStateWithoutItsFixedBlocksGetsBuffersOfTheFileSize) {
  TempDir dir;
  const auto small = Gra(40, 30, 3);
  WriteBytes(dir.File("small.gra"), small);
  auto large = Gra(8, 8, 1);
  large.resize(kMaxFileSize + 1, 0);
  WriteBytes(dir.File("large.gra"), large);
  const tstring smallPath = T(dir.File("small.gra"));
  const tstring largePath = T(dir.File("large.gra"));
  ScriptedUi ui;

  auto sized = std::make_unique<ViewerState>();
  auto created = std::make_unique<ViewerState>();
  created->Create();
  ASSERT_EQ(LoadViewerContainer(*sized, ui, smallPath.c_str(), SpriteKind::gra).failure, OpenFailure::none);
  ASSERT_EQ(LoadViewerContainer(*created, ui, smallPath.c_str(), SpriteKind::gra).failure, OpenFailure::none);
  EXPECT_EQ(sized->file.bytes.size(), small.size());
  EXPECT_EQ(created->file.bytes.size(), kContainerBufferSize);
  EXPECT_EQ(sized->pane.canvas, created->pane.canvas);
  auto refused = std::make_unique<ViewerState>();
  EXPECT_EQ(LoadViewerContainer(*refused, ui, largePath.c_str(), SpriteKind::gra).failure, OpenFailure::tooLarge);

  auto editor = std::make_unique<EditorState>();
  ASSERT_EQ(LoadEditorContainer(*editor, ui, smallPath.c_str(), SpriteKind::gra).failure, OpenFailure::none);
  EXPECT_EQ(editor->file.bytes.size(), small.size());
  EXPECT_TRUE(CheckFrameRecords(editor->file.bytes.data(), editor->file.frameRecords, 3));
  EXPECT_EQ(std::vector<std::uint8_t>(editor->panes[0].canvas.begin() + 54, editor->panes[0].canvas.end() - 8),
            std::vector<std::uint8_t>(created->pane.canvas.begin() + 54, created->pane.canvas.end() - 256));
  auto editorRefused = std::make_unique<EditorState>();
  EXPECT_EQ(LoadEditorContainer(*editorRefused, ui, largePath.c_str(), SpriteKind::gra).failure, OpenFailure::tooLarge);
}

TEST(OpenContainer, EditorComparesTheNewCanvasWithTheRightPane) {
  TempDir dir;
  WriteBytes(dir.File("a64.gra"), Gra(64, 64, 2));
  WriteBytes(dir.File("b32.gra"), Gra(32, 32, 2));
  Editor e;
  e.ui.menuEnabled[kEditorCmdSaveAsGra] = true;
  e.s.view.blinkOn = 1;
  e.Open(SpriteKind::gra, dir.File("b32.gra"));
  EXPECT_TRUE(e.ui.boxes.empty()) << "no BMP on the right: no box";
  EXPECT_EQ(e.ui.menuEnabled.count(kEditorCmdReplace), 0u) << "replace keeps its state";
  EXPECT_TRUE(e.ui.MenuEnabled(kEditorCmdOpenBmp));
  EXPECT_FALSE(e.ui.MenuEnabled(kEditorCmdSaveAsGra));
  EXPECT_EQ(e.s.view.blinkOn, 1) << "blinking comes back after a successful open";
  EXPECT_EQ(e.ui.Title(), T(dir.File("b32.gra")) + TX(" - Vaskmend version 0.04[俺専ver]"));
  EXPECT_EQ(e.s.file.fileNamePosition, static_cast<int>(dir.path().size() + 1));
  const auto* left = e.ui.Window(e.s.panes[0].childWindow);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->layout.x, 10);
  EXPECT_EQ(left->layout.width, 32);
  EXPECT_EQ(std::string(left->layout.className), "img_data");
  EXPECT_TRUE(e.ui.fileDialogs.back().title.empty());
  EXPECT_EQ(e.ui.fileDialogs.back().capacity, kDialogPathCapacity);

  e.PutRightCanvas(64, 64);
  e.Open(SpriteKind::gra, dir.File("a64.gra"));
  ASSERT_EQ(e.ui.boxes.size(), 1u);
  EXPECT_EQ(e.ui.LastBox().caption, tstring(TX("置換可能")));
  EXPECT_EQ(e.ui.LastBox().flags, kMbIconInformation);
  EXPECT_EQ(
      e.ui.LastBox().text,
      tstring(TX(
          "左右のキャンバスサイズが一致した為\n「置換」メニューが使えるようになります。\nreplacing will be enabled")));
  EXPECT_TRUE(e.ui.MenuEnabled(kEditorCmdReplace));

  e.Open(SpriteKind::gra, dir.File("b32.gra"));
  ASSERT_EQ(e.ui.boxes.size(), 2u);
  EXPECT_EQ(e.ui.LastBox().caption, tstring(TX("置換不可")));
  EXPECT_EQ(e.ui.LastBox().flags, kMbIconWarning);
  EXPECT_EQ(e.ui.LastBox().text, tstring(TX("左右のキャンバスサイズが一致しなくなった為に\n「置換」メニューは使えなくな"
                                            "ります。\nreplacing will be disabled (disagreement of pixel size)")));
  EXPECT_FALSE(e.ui.MenuEnabled(kEditorCmdReplace));
  EXPECT_FALSE(e.ui.MenuEnabled(kEditorCmdSaveAsGra));

  // The blank item opens spr into the left pane; 49 frames open, 300 wide shows 256.
  WriteBytes(dir.File("w.spr"), Gra(300, 200, 49));
  e.Open(SpriteKind::spr, dir.File("w.spr"));
  EXPECT_EQ(e.s.file.kind, SpriteKind::spr);
  EXPECT_EQ(e.ui.Window(e.s.panes[0].childWindow)->layout.width, 256);
  EXPECT_EQ(e.ui.Window(e.s.panes[0].childWindow)->layout.height, 200);
}

TEST(OpenContainer, EditorCancelTurnsBlinkingOffAndARefusalKeepsTheDefaultNames) {
  TempDir dir;
  WriteBytes(dir.File("a.gra"), Gra(8, 8, 1));
  Editor e;
  e.Open(SpriteKind::gra, dir.File("a.gra"));
  e.s.view.blinkOn = 1;
  e.ui.QueueFile(std::nullopt);
  OpenContainer(e.s, e.ui, SpriteKind::gra);
  EXPECT_EQ(e.s.view.blinkOn, 0);
  EXPECT_TRUE(e.ui.boxes.empty());

  WriteBytes(dir.File("bad.gra"), {1, 2, 3});
  e.Open(SpriteKind::gra, dir.File("bad.gra"));
  EXPECT_EQ(tstring(e.s.file.containerPath), T(dir.File("a.gra")));
  EXPECT_EQ(tstring(e.s.dialogPath), T(dir.File("bad.gra")));
}

// A path of exactly `total` units in two folders below `dir` (created), the
// container written there when `bytes` is given.
std::string PathOfLength(const TempDir& dir, std::size_t total, const std::vector<std::uint8_t>* bytes = nullptr) {
  const std::string folder = dir.File(std::string(120, 'd'));
  std::filesystem::create_directories(folder);
  std::string path = folder + "/";
  path += std::string(total - path.size() - 4, 'n') + ".gra";
  if (bytes != nullptr) WriteBytes(path, *bytes);
  return path;
}

// Both programs keep paths of at most 259 units; a longer one gets the same
// box in both, whether the dialog's buffer could not take it (the viewer's
// holds 260) or the program's fields cannot (the editor's dialog holds 1,024).
TEST(OpenContainer, BothProgramsRefuseAPathTooLongWithOneBox) {
  TempDir dir;
  const auto good = Gra(8, 8, 1);
  for (const std::size_t length : {260u, 261u, 300u}) {
    SCOPED_TRACE(length);
    const std::string path = PathOfLength(dir, length, &good);
    const tstring expected = Format(TX("%s の\nパスが長すぎて開けません。\npath is too long"), {T(path).c_str()});
    Viewer v;
    v.Open(SpriteKind::gra, path);
    ASSERT_EQ(v.ui.boxes.size(), 1u);
    EXPECT_EQ(v.ui.LastBox().text, expected);
    EXPECT_EQ(v.ui.LastBox().caption, tstring(kCaption));
    EXPECT_EQ(v.ui.LastBox().flags, kMbIconError);
    EXPECT_EQ(v.ui.LastBox().owner, kMainWindow);
    EXPECT_FALSE(v.s.file.Loaded());
    Editor e;
    e.Open(SpriteKind::gra, path);
    ASSERT_EQ(e.ui.boxes.size(), 1u);
    EXPECT_EQ(e.ui.LastBox().text, expected);
    EXPECT_EQ(e.ui.LastBox().caption, tstring(kCaption));
    EXPECT_FALSE(e.s.file.Loaded());
  }
  // 259 units still open in both.
  const std::string fits = PathOfLength(dir, 259, &good);
  Viewer v;
  v.Open(SpriteKind::gra, fits);
  EXPECT_TRUE(v.ui.boxes.empty());
  EXPECT_EQ(tstring(v.s.file.containerPath), T(fits));
  Editor e;
  e.Open(SpriteKind::gra, fits);
  EXPECT_TRUE(e.ui.boxes.empty());
  EXPECT_EQ(tstring(e.s.file.containerPath), T(fits));
}

void ExpectSameProbe(const ProbeResult& got, const ProbeResult& want, const std::string& what) {
  EXPECT_EQ(got.failure, want.failure) << what;
  EXPECT_EQ(got.errorCode, want.errorCode) << what;
  if (want.failure != OpenFailure::none) return;
  EXPECT_EQ(got.length, want.length) << what;
  EXPECT_EQ(got.header.frameCount, want.header.frameCount) << what;
  EXPECT_EQ(got.header.width, want.header.width) << what;
  EXPECT_EQ(got.header.height, want.header.height) << what;
  EXPECT_EQ(got.index, want.index) << what;
}

// The checks on a file's first bytes and its length judge every cut of a
// file as the checks on all of it do, for both programs' frame limits.
TEST(ProbeContainerHead, JudgesEveryCutOfAFileAsTheWholeFileProbe) {
  auto decreasing = Gra(8, 8, 3);
  testing::PutU32(decreasing, 23, 1);
  auto trailing = Gra(8, 8, 2);
  trailing.insert(trailing.end(), 40, 0xAB);
  struct Whole {
    const char* name;
    SpriteKind kind;
    std::vector<std::uint8_t> bytes;
  };
  const Whole files[] = {
      {"three frames", SpriteKind::gra, MakeSprContainer(8, 8, {{{0, 0, {1, 2}}}, {}, {{1, 1, {3}}}})},
      {"124 frames", SpriteKind::spr, Gra(16, 8, 124)},
      {"50 frames", SpriteKind::gra, Gra(8, 8, 50)},
      {"decreasing table", SpriteKind::gra, decreasing},
      {"trailing bytes", SpriteKind::gra, trailing},
      {"eft", SpriteKind::eft, testing::MakeEftContainer(4, 4, {{{{0, 0, {1, 2, 3}}}, {{{1, 1, {4}}}}}, {}})},
  };
  for (const Whole& f : files) {
    for (const int limit : {kViewerFrameLimit, kEditorFrameLimit}) {
      for (std::size_t cut = 0; cut <= f.bytes.size(); ++cut) {
        const std::span<const std::uint8_t> file(f.bytes.data(), cut);
        const auto head = static_cast<std::size_t>(ContainerHeadBytes(f.kind, cut, limit));
        ASSERT_LE(head, cut);
        ExpectSameProbe(ProbeContainerHead(f.kind, file.first(head), cut, limit),
                        ProbeContainerBytes(f.kind, file, limit),
                        std::string(f.name) + " cut at " + std::to_string(cut) + " limit " + std::to_string(limit));
      }
    }
  }
  // A head shorter than the checks need is never judged: nothing was read.
  const auto gra = Gra(8, 8, 3);
  EXPECT_EQ(ProbeContainerHead(SpriteKind::gra, std::span(gra).first(20), gra.size(), kViewerFrameLimit).failure,
            OpenFailure::readFailed);
  EXPECT_EQ(ProbeContainerHead(SpriteKind::gra, gra, kMaxFileSize + 1, kViewerFrameLimit).failure,
            OpenFailure::tooLarge);
}

// A frame read on its own: the same refusals as an open of the file, and
// the same bytes for every frame.
TEST(FrameReader, RefusesAsTheOpenDoesAndReadsEachFrameAsTheWholeFileHoldsIt) {
  TempDir dir;
  for (const RefusalCase& c : RefusalCases()) {
    for (const int limit : {kViewerFrameLimit, kEditorFrameLimit}) {
      WriteBytes(dir.File(c.file), c.bytes);
      std::vector<std::uint8_t> whole;
      const ProbeResult want = ProbeContainerFileSized(T(dir.File(c.file)).c_str(), c.kind, limit, whole);
      ContainerFrameReader reader;
      ExpectSameProbe(OpenFrameReader(T(dir.File(c.file)).c_str(), c.kind, limit, reader), want, c.name);
    }
  }
  std::vector<std::uint8_t> bigGra = Gra(800, 600, 124);
  const struct {
    std::string file;
    SpriteKind kind;
    std::vector<std::uint8_t> bytes;
  } good[] = {
      {"three.gra", SpriteKind::gra, MakeSprContainer(8, 8, {{{0, 0, {1, 2}}}, {}, {{1, 1, {3}}, {2, 2, {4, 5}}}})},
      {"many.spr", SpriteKind::spr, bigGra},
      {"two.eft", SpriteKind::eft, testing::MakeEftContainer(4, 4, {{{{0, 0, {1, 2, 3}}}}, {{}, {{{1, 1, {4}}}}}})},
  };
  for (const auto& g : good) {
    WriteBytes(dir.File(g.file), g.bytes);
    ContainerFrameReader reader;
    const ProbeResult r = OpenFrameReader(T(dir.File(g.file)).c_str(), g.kind, kViewerFrameLimit, reader);
    ASSERT_EQ(r.failure, OpenFailure::none) << g.file;
    for (int f = 0; f < r.header.frameCount; ++f) {
      PageBlock buffer;
      std::span<const std::uint8_t> bytes;
      FileError err{-1};
      ASSERT_TRUE(ReadFrameBytes(reader, f, buffer, bytes, &err)) << g.file << " frame " << f;
      const std::vector<std::uint8_t> want(g.bytes.begin() + r.index[f], g.bytes.begin() + r.index[f + 1]);
      EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), want) << g.file << " frame " << f;
    }
    PageBlock buffer;
    std::span<const std::uint8_t> bytes;
    FileError err = FileError::none;
    EXPECT_FALSE(ReadFrameBytes(reader, r.header.frameCount, buffer, bytes, &err)) << "no frame past the last";
  }
  // A failed read of the head or of the frame is a failed read.
  WriteBytes(dir.File("ok.gra"), bigGra);
  {
    FaultHook fault("read", 5);
    ContainerFrameReader reader;
    const ProbeResult r = OpenFrameReader(T(dir.File("ok.gra")).c_str(), SpriteKind::gra, kViewerFrameLimit, reader);
    EXPECT_EQ(r.failure, OpenFailure::readFailed);
    EXPECT_EQ(r.errorCode, FileError::accessDenied);
  }
  ContainerFrameReader reader;
  ASSERT_EQ(OpenFrameReader(T(dir.File("ok.gra")).c_str(), SpriteKind::gra, kViewerFrameLimit, reader).failure,
            OpenFailure::none);
  FaultHook fault("read", 5);
  PageBlock buffer;
  std::span<const std::uint8_t> bytes;
  FileError err = FileError::none;
  EXPECT_FALSE(ReadFrameBytes(reader, 100, buffer, bytes, &err));
  EXPECT_EQ(err, FileError::accessDenied);
}

TEST(FrameReader, ABmpBlockHasThePaneCanvasHeaders) {
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{800, 600}}) {
    const CanvasGeometry g = MakeCanvasGeometry(w, h);
    ImagePane pane;
    ASSERT_TRUE(MakeCanvas(pane, g, kViewerSpareBytes));
    const PageBlock block = MakeBmpBlock(g);
    ASSERT_EQ(block.size(), kBmpHeaderBytes + static_cast<std::size_t>(g.imageBytes));
    EXPECT_TRUE(std::equal(block.data(), block.data() + kBmpHeaderBytes, pane.canvas.begin())) << w << "x" << h;
  }
}

}  // namespace
}  // namespace vask
