#pragma once
// A program's window handlers driven as its shell drives them: the program's
// state, a scripted desktop, and a fresh folder for the files a test opens.
// The program's own fixture loads its strings and makes the window.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"
#include "text/text.h"

namespace vask::testing {

template <class App>
class HandlerTest : public ::testing::Test {
 protected:
  // A fresh program; a test may call SetUp again to start over.
  void SetUp() override { app = std::make_unique<App>(); }

  // Writes `bytes` to `name` in the test's folder; its path.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::string path = dir.File(name);
    WriteBytes(path, bytes);
    return path;
  }

  // Gives `command` with `name` (holding `bytes`) chosen in its file dialog,
  // as the user would.
  void Choose(int command, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    ui.QueueFile(T(Write(name, bytes)));
    OnCommand(*app, ui, command);
  }

  // Clears the boxes shown so far and answers the next file dialog with a
  // file the build cannot take: a name its text cannot hold or, when not
  // `unrepresentable`, a path too long for it. The text of the one box that
  // must refuse it, from a dialog that saves or one that opens.
  tstring QueueUnusableFile(bool unrepresentable, bool save) {
    ui.boxes.clear();
    if (unrepresentable) {
      ui.QueueUnrepresentableFile();
      return TX(
          "選んだファイルの名前には、このプログラムでは使えない文字が含まれています。\n"
          "this build cannot use the name of the chosen file");
    }
    const tstring tooLong = T(dir.File(std::string(1100, 'x') + ".gra"));
    ui.QueueFile(tooLong);
    return Format(save ? TX("%s \nパスが長すぎるので保存できません。\npath is too long")
                       : TX("%s の\nパスが長すぎて開けません。\npath is too long"),
                  {tooLong.c_str()});
  }

  TempDir dir;
  ScriptedUi ui;
  std::unique_ptr<App> app;
};

}  // namespace vask::testing
