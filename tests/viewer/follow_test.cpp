// Vaskview following its container on disk, driven as the shells drive it:
// change events of the container's watch and ticks of the follow timer, on
// a clock the test moves itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/follow.h"
#include "core/open.h"
#include "platform/files.h"
#include "tests/support/fixtures.h"
#include "tests/viewer/viewer_handler_test.h"
#include "viewer/follow.h"
#include "viewer/main_window.h"
#include "viewer/open.h"

namespace vask {
namespace {

using testing::Frame;

// `frames` frames on a width × height canvas; frame i's first pixel is
// `colour` + i, so every container and frame tells itself apart.
Bytes Colours(std::uint16_t colour, int frames = 3, int width = 5, int height = 2) {
  std::vector<Frame> list;
  for (int i = 0; i < frames; ++i) list.push_back({{0, 0, {static_cast<std::uint16_t>(colour + i), 0x8410}}});
  return MakeSprContainer(width, height, list);
}

class Follow : public ViewerHandlerTest {
 protected:
  void SetUp() override {
    ViewerHandlerTest::SetUp();
    shell = std::make_unique<ViewerShellHandlers>(*app);
    Start();
  }

  void Open(const Bytes& bytes, const std::string& name = "hero.spr") {
    path = dir.File(name);
    Choose(kViewerCmdOpenSpr, name, bytes);
    ASSERT_TRUE(app->state.pane.HasCanvas());
  }

  // The desktop reports a change of the watched file.
  void Changed() { shell->OnFileChanged(ui, kContainerWatchId); }

  // The clock moves on by `ms`, with the ticks of the timers that run.
  void Wait(int ms) {
    ui.RunTimers(ms, [this](int id) { shell->OnTimer(ui, id); });
  }

  Bytes Shown() const {
    const SpriteFile& f = app->state.file;
    return Bytes(f.bytes.begin(), f.bytes.begin() + f.length);
  }

  // Blue and green bytes of the canvas's top-left pixel, where each frame draws its colour.
  int TopLeft() const {
    const ImagePane& p = app->state.pane;
    const std::size_t at = 54 + static_cast<std::size_t>((p.InfoHeight() - 1) * RowStride(p.InfoWidth()));
    return p.canvas[at] | (p.canvas[at + 1] << 8);
  }

  tstring Name() const { return T("hero.spr"); }

  std::unique_ptr<ViewerShellHandlers> shell;
  std::string path;
};

TEST_F(Follow, AFileRenamedOverTheContainerIsShownOnceItHasSettled) {
  Open(Colours(0x0010));
  OnKeyDown(*app, ui, kVkRight);  // frame 2
  OnKeyDown(*app, ui, kVkUp);     // scheme 1
  OnKeyDown(*app, ui, kVkF4);     // translucency off
  EXPECT_EQ(ui.watches[kContainerWatchId], T(path));
  const WindowId image = app->state.pane.childWindow;
  const int before = TopLeft();
  const std::size_t windows = ui.windows.size();

  const Bytes next = Colours(0x0400);
  ASSERT_TRUE(WriteByRename(path, next));
  Changed();
  Wait(150);
  EXPECT_EQ(Shown(), Colours(0x0010)) << "read before the file has stood still for 200 ms";
  Wait(100);

  EXPECT_EQ(Shown(), next);
  EXPECT_NE(TopLeft(), before);
  EXPECT_EQ(app->state.view.currentFrame, 1);
  EXPECT_EQ(app->state.view.colouringIndex, 1);
  EXPECT_EQ(app->state.view.translucentOn, 0);
  EXPECT_EQ(app->state.pane.childWindow, image) << "same size: the window and its scroll positions stay";
  EXPECT_EQ(ui.windows.size(), windows);
  EXPECT_EQ(ui.repaints.back(), image);
  EXPECT_EQ(ui.Status(0), TX("画像枚数  2/ 3"));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.statusMessage, ReloadedText(Name()));
  EXPECT_EQ(ui.timers.count(kFollowTimerId), 0u) << "nothing more to wait for";

