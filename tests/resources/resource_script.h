#pragma once
// Writes a program's Windows resource script (.rc, UTF-8) from the same
// tables the Qt shell builds its windows from: the menu "main_menu", the
// string table, the dialog templates and icon group 101. The scripts in
// viewer/app and editor/app are this output, committed; the test beside this
// file fails when a table changes without them.
#include <span>
#include <string>

#include "platform/shell.h"
#include "text/text.h"

namespace vask {

struct ResourceString {
  int id = 0;
  const tchar* text = nullptr;
};

struct ResourceScriptInput {
  const char* source = "";  // the file whose tables these are, for the header
  std::span<const MenuItemLayout> menu;
  bool extendedMenu = false;  // MENUEX with item types and states
  std::span<const ResourceString> strings;
  std::span<const DialogTemplateLayout> dialogs;
  int iconId = 101;
  const char* iconFile = "";
};

std::string ResourceScript(const ResourceScriptInput& in);

}  // namespace vask
