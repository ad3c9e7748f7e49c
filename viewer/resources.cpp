/*
 * Holds the viewer's fixed texts, menu, help dialog, pane class and icon as constant tables, which
 * ViewerShellLayout gathers into one ShellLayout for the shell. BuildViewerTitle joins the title
 * prefix and the version text for the time before a container is opened. The tables are constants
 * at namespace scope, so they last for the whole run.
 */
#include "viewer/resources.h"

#include "core/program.h"

namespace vask {

// LoadViewerStrings copies this into the state; the start-up title and the title with a path both
// read it from there.
constexpr const tchar* kViewerVersionText = TX("version 0.14");
constexpr const tchar* kViewerAuthorAddress = TX("https://vaskview.invalid/");
// Stays in the title until the first open, when SetViewerTitle puts the container's path in its
// place.
constexpr const tchar* kViewerTitlePrefix = TX("　●~ - Vaskview ");

// Menu "main_menu": four commands on the bar itself, Help at the right end.
constexpr MenuItemLayout kViewerMenu[4] = {
    {kViewerCmdOpenSpr, TX("   open spr (&S)")},
    {kViewerCmdOpenGra, TX("   open gra (&G)")},
    {kViewerCmdOpenEft, TX("   open eft (&E)")},
    {kViewerCmdHelp, TX("Help(&H)"), true, true},
};

// Dialog 102 in dialog units. The key texts have two blanks before the colon.
constexpr DialogControlLayout kViewerHelpControls[10] = {
    {DialogControlKind::staticText, kNoControlId, 17, 14, 181, 8, TX("→right  : 次の画像へ進む(next img or frame)"),
     kCtlGroup},
    {DialogControlKind::staticText, kNoControlId, 17, 27, 181, 8, TX("←left  : 前の画像に戻る(prev img or frame)"),
     kCtlGroup},
    {DialogControlKind::staticText, kNoControlId, 17, 40, 181, 8, TX("↑up  : 着色方法 ＋(gra next coloring)"),
     kCtlGroup},
    {DialogControlKind::staticText, kNoControlId, 17, 53, 181, 8, TX("↓down  : 着色方法 －(gra prev coloring)"),
     kCtlGroup},
    {DialogControlKind::staticText, kNoControlId, 17, 66, 181, 8, TX("F1  : BMP出力(save as bmp ; gra on left window)"),
     kCtlGroup},
    {DialogControlKind::staticText, kNoControlId, 17, 79, 181, 8, TX("F2  : 無描画領域点滅(blink transparency color)"),
     kCtlGroup},
    {DialogControlKind::staticText, kNoControlId, 17, 92, 181, 8,
     TX("F3  : マスク画像 (アルファチャンネル)表示(alpha mask)"), kCtlGroup},
    {DialogControlKind::staticText, kNoControlId, 17, 105, 181, 8, TX("F4  : .eft 半透明 ON/OFF(eft translucent)"),
     kCtlGroup},
    {DialogControlKind::edit, kAuthorAddressControl, 17, 121, 181, 12, TX(""),
     kCtlReadOnly | kCtlCentre | kCtlAutoHScroll | kCtlTabStop},
    {DialogControlKind::pushButton, kIdCancel, 158, 138, 42, 14, TX("送金"), kCtlDefault | kCtlCentre},
};

// Controls have to fit into these 207 by 159 units: the button, the lowest of them, ends at 138 +
// 14 = 152.
constexpr DialogTemplateLayout kViewerHelpDialog = {
    kHelpDialogId, TX("Help"), 207, 159, TX("ＭＳ Ｐゴシック"), 9, false, kViewerHelpControls,
};

namespace {

constexpr DialogTemplateLayout kViewerDialogs[] = {kViewerHelpDialog};

// The name must match the className that CreateImageWindow puts into its layout.
constexpr PaneClassLayout kViewerPaneClasses[] = {{"img_data", 0x000000}};

// One colour for each character used in kViewerIconRows; a new character in the rows needs an
// entry here.
constexpr IconPaletteEntry kViewerIconPalette[] = {
    {'k', 0x101010}, {'w', 0xE8E8E8}, {'d', 0x202020}, {'y', 0xF0C020},
    {'g', 0x48C868}, {'G', 0x207840}, {'e', 0xFFFFFF}, {'p', 0x000000},
};

}  // namespace

// Icon group 101: a small slime on the dark canvas grey, under a star.
constexpr const char* kViewerIconRows[16] = {
    "kkkkkkkkkkkkkkkk", "kwwwwwwwwwwwwwwk", "kwddddddddddddwk", "kwdddddddddyddwk",
    "kwddddddddyyydwk", "kwdddddddddyddwk", "kwddddggggddddwk", "kwdddggggggdddwk",
    "kwddggeggeggddwk", "kwddggpggpggddwk", "kwdgggggggggGdwk", "kwdGggggggggGdwk",
    "kwddGGGGGGGGddwk", "kwddddddddddddwk", "kwwwwwwwwwwwwwwk", "kkkkkkkkkkkkkkkk",
};

// Fields not set here keep the defaults of ShellLayout.
ShellLayout ViewerShellLayout() {
  ShellLayout layout;
  layout.desktopFileName = "vaskview";
  layout.menu = kViewerMenu;
  layout.statusPartEdges = kViewerStatusEdges;
  layout.scrollBars = true;
  layout.paneClasses = kViewerPaneClasses;
  layout.dialogs = kViewerDialogs;
  layout.icon = {kViewerIconId, kViewerIconRows, kViewerIconPalette};
  return layout;
}

void BuildViewerTitle(tchar* dst, std::size_t capacity, const tchar* versionText) {
  // The copy starts the text afresh and the append continues it, so their order matters. Both are
  // given the capacity of the whole buffer, not the room that is left.
  CopyText(dst, capacity, kViewerTitlePrefix);
  AppendText(dst, capacity, tstring_view(versionText, TextLength(versionText, kVersionCapacity)));
}

}  // namespace vask
