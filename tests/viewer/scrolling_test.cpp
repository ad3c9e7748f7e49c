/*
 * Drives the viewer's scroll and size handlers against a scripted UI and checks scroll positions,
 * image window placement, scroll bar ranges and status bar visibility. The fixture starts the
 * program without an image, and most tests then open a one-frame container of a chosen canvas
 * size. Handlers read the client size from the UI, so a test resizes by changing those fields and
 * then calling OnSize.
 */
#include <gtest/gtest.h>

#include "core/open.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"
#include "tests/viewer/viewer_handler_test.h"
#include "viewer/main_window.h"

namespace vask {
namespace {

using testing::Frame;

// 800 × 600 canvas in a 500 × 400 client with a 20-pixel status bar.
class Scrolling : public ViewerHandlerTest {
 protected:
  // The base step must run first: it loads the strings and sets the client size that Start's
  // handlers run with.
  void SetUp() override {
    ViewerHandlerTest::SetUp();
    Start();
  }

  // The canvas size comes from the container, not from its frame, which is a single pixel, so
  // large canvases stay cheap to build. Returns void because gtest's ASSERT macros require it.
  void Open(int width, int height) {
    std::string name = "c";
    name += std::to_string(width);
    name += ".spr";
    Choose(kViewerCmdOpenSpr, name, MakeSprContainer(width, height, {Frame{{0, 0, {0xFFFF}}}}));
    ASSERT_TRUE(app->state.pane.HasCanvas());
  }
};

TEST_F(Scrolling, RangesFollowCanvasClientAndStatusBar) {
  Open(800, 600);
  EXPECT_EQ(app->imageWidth, 800);
  EXPECT_EQ(app->imageHeight, 600);
  EXPECT_EQ(Image().layout.x, 10);
  EXPECT_EQ(Image().layout.y, 10);

  // 5000 is far past the end, so the result is the limit: maximum - page + 1. Across, the page is
  // 500 less two 10-pixel margins, 480, giving 800 - 480 + 1 = 321. Down, the status bar takes 20
  // more, so the page is 360 and the limit 241.
  OnHScroll(*app, ui, kScrollThumbPosition, 5000);
  EXPECT_EQ(app->hScrollPos, 321);
  OnVScroll(*app, ui, kScrollThumbPosition, 5000);
  EXPECT_EQ(app->vScrollPos, 241);
  // Scrolling moves the image window by the negative position from its margin and leaves its size
  // alone.
  EXPECT_EQ(Image().layout.x, 10 - 321);
  EXPECT_EQ(Image().layout.y, 10 - 241);
  EXPECT_EQ(Image().layout.width, 800);
  EXPECT_EQ(Image().layout.height, 600);

  const ScrollRecord& h = ui.scrollBars[ScrollBarKind::horizontal];
  EXPECT_EQ(h.maximum, 800);
  EXPECT_EQ(h.page, 480);
  const ScrollRecord& v = ui.scrollBars[ScrollBarKind::vertical];
  EXPECT_EQ(v.maximum, 600);
  EXPECT_EQ(v.page, 360);
}

TEST_F(Scrolling, RequestsMoveByTheirSteps) {
  Open(800, 600);
  struct Step {
    int request;
    int thumb;
    int expected;
  };
  // Each row starts from the position the previous one left, so order matters. A line is 10 and a
  // page 100; from 315 a line right would give 325 but stops at 321. Top, bottom and end requests
  // leave the position as it is.
  const Step steps[] = {
      {kScrollLineRight, 0, 10},
      {kScrollPageRight, 0, 110},
      {kScrollLineLeft, 0, 100},
      {kScrollPageLeft, 0, 0},
      {kScrollLineLeft, 0, 0},
      {kScrollThumbTrack, 200, 200},
      {kScrollThumbPosition, 315, 315},
      {kScrollLineRight, 0, 321},
      {kScrollLineRight, 0, 321},
      {kScrollTop, 0, 321},
      {kScrollBottom, 0, 321},
      {kScrollEnd, 0, 321},
      {kScrollThumbPosition, 0x10005, 5},  // the thumb position travels in 16 bits
  };
  for (const Step& s : steps) {
    OnHScroll(*app, ui, s.request, s.thumb);
    EXPECT_EQ(app->hScrollPos, s.expected) << "request " << s.request;
    EXPECT_EQ(Image().layout.x, 10 - s.expected);
  }
}

TEST_F(Scrolling, LargerWindowFallsBackToTheMargin) {
  Open(800, 600);
  OnHScroll(*app, ui, kScrollThumbPosition, 300);
  OnVScroll(*app, ui, kScrollThumbPosition, 200);
  // The pages become 880 and 660, both larger than the canvas, so neither direction has anywhere
  // to scroll and the old 300 and 200 drop to 0.
  ui.clientWidth = 900;
  ui.clientHeight = 700;
  // Taken as a baseline so that only the notice sent by this OnSize is counted.
  const int notices = ui.statusBarSizeNotices;
  OnSize(*app, ui);
  EXPECT_EQ(app->hScrollPos, 0);
  EXPECT_EQ(app->vScrollPos, 0);
  EXPECT_EQ(Image().layout.x, 10);
  EXPECT_EQ(Image().layout.y, 10);
  EXPECT_EQ(ui.statusBarSizeNotices, notices + 1);
  // Range kept, page follows the client.
  EXPECT_EQ(ui.scrollBars[ScrollBarKind::horizontal].maximum, 800);
  EXPECT_EQ(ui.scrollBars[ScrollBarKind::horizontal].page, 880);
}

TEST_F(Scrolling, SizeChangeKeepsPositionsThatStillFit) {
  Open(800, 600);
  OnHScroll(*app, ui, kScrollThumbPosition, 300);
  ui.clientWidth = 600;  // page 580: at most 221
  OnSize(*app, ui);
  EXPECT_EQ(app->hScrollPos, 221);
  // Page 530 allows up to 271, so 221 still fits and must not move.
  ui.clientWidth = 550;
  OnSize(*app, ui);
  EXPECT_EQ(app->hScrollPos, 221);
}

TEST_F(Scrolling, ClientSmallerThanItsMarginsCannotScroll) {
  Open(800, 600);
  // With a negative page, maximum - page + 1 would exceed the canvas (800 + 5 + 1 = 806), yet the
  // position has to stay at 0.
  ui.clientWidth = 15;
  ui.clientHeight = 30;  // pages -5 and -10
  OnSize(*app, ui);
  OnHScroll(*app, ui, kScrollThumbPosition, 100);
  OnVScroll(*app, ui, kScrollLineRight, 0);
  EXPECT_EQ(app->hScrollPos, 0);
  EXPECT_EQ(app->vScrollPos, 0);
}

TEST_F(Scrolling, WithoutAnImageOnlyTheBarsChange) {
  // Open is not called here, so there is no image window and Image() must not be used; the test
  // checks the window list instead.
  OnHScroll(*app, ui, kScrollThumbPosition, 50);
  OnVScroll(*app, ui, kScrollLineRight, 0);
  OnSize(*app, ui);
  EXPECT_EQ(app->hScrollPos, 0);
  EXPECT_EQ(app->vScrollPos, 0);
  EXPECT_EQ(ui.scrollBars[ScrollBarKind::horizontal].maximum, 0);
  EXPECT_EQ(ui.scrollBars[ScrollBarKind::vertical].maximum, 0);
  EXPECT_TRUE(ui.windows.empty());
}

TEST_F(Scrolling, OpeningAgainResetsTheWindowAndBars) {
  Open(800, 600);
  OnHScroll(*app, ui, kScrollThumbPosition, 120);
  OnVScroll(*app, ui, kScrollThumbPosition, 80);
  // Saved before the second Open, which replaces the pane's child window; the old one must be
  // destroyed, not left behind.
  const WindowId first = app->state.pane.childWindow;
  Open(640, 480);
  EXPECT_FALSE(ui.Window(first)->alive);
  EXPECT_EQ(ui.LiveWindowCount(), 1);
  EXPECT_EQ(Image().layout.x, 10);
  EXPECT_EQ(Image().layout.y, 10);
  EXPECT_EQ(Image().layout.width, 640);
  EXPECT_EQ(app->hScrollPos, 0);
  EXPECT_EQ(app->vScrollPos, 0);
  EXPECT_EQ(ui.scrollBars[ScrollBarKind::horizontal].maximum, 640);
  EXPECT_EQ(ui.scrollBars[ScrollBarKind::vertical].maximum, 480);
  EXPECT_EQ(ui.scrollBars[ScrollBarKind::horizontal].position, 0);
}

TEST_F(Scrolling, StatusBarHidesForEachMessageAndThroughADrag) {
  Open(800, 600);
  // Forgets the changes logged during start and opening, so the comparisons below see only what
  // scrolling causes.
  ui.statusBarShows.clear();
  OnHScroll(*app, ui, kScrollLineRight, 0);
  EXPECT_EQ(ui.statusBarShows, (std::vector<bool>{false, true}));

  ui.statusBarShows.clear();
  OnVScroll(*app, ui, kScrollThumbTrack, 40);
  // The second track message finds the bar already hidden, so just one hide is logged for the
  // whole drag.
  OnVScroll(*app, ui, kScrollThumbTrack, 60);
  EXPECT_EQ(app->vScrollPos, 60);  // the image follows at once
  EXPECT_FALSE(ui.statusBarVisible);
  EXPECT_EQ(ui.statusBarShows, std::vector<bool>{false});
  OnVScroll(*app, ui, kScrollThumbPosition, 60);
  EXPECT_TRUE(ui.statusBarVisible);
  EXPECT_FALSE(app->statusBarHidden);

  // A drag that ends with the end-of-scrolling message shows it too.
  OnHScroll(*app, ui, kScrollThumbTrack, 10);
  EXPECT_FALSE(ui.statusBarVisible);
  OnHScroll(*app, ui, kScrollEnd, 0);
  EXPECT_TRUE(ui.statusBarVisible);
}

TEST_F(Scrolling, ScrollBarControlsHideTheStatusBarButScrollNothing) {
  Open(800, 600);
  ui.statusBarShows.clear();
  const std::size_t calls = ui.scrollCalls.size();
  // The last argument marks the message as coming from a scroll bar control rather than the
  // window's own bar. The hide and show still happen, but the position and the count of scroll
  // calls stay unchanged.
  OnHScroll(*app, ui, kScrollLineRight, 0, true);
  EXPECT_EQ(app->hScrollPos, 0);
  EXPECT_EQ(ui.scrollCalls.size(), calls);
  EXPECT_EQ(ui.statusBarShows, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace vask
