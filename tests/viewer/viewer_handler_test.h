#pragma once
// Vaskview's handlers on a 500 × 400 client, its strings loaded as the
// program loads them before its window exists.
#include <cstdint>
#include <vector>

#include "tests/support/handler_test.h"
#include "viewer/main_window.h"

namespace vask {

class ViewerHandlerTest : public testing::HandlerTest<ViewerApp> {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    LoadViewerStrings(*app);
    ui.clientWidth = 500;
    ui.clientHeight = 400;
  }

  // The window made and shown, as the program starts; the command its
  // creation posted (0 for none).
  int Start() {
    const int posted = OnCreate(*app, ui);
    OnStartUp(*app, ui);
    return posted;
  }

  // Three frames on a width × height canvas, each a different first pixel;
  // pixel (3, 1) of the 5 × 2 default (rows of 16 bytes) is never covered,
  // so it always shows the background.
  static std::vector<std::uint8_t> ThreeFrames(int width = 5, int height = 2) {
    std::vector<testing::Frame> frames;
    for (std::uint16_t i = 0; i < 3; ++i) frames.push_back({{0, 0, {static_cast<std::uint16_t>(0xF800 >> i), 0x8410}}});
    return MakeSprContainer(width, height, frames);
  }

  const testing::PaneWindowRecord& Image() const { return *ui.Window(app->state.pane.childWindow); }
};

}  // namespace vask
