#pragma once
// Vaskmend's handlers with its strings loaded and its window made, as the
// program starts.
#include "editor/main_window.h"
#include "tests/support/handler_test.h"

namespace vask {

class EditorHandlerTest : public testing::HandlerTest<EditorApp> {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    LoadEditorStrings(*app);
    OnCreate(*app, ui);
  }
};

}  // namespace vask
