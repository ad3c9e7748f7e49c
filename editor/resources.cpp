/*
 * Holds the editor's fixed texts, menu, dialogs, pane classes and icon as constant tables, and
 * gathers them into one ShellLayout in EditorShellLayout. The tables are tied to other code by
 * their ids, class names and starting states, so a change here often needs its counterpart there.
 * The version text is built first, in a buffer of the caller, and then passed to BuildEditorTitle.
 * The command-line help is a separate plain text.
 */
#include "editor/resources.h"

#include <algorithm>

#include "core/program.h"
#include "editor/transparent_dialog.h"

namespace vask {

constexpr const tchar* kEditorVersionText = TX("version 0.04");
// Appended directly after the version, with no blank between: "version 0.04[俺専ver]".
constexpr const tchar* kEditorVersionSuffix = TX("[俺専ver]");
// Stands in for the container path: from " - Vaskmend " on, this title matches the one
// SetEditorTitle builds once a path is known.
constexpr const tchar* kEditorTitlePrefix = TX("　●~ - Vaskmend ");
constexpr const tchar* kEditorAuthorAddress = TX("https://vaskview.invalid/");

// Extended menu "main_menu": every item a command on the bar itself. The
// item of sixteen blanks opens spr containers; what needs a container or a
// picture starts grayed.
constexpr MenuItemLayout kEditorMenu[7] = {
    {kEditorCmdOpenGra, TX("   open gra (&G)")},
    {kEditorCmdOpenSpr, TX("                ")},
    {0, nullptr, true, false, true},
    {kEditorCmdOpenBmp, TX("   open bmp (&B)"), false},
    {kEditorCmdReplace, TX("   置換replace (&T)   "), false},
    {kEditorCmdSaveAsGra, TX("   save as gra ; a series of left img (&L)"), false},
    {kEditorCmdHelp, TX("Help(&H)"), true, true},
};

// Dialog 102 in dialog units. The key texts have two blanks before the colon.
constexpr DialogControlLayout kEditorHelpControls[8] = {
    {DialogControlKind::staticText, kNoControlId, 17, 14, 174, 8, TX("→right  : 次の画像へ進む(next img or frame)"),
     kCtlGroup},
    {DialogControlKind::staticText, kNoControlId, 17, 27, 174, 8, TX("←left  : 前の画像に戻る(prev img or frame)"),
     kCtlGroup},
    {DialogControlKind::staticText, kNoControlId, 17, 40, 174, 8, TX("↑up  : 着色方法 ＋(gra next coloring)"),
     kCtlGroup},
    {DialogControlKind::staticText, kNoControlId, 17, 53, 174, 8, TX("↓down  : 着色方法 －(gra prev coloring)"),
     kCtlGroup},
    {DialogControlKind::staticText, kNoControlId, 17, 66, 174, 8, TX("F1  : BMP出力(save as bmp ; gra on left window)"),
     kCtlGroup},
    {DialogControlKind::staticText, kNoControlId, 17, 79, 174, 8, TX("F2  : 無描画領域点滅(blink transparency color)"),
     kCtlGroup},
    {DialogControlKind::staticText, kNoControlId, 17, 95, 174, 8, kEditorAuthorAddress, kCtlCentre | kCtlVCentre},
    {DialogControlKind::pushButton, kIdCancel, 158, 108, 42, 14, TX("送金"), kCtlDefault | kCtlCentre},
};

// The six key lines sit 13 units apart, from y 14 to 79, and the address follows at 95. A seventh
// line at 92 would be 8 high and run into it, so the address, the button and the height of 129
// would have to move as well. Code can tell the button by its id kIdCancel, whatever its caption
// says.
constexpr DialogTemplateLayout kEditorHelpDialog = {
    kEditorHelpDialogId, TX("Help"), 207, 129, TX("ＭＳ Ｐゴシック"), 9, false, kEditorHelpControls,
};

// Dialog 104. The labels run backwards against the bars (red label 1006,
// blue label 1004). CANCEL is neither shown nor enabled: nothing can be
// taken back, every change is stored as it is made.
constexpr DialogControlLayout kTransparentDialogControls[10] = {
    {DialogControlKind::checkBox, kIdTransparentCheck, 17, 4, 188, 20,
     TX("以下の色を無描画領域とする\n(enable following transparency color)"), kCtlTabStop},
    {DialogControlKind::staticText, kIdRedLabel, 13, 37, 44, 8, TX("R : ")},
    {DialogControlKind::horizontalScrollBar, kIdRedBar, 66, 35, 93, 11, nullptr},
    {DialogControlKind::staticText, kIdGreenLabel, 13, 63, 44, 8, TX("G : ")},
    {DialogControlKind::horizontalScrollBar, kIdGreenBar, 66, 61, 93, 11, nullptr},
    {DialogControlKind::staticText, kIdBlueLabel, 13, 90, 44, 8, TX("B : ")},
    {DialogControlKind::horizontalScrollBar, kIdBlueBar, 66, 88, 93, 11, nullptr},
    {DialogControlKind::blackFrame, kNoControlId, 171, 51, 33, 33, nullptr, kCtlHidden},
    {DialogControlKind::pushButton, kIdCancel, 81, 115, 50, 14, TX("CANCEL"), kCtlHidden | kCtlDisabled},
    {DialogControlKind::pushButton, kIdOk, 157, 117, 50, 14, TX("OK"), kCtlDefault | kCtlTabStop},
};

// Each bar starts 2 units above its label, as with 35 and 37 for red. The bars end at x 159, which
// leaves the hidden 33 × 33 frame at 171 clear of them. The check box is 20 units high because its
// text has two lines.
constexpr DialogTemplateLayout kTransparentDialog = {
    kTransparentDialogId,
    TX("無描画領域指定(specify transparency color ; for bmp to gra conversion)"),
    227,
    157,
    TX("ＭＳ Ｐゴシック"),
    9,
    false,
    kTransparentDialogControls,
};

namespace {

// Only dialogs in this list reach the shell layout. The entries are constant copies, so each
// template has to be defined above this line.
constexpr DialogTemplateLayout kEditorDialogs[] = {kEditorHelpDialog, kTransparentDialog};

// Both panes are white where no canvas covers them.
constexpr PaneClassLayout kEditorPaneClasses[] = {{"img_data", 0xFFFFFF}, {"img_data2", 0xFFFFFF}};

// Each letter used in kEditorIconRows needs an entry here. The dot has none, so those cells get no
// colour from this table. The icon is 16 rows of 16 characters, and a changed row has to keep that
// width.
constexpr IconPaletteEntry kEditorIconPalette[] = {
    {'k', 0x101010}, {'d', 0x202020}, {'w', 0xF4F4F4}, {'r', 0xD84830}, {'y', 0xF0C020},
};

}  // namespace

// Icon group 101: the picture on the right goes into the frame on the left.
constexpr const char* kEditorIconRows[16] = {
    "kkkkkkkkkkkkkkkk", "kddddddkkwwwwwwk", "kddddddkkwwwwwwk", "kddrrddkkwwrrwwk",
    "kdrrrrdkkwrrrrwk", "kdrrrrdkkwrrrrwk", "kddrrddkkwwrrwwk", "kdrddrdkkwrwwrwk",
    "kddddddkkwwwwwwk", "kkkkkkkkkkkkkkkk", "................", "...y............",
    "..yy............", ".yyyyyyyyyyyyy..", "..yy............", "...y............",
};

// Everything assigned here is a constant that lives as long as the program, so the returned layout
// can be kept however it refers to the tables.
ShellLayout EditorShellLayout() {
  ShellLayout layout;
  layout.desktopFileName = "vaskmend";
  // UpdateEditorMenus leaves open bmp and replace untouched until it can judge them, so their
  // grayed start in this menu is what the user sees until then.
  layout.menu = kEditorMenu;
  layout.statusPartEdges = kEditorStatusEdges;
  layout.scrollBars = false;
  // The class names are the strings CreateLeftPaneWindow and CreateRightPaneWindow pass; a renamed
  // class has to change in both places.
  layout.paneClasses = kEditorPaneClasses;
  layout.dialogs = kEditorDialogs;
  layout.icon = {kEditorIconId, kEditorIconRows, kEditorIconPalette};
  return layout;
}

void BuildEditorVersionText(tchar* dst, std::size_t capacity) {
  // Taking the smaller of the two limits keeps the text within a caller's buffer that is shorter
  // than the constant, and within the constant when the buffer is longer.
  CopyText(dst, std::min(capacity, kEditorVersionLoadCapacity), kEditorVersionText);
  // Has to follow the copy, since it adds to the text already in dst.
  AppendText(dst, std::min(capacity, kEditorVersionAppendCapacity), kEditorVersionSuffix);
}

void BuildEditorTitle(tchar* dst, std::size_t capacity, const tchar* versionText) {
  CopyText(dst, capacity, kEditorTitlePrefix);
  // versionText is measured within kVersionCapacity units, so it must either end before that or be
  // a buffer of at least that size.
  AppendText(dst, capacity, tstring_view(versionText, TextLength(versionText, kVersionCapacity)));
}

std::string EditorHelpText() {
  // One string made of adjacent literals, so each line needs its own \n. The options, keys and the
  // 0.2 s delay are typed in by hand; when the behaviour changes, this text has to be changed with
  // it.
  return "Usage: vaskmend [--no-follow]\n"
         "\n"
         "Replaces frames of .gra and .spr sprite containers with BMP pictures.\n"
         "\n"
         "  --no-follow         does not read the imported BMP or the container again\n"
         "                      when another program changes it on disk (by default\n"
         "                      they are, once the file has stood still for 0.2 s; with\n"
         "                      unsaved replacements Vaskmend asks first)\n"
         "  -h, --help          shows this text\n"
         "\n"
         "Keys: Left/Right frames, Up/Down colouring, F1 save left frame as BMP,\n"
         "F2 blink; the menu (Alt) opens, imports, replaces and saves.\n"
         "\n"
         "Additions:\n"
         "  drop a .gra/.spr    opens it in the left pane, as the open commands do\n"
         "  drop a .bmp         imports it, as Alt+B does (once a container is loaded)\n"
         "  several files       the first one counts\n";
}

}  // namespace vask
