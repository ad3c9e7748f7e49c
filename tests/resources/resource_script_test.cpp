// The committed resource scripts of the Windows programs are what the tables
// of viewer/resources.cpp and editor/resources.cpp make: one home for every
// menu text, command id, string and dialog control.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "editor/resources.h"
#include "tests/resources/resource_script.h"
#include "viewer/resources.h"

namespace vask {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares a committed script with the tables' one; with
// VASK_WRITE_RESOURCES set, writes the tables' one instead.
void CheckScript(const std::string& relative, const ResourceScriptInput& input) {
  const std::string path = std::string(VASK_SOURCE_DIR) + "/" + relative;
  const std::string made = ResourceScript(input);
  if (std::getenv("VASK_WRITE_RESOURCES") != nullptr) {
    std::ofstream(path, std::ios::binary) << made;
    return;
  }
  EXPECT_EQ(ReadFile(path), made) << relative << " differs from the tables; run this test with VASK_WRITE_RESOURCES=1";
}

TEST(ResourceScript, ViewerScriptFollowsItsTables) {
  const ResourceString strings[] = {{1, kViewerVersionText}, {2, kViewerAuthorAddress}};
  const ShellLayout layout = ViewerShellLayout();
  CheckScript("viewer/app/vaskview.rc",
              {"viewer/resources.cpp", layout.menu, false, strings, layout.dialogs, kViewerIconId, "vaskview.ico"});
}

TEST(ResourceScript, EditorScriptFollowsItsTables) {
  const ResourceString strings[] = {{1, kEditorVersionText}};
  const ShellLayout layout = EditorShellLayout();
  CheckScript("editor/app/vaskmend.rc",
              {"editor/resources.cpp", layout.menu, true, strings, layout.dialogs, kEditorIconId, "vaskmend.ico"});
}

TEST(ResourceScript, TextsAreQuotedAndEscaped) {
  const MenuItemLayout menu[] = {{7, TX("say \"hi\"")}};
  const DialogControlLayout controls[] = {
      {DialogControlKind::checkBox, 1000, 1, 2, 3, 4, TX("一\n(two)"), kCtlTabStop},
      {DialogControlKind::pushButton, 2, 5, 6, 7, 8, TX("X"), kCtlHidden | kCtlDisabled},
  };
  const DialogTemplateLayout dialogs[] = {{104, TX("T"), 10, 20, TX("F"), 9, false, controls}};
  const std::string s = ResourceScript({"x", menu, false, {}, dialogs, 101, "x.ico"});
  EXPECT_NE(s.find("MENUITEM \"say \"\"hi\"\"\", 7\n"), std::string::npos) << s;
  EXPECT_NE(s.find("AUTOCHECKBOX \"一\\n(two)\", 1000, 1, 2, 3, 4, BS_MULTILINE | WS_TABSTOP\n"), std::string::npos)
      << s;
  EXPECT_NE(s.find("PUSHBUTTON \"X\", 2, 5, 6, 7, 8, NOT WS_VISIBLE | WS_DISABLED\n"), std::string::npos) << s;
}

}  // namespace
}  // namespace vask
