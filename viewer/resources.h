#pragma once
// Vaskview's resources as plain data: the two strings, the menu bar, the
// status-bar parts, help dialog 102 and the program icon. The texts are
// defined in resources.cpp only, so that every user sees the one copy in the
// build's text (the code-page build compiles that file to CP932).
#include <cstddef>
#include <span>

#include "platform/shell.h"
#include "text/text.h"

namespace vask {

// Menu command ids.
inline constexpr int kViewerCmdHelp = 40001;
inline constexpr int kViewerCmdOpenSpr = 40011;  // the kinds' openings follow each other
inline constexpr int kViewerCmdOpenGra = 40012;
inline constexpr int kViewerCmdOpenEft = 40013;

// String 1 ("version 0.14") and string 2 (the author's address).
extern const tchar* const kViewerVersionText;
extern const tchar* const kViewerAuthorAddress;

// What the string loads may hold, terminator included; the code-page build
// counts bytes and gets half.
inline constexpr std::size_t kVersionTextCapacity = kCodePageBuild ? 64 : 128;
inline constexpr std::size_t kAuthorAddressCapacity = kCodePageBuild ? 256 : 512;
inline constexpr std::size_t kAuthorAddressBuffer = 512;

inline constexpr std::size_t kViewerTitleCapacity = 58;
extern const tchar* const kViewerTitlePrefix;  // "　●~ - Vaskview "

inline constexpr int kHelpDialogId = 102;
inline constexpr int kAuthorAddressControl = 1001;
inline constexpr int kViewerIconId = 101;

extern const MenuItemLayout kViewerMenu[4];
inline constexpr int kViewerStatusEdges[] = {100, 250, 350, 570, 610, 670};
extern const DialogControlLayout kViewerHelpControls[10];
extern const DialogTemplateLayout kViewerHelpDialog;
extern const char* const kViewerIconRows[16];

// The whole description the desktop shell builds Vaskview's window from.
ShellLayout ViewerShellLayout();

// "　●~ - Vaskview " + versionText, bounded to capacity − 1 units.
void BuildViewerTitle(tchar* dst, std::size_t capacity, const tchar* versionText);

}  // namespace vask