  // The message goes after a few seconds; the parts were never touched by it.
  ASSERT_EQ(ui.timers[kFollowMessageTimerId], kFollowMessageMs);
  shell->OnTimer(ui, kFollowMessageTimerId);
  EXPECT_TRUE(ui.statusMessage.empty());
  EXPECT_EQ(ui.timers.count(kFollowMessageTimerId), 0u);

  // The new file is followed as the old one was.
  ASSERT_TRUE(WriteByRename(path, Colours(0x0800)));
  Changed();
  Wait(250);
  EXPECT_EQ(Shown(), Colours(0x0800));
}

TEST_F(Follow, FewerFramesShowTheLastAndANewCanvasSizeGetsItsOwnWindow) {
  Open(Colours(0x0010, 3));
  OnKeyDown(*app, ui, kVkRight);
  OnKeyDown(*app, ui, kVkRight);  // frame 3 of 3
  const WindowId image = app->state.pane.childWindow;

  ASSERT_TRUE(WriteByRename(path, Colours(0x0400, 2, 7, 4)));
  Changed();
  Wait(250);

  EXPECT_EQ(app->state.view.currentFrame, 1);
  EXPECT_EQ(app->state.file.width, 7);
  ASSERT_NE(app->state.pane.childWindow, image);
  EXPECT_FALSE(ui.Window(image)->alive);
  EXPECT_EQ(Image().layout.width, 7);
  EXPECT_EQ(Image().layout.height, 4);
  EXPECT_EQ(app->hScrollPos, 0);
  EXPECT_EQ(ui.Title(), T(path) + TX(" - Vaskview version 0.14"));
}

TEST_F(Follow, AFileWrittenInPlaceInPiecesIsReadOnlyWhenItIsWhole) {
  const Bytes first = Colours(0x0010);
  Open(first);
  const Bytes next = Colours(0x0400, 3, 40, 30);
  const std::size_t third = next.size() / 3;

  ASSERT_TRUE(WriteInPlace(path, next, 0, third, true));
  Changed();
  Wait(150);
  ASSERT_TRUE(WriteInPlace(path, next, third, 2 * third, false));
  Changed();  // the wait runs already: one more event changes nothing
  Wait(150);
  ASSERT_TRUE(WriteInPlace(path, next, 2 * third, next.size(), false));
  Wait(150);
  EXPECT_EQ(Shown(), first) << "never a piece: each came within 200 ms of the last";
  Wait(100);

  EXPECT_EQ(Shown(), next);
  EXPECT_EQ(ui.statusMessageLog, std::vector<tstring>{ReloadedText(Name())}) << "no refusal on the way";
}

TEST_F(Follow, ARefusedFileKeepsThePictureSaysSoOnceAndIsTriedAgainWhenItChanges) {
  const Bytes first = Colours(0x0010);
  Open(first);
  OnKeyDown(*app, ui, kVkRight);
  const int before = TopLeft();
  const std::size_t boxes = ui.boxes.size();

  Bytes broken = Colours(0x0400);
  broken[0] = 0x7F;  // not the signature any more
  ASSERT_TRUE(WriteByRename(path, broken));
  Changed();
  Wait(250);

  EXPECT_EQ(Shown(), first);
  EXPECT_EQ(TopLeft(), before);
  EXPECT_EQ(app->state.view.currentFrame, 1);
  EXPECT_EQ(ui.boxes.size(), boxes) << "no box for a file the user did not ask to open";
  const tstring refusal =
      NotReloadedText(TX("hero.spr は 違う種類のファイルか、又は、未対応バージョンです。 cannot open this file"));
  EXPECT_EQ(ui.statusMessage, refusal);

  // Events that leave the file as it was (another file of the folder) bring no second word.
  Changed();
  Wait(500);
  Changed();
  Wait(500);
  EXPECT_EQ(ui.statusMessageLog, std::vector<tstring>{refusal});

  // Mended: shown at once, the frame kept.
  const Bytes mended = Colours(0x0800);
  ASSERT_TRUE(WriteByRename(path, mended));
  Changed();
  Wait(250);
  EXPECT_EQ(Shown(), mended);
  EXPECT_EQ(app->state.view.currentFrame, 1);
  EXPECT_EQ(ui.statusMessage, ReloadedText(Name()));
}

TEST_F(Follow, EveryRefusalOfTheOpenIsSaidInOneLineWithTheFileName) {
  struct Case {
    const char* what;
    Bytes bytes;
    const tchar* said;
  };
  Bytes tooMany = Colours(0x0010);
  tooMany[5] = 0;  // no frames
  Bytes offsets = Colours(0x0010);
  offsets.pop_back();  // the last frame no longer ends at the end of the file
  const Case cases[] = {
      {"frame count", tooMany, TX("hero.spr の 画像枚数が125枚以上か、0枚になってます。")},
      {"frame table", offsets, TX("hero.spr ファイルがなんか変。")},
      {"too large", Bytes(kMaxFileSize + 1, 0),
       TX("hero.spr このファイルは、現在他のプログラムが使用中、かもしれません。 "
          "(ガルドニア実行中は、.eftファイルは見れないようです。) 又は ファイルサイズが許容範囲より大きいようです。")},
  };
  Open(Colours(0x0010));
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteByRename(path, c.bytes));
    Changed();
    Wait(250);
    EXPECT_EQ(ui.statusMessage, NotReloadedText(c.said)) << c.what;
    EXPECT_EQ(Shown(), Colours(0x0010)) << c.what;
  }
}

