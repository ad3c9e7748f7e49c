#pragma once
// Vaskmend's resources as plain data: the version string, the extended menu,
// the status-bar parts, the pane classes, dialogs 102 (help) and 104
// (transparent colour) and the program icon. The texts are defined in
// resources.cpp only, so that every user sees the one copy in the build's
// text (the code-page build compiles that file to CP932).
#include <cstddef>
#include <string>

#include "platform/shell.h"
#include "text/text.h"

namespace vask {

// Menu command ids.
inline constexpr int kEditorCmdHelp = 40001;
inline constexpr int kEditorCmdOpenSpr = 40011;
inline constexpr int kEditorCmdOpenGra = 40012;
inline constexpr int kEditorCmdReplace = 40013;
inline constexpr int kEditorCmdOpenBmp = 40014;
inline constexpr int kEditorCmdSaveAsGra = 40015;

// String 1 ("version 0.04") and what the editor appends to it.
extern const tchar* const kEditorVersionText;
extern const tchar* const kEditorVersionSuffix;  // "[俺専ver]"

// The string load fills at most this much of the 128-unit buffer (the
// code-page build counts bytes and gets half); the suffix is appended
// within 61 units and a terminator.
inline constexpr std::size_t kEditorVersionLoadCapacity = kCodePageBuild ? 64 : 128;
inline constexpr std::size_t kEditorVersionAppendCapacity = 62;

inline constexpr std::size_t kEditorTitleCapacity = 58;
extern const tchar* const kEditorTitlePrefix;  // "　●~ - Vaskmend "

inline constexpr int kEditorHelpDialogId = 102;
inline constexpr int kEditorIconId = 101;

// The author's address, shown centred in the help dialog.
extern const tchar* const kEditorAuthorAddress;

extern const MenuItemLayout kEditorMenu[7];
inline constexpr int kEditorStatusEdges[] = {100, 250, 350, 570};
extern const DialogControlLayout kEditorHelpControls[8];
extern const DialogTemplateLayout kEditorHelpDialog;
extern const DialogControlLayout kTransparentDialogControls[10];
extern const DialogTemplateLayout kTransparentDialog;
extern const char* const kEditorIconRows[16];

// The whole description the desktop shell builds Vaskmend's window from.
ShellLayout EditorShellLayout();

// String 1 with the suffix appended directly, bounded as above.
void BuildEditorVersionText(tchar* dst, std::size_t capacity);

// "　●~ - Vaskmend " + versionText, bounded to capacity − 1 units.
void BuildEditorTitle(tchar* dst, std::size_t capacity, const tchar* versionText);

// What `vaskmend --help` prints (UTF-8, for the terminal).
std::string EditorHelpText();

}  // namespace vask
