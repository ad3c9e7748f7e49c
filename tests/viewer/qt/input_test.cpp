/*
 * Checks the Qt layer's conversions one at a time, without the viewer's handlers: key codes,
 * scroll records and requests, the canvas turned into an image, and the split of the command line.
 * The scroll bar tests call testing::App() first because Qt allows no widget before a QApplication
 * exists; the other tests create no widget and go without it.
 */
#include <gtest/gtest.h>

#include <QScrollBar>

#include <vector>

#include "core/canvas.h"
#include "platform/qt/qt_canvas.h"
#include "platform/qt/qt_input.h"
#include "platform/qt/qt_shell.h"
#include "tests/viewer/qt/qt_test_support.h"

namespace vask {
namespace {

TEST(QtKeys, TranslateToVirtualKeyCodes) {
  // The right-hand values are Windows virtual key codes. Plus and Equal share 0xBB because such a
  // code names the key, not the character typed; a key without a code gives 0.
  const std::pair<int, int> table[] = {
      {Qt::Key_Left, 37},
      {Qt::Key_Up, 38},
      {Qt::Key_Right, 39},
      {Qt::Key_Down, 40},
      {Qt::Key_F1, 112},
      {Qt::Key_F2, 113},
      {Qt::Key_F3, 114},
      {Qt::Key_F4, 115},
      {Qt::Key_A, 'A'},
      {Qt::Key_9, '9'},
      {Qt::Key_Escape, 27},
      {Qt::Key_Return, 13},
      {Qt::Key_Plus, 0xBB},
      {Qt::Key_Equal, 0xBB},
      {Qt::Key_Minus, 0xBD},
      {Qt::Key_BracketLeft, 0xDB},
      {Qt::Key_BracketRight, 0xDD},
      {Qt::Key_Space, 32},
      {Qt::Key_0, '0'},
      {Qt::Key_unknown, 0},
  };
  for (const auto& [qt, vk] : table) EXPECT_EQ(VirtualKeyFromQt(qt), vk) << qt;
}

TEST(QtScrollBar, AppliesRecordsAsTheDesktopWould) {
  testing::App();
  QScrollBar bar(Qt::Horizontal);
  // The highest reachable position is maximum - page + 1, here 800 - 480 + 1 = 321, so the
  // requested 1000 is clamped to it.
  EXPECT_EQ(ApplyScrollRecord(&bar, {0, 800, 480, 1000, true}), 321);
  EXPECT_EQ(bar.maximum(), 321);
  EXPECT_EQ(bar.value(), 321);
  EXPECT_TRUE(bar.isEnabled());

  EXPECT_EQ(ApplyScrollRecord(&bar, {0, 1, 480, 0, true}), 0);  // page covers the range
  EXPECT_FALSE(bar.isEnabled());
  EXPECT_EQ(ApplyScrollRecord(&bar, {0, 800, -5, 300, true}), 0);  // negative page
  EXPECT_FALSE(bar.isEnabled());
  // With page 0 the formula would give 256, one past the range, so the limit stays at the maximum
  // and 300 is clamped to 255.
  EXPECT_EQ(ApplyScrollRecord(&bar, {0, 255, 0, 300, false}), 255);  // page 0 reaches the maximum
  EXPECT_TRUE(bar.isEnabled());
}

TEST(QtScrollBar, UserActionsBecomeRequestsAndMoveNothingByThemselves) {
  testing::App();
  QScrollBar bar(Qt::Horizontal);
  ApplyScrollRecord(&bar, {0, 800, 480, 100, true});
  std::vector<std::pair<int, int>> requests;
  ConnectScrollRequests(&bar, [&](int request, int thumb) { requests.emplace_back(request, thumb); });

  bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
  bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
  bar.triggerAction(QAbstractSlider::SliderPageStepSub);
  bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
  bar.triggerAction(QAbstractSlider::SliderToMinimum);
  bar.triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(bar.value(), 100);  // nobody answered with a record
  // Qt treats a position change as a drag only while the slider is down. 250 lies within the
  // reachable 0 to 321, so it arrives unclamped.
  bar.setSliderDown(true);
  bar.setSliderPosition(250);
  bar.setSliderDown(false);

  ASSERT_EQ(requests.size(), 9u);
  // The six triggered actions give one request each (0 to 3, then 6 and 7); the drag and its
  // release add 5, 4 and 8.
  const int expected[] = {0, 1, 2, 3, 6, 7, 5, 4, 8};
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(requests[i].first, expected[i]) << i;
  EXPECT_EQ(requests[6].second, 250);  // the thumb position while dragging
}

TEST(QtCanvas, ReadsTheBlockThroughItsHeaders) {
  ImagePane pane;
  ASSERT_TRUE(MakeCanvas(pane, MakeCanvasGeometry(5, 2), 256));
  auto& c = pane.canvas;
  // Line 0 is the last row of the block; stride 16. Every byte its own, so
  // each pixel of a row (four at a time, then one) shows its own three.
  for (int line = 0; line < 2; ++line)
    for (int b = 0; b < 15; ++b) c[54 + 16 * line + b] = static_cast<std::uint8_t>(0x10 * line + b + 1);
  const QImage image = CanvasToImage(c);
  ASSERT_EQ(image.size(), QSize(5, 2));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) {
      // Rows are stored bottom-up and pixels as blue, green, red. Pixel (0, 0) starts at 54 + 16 =
      // 70, where the bytes are 0x11, 0x12, 0x13, so its red is 0x13.
      const std::uint8_t* bgr = c.data() + 54 + 16 * (1 - y) + 3 * x;
      EXPECT_EQ(image.pixelColor(x, y), QColor(bgr[2], bgr[1], bgr[0])) << x << "," << y;
    }
  EXPECT_EQ(image.format(), QImage::Format_RGB32) << "what the backing store holds: painted without a conversion";

  std::vector<std::uint8_t> bad = c;
  bad[28] = 8;  // not 24 bits
  EXPECT_TRUE(CanvasToImage(bad).isNull());
  bad = c;
  bad[10] = 60;  // pixels said to start past the end
  // Cut to the 86 bytes of headers and pixels, so that 60 + 32 = 92 surely runs past the end,
  // however large the vector is.
  EXPECT_TRUE(CanvasToImage(std::span(bad).first(54 + 32)).isNull());
  EXPECT_TRUE(CanvasToImage(std::span(c).first(40)).isNull());
  EXPECT_TRUE(CanvasToImage({}).isNull());
}

// What follows "--" is the program's own: Qt never reads one of its options
// (-platform, -style, -reverse ...) out of it.
TEST(QtApplication, QtIsGivenOnlyTheArgumentsBeforeAnEndOfOptions) {
  struct Case {
    std::vector<const char*> args;
    // Counts the program name too. Only the first argument that is exactly "--" ends the count, so
    // "---" is still passed to Qt.
    int forQt;
  };
  const Case cases[] = {
      {{"vaskview"}, 1},
      {{"vaskview", "-platform", "offscreen"}, 3},
      {{"vaskview", "--open", "--", "-platform"}, 2},
      {{"vaskmend", "--", "-style", "x"}, 1},
      {{"vaskview", "-reverse", "--", "--", "-reverse"}, 2},
      {{"vaskview", "/d/a.gra", "---"}, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QtApplication::QtArgumentCount(static_cast<int>(c.args.size()), c.args.data()), c.forQt)
        << ::testing::PrintToString(c.args);
}

}  // namespace
}  // namespace vask