TEST_F(Follow, ADeletedFileKeepsThePictureAndOneThatComesBackIsFollowedAgain) {
  const Bytes first = Colours(0x0010);
  Open(first);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  Changed();
  Wait(250);
  EXPECT_EQ(Shown(), first);
  EXPECT_TRUE(app->state.pane.HasCanvas());
  EXPECT_EQ(ui.statusMessage, GoneText(Name()));
  EXPECT_EQ(ui.timers.count(kFollowTimerId), 0u);
  EXPECT_EQ(ui.watches[kContainerWatchId], T(path)) << "the name stays watched for its return";

  Changed();
  Wait(500);
  EXPECT_EQ(ui.statusMessageLog.size(), 1u) << "gone is said once";

  const Bytes back = Colours(0x0400);
  WriteBytes(path, back);
  Changed();
  Wait(250);
  EXPECT_EQ(Shown(), back);
  EXPECT_EQ(ui.statusMessage, ReloadedText(Name()));

  // Gone again is said again.
  ASSERT_EQ(std::remove(path.c_str()), 0);
  Changed();
  Wait(250);
  EXPECT_EQ(ui.statusMessage, GoneText(Name()));
}

TEST_F(Follow, AFileAnotherProgramHoldsIsReadOnceItIsFree) {
  Open(Colours(0x0010));
  const Bytes next = Colours(0x0400);
  ASSERT_TRUE(WriteByRename(path, next));
  FileError error = FileError::none;
  InputFile writer = InputFile::Open(T(path).c_str(), &error);  // as vask import holds it
  ASSERT_TRUE(writer.IsOpen());
  Changed();
  Wait(1000);
  EXPECT_EQ(Shown(), Colours(0x0010));
  EXPECT_TRUE(ui.statusMessageLog.empty()) << "a held file is no refusal";
  EXPECT_EQ(ui.timers.count(kFollowTimerId), 1u) << "still waiting";

  writer.Close();
  Wait(kFollowPollMs);
  EXPECT_EQ(Shown(), next);
}

TEST_F(Follow, NothingIsReadWhileADialogOrABoxIsUp) {
  Open(Colours(0x0010));
  const Bytes next = Colours(0x0400);
  ASSERT_TRUE(WriteByRename(path, next));
  Changed();
  // The Open dialog of another file comes up, and the clock runs while it is.
  Bytes insideDialog;
  ui.whileModal = [&] {
    Wait(1000);
    insideDialog = Shown();
  };
  ui.QueueFile(std::nullopt);
  OnCommand(*app, ui, kViewerCmdOpenGra);
  ui.whileModal = nullptr;
  EXPECT_EQ(insideDialog, Colours(0x0010));

  Wait(kFollowPollMs);
  EXPECT_EQ(Shown(), next);
}

TEST_F(Follow, OpeningAnotherFileFollowsThatOneAndARefusedOpenChangesNothing) {
  Open(Colours(0x0010), "a.spr");
  Choose(kViewerCmdOpenSpr, "bad.spr", Bytes{1, 2, 3});
  EXPECT_EQ(ui.watches[kContainerWatchId], T(dir.File("a.spr")));
  Open(Colours(0x0020), "b.spr");
  EXPECT_EQ(ui.watches[kContainerWatchId], T(dir.File("b.spr")));

  // An event of the old file's folder that leaves b.spr as read: no word.
  ASSERT_TRUE(WriteByRename(dir.File("a.spr"), Colours(0x0400)));
  Changed();
  Wait(500);
  EXPECT_EQ(Shown(), Colours(0x0020));
  EXPECT_TRUE(ui.statusMessageLog.empty());
  EXPECT_EQ(ui.timers.count(kFollowTimerId), 0u);
}

TEST_F(Follow, NoFollowWatchesNothing) {
  app->follow = false;
  Open(Colours(0x0010));
  EXPECT_TRUE(ui.watches.empty());
  ASSERT_TRUE(WriteByRename(path, Colours(0x0400)));
  Changed();
  Wait(500);
  EXPECT_EQ(Shown(), Colours(0x0010));
  EXPECT_TRUE(ui.timers.empty() || ui.timers.count(kFollowTimerId) == 0);
}

// A writer that writes a large container in place, 64 KiB at a time, with
// pauses both shorter and longer than the settling time: whatever the
// viewer shows on the way passes every check, and in the end it shows the
// whole file.
TEST_F(Follow, ASlowWriterInPlaceNeverGetsAPieceShown) {
  std::vector<Frame> frames;
  for (std::uint16_t f = 0; f < 6; ++f) {
    Frame frame;
    for (std::uint16_t y = 0; y < 300; ++y) frame.push_back({0, y, std::vector<std::uint16_t>(300, f + y)});
    frames.push_back(frame);
  }
  const Bytes large = MakeSprContainer(400, 300, frames);
  ASSERT_GT(large.size(), 16u * 65536);
  Open(Colours(0x0010));

  constexpr std::size_t kStep = 65536;
  int pieces = 0;
  Bytes last = Shown();
  for (std::size_t at = 0, step = 0; at < large.size(); at += kStep, ++step) {
    ASSERT_TRUE(WriteInPlace(path, large, at, std::min(large.size(), at + kStep), at == 0));
    Changed();
    Wait(step % 3 == 2 ? 400 : 100);
    if (Shown() != last) {
      last = Shown();
      if (last != large) ++pieces;
      EXPECT_EQ(ProbeContainerBytes(SpriteKind::spr, last, kViewerFrameLimit).failure, OpenFailure::none)
          << "shown after " << at + kStep << " bytes";
    }
  }
  Wait(250);
  EXPECT_EQ(Shown(), large);
  EXPECT_EQ(pieces, 0) << "nothing but the whole file was ever shown";
  EXPECT_EQ(ui.statusMessage, ReloadedText(Name()));
  EXPECT_GT(ui.statusMessageLog.size(), 1u) << "the pieces that stood still were refused on the way";
}

}  // namespace
}  // namespace vask
