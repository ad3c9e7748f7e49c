#pragma once
// The editor's two dialog templates as data, in dialog units, for the
// desktop layer to build its dialogs from: 102 (help) and 104 (transparent
// colour). Controls are listed top to bottom, in tab order.
#include <array>
#include <span>

#include "core/text.h"

namespace vask {

enum class DialogControlKind {
  autoCheckBox,       // toggles its own mark
  staticText,
  horizontalScrollBar,
  blackFrame,         // static black frame
  pushButton,
  defaultPushButton,
};

enum class TextAlign { left, centre };

struct DialogControlTemplate {
  int id;  // -1: no id
  DialogControlKind kind;
  int x, y, width, height;
  const tchar* text;
  bool visible = true;
  bool enabled = true;
  bool tabStop = false;
  bool group = false;          // starts a group
  bool multiline = false;      // label wraps onto a second line
  TextAlign align = TextAlign::left;
  bool centreVertically = false;
};

struct DialogTemplate {
  int id;
  const tchar* title;
  int width, height;
  const tchar* fontName;
  int fontPoints;
  bool closeBox;        // both dialogs have none
  bool setForeground;   // brought to the foreground when shown
  std::span<const DialogControlTemplate> controls;
};

inline constexpr const tchar* kDialogFont = TX("ＭＳ Ｐゴシック");

// --- 104: transparent colour -----------------------------------------------
inline constexpr std::array<DialogControlTemplate, 10> kTransparentDialogControls{{
    {1000, DialogControlKind::autoCheckBox, 17, 4, 188, 20,
     TX("以下の色を無描画領域とする\n(enable following transparency color)"), true, true, true, false, true},
    {1006, DialogControlKind::staticText, 13, 37, 44, 8, TX("R : ")},
    {1001, DialogControlKind::horizontalScrollBar, 66, 35, 93, 11, TX("")},
    {1005, DialogControlKind::staticText, 13, 63, 44, 8, TX("G : ")},
    {1002, DialogControlKind::horizontalScrollBar, 66, 61, 93, 11, TX("")},
    {1004, DialogControlKind::staticText, 13, 90, 44, 8, TX("B : ")},
    {1003, DialogControlKind::horizontalScrollBar, 66, 88, 93, 11, TX("")},
    // Never drawn into; kept so the layout matches the resource.
    {-1, DialogControlKind::blackFrame, 171, 51, 33, 33, TX(""), false},
    // Neither visible nor enabled: the dialog has no way to cancel.
    {2, DialogControlKind::pushButton, 81, 115, 50, 14, TX("CANCEL"), false, false},
    {1, DialogControlKind::defaultPushButton, 157, 117, 50, 14, TX("OK"), true, true, true},
}};

inline constexpr DialogTemplate kTransparentDialogTemplate{
    104,
    TX("無描画領域指定(specify transparency color ; for bmp to gra conversion)"),
    227,
    157,
    kDialogFont,
    9,
    false,
    false,
    kTransparentDialogControls,
};

// --- 102: help ---------------------------------------------------------------
inline constexpr const tchar* kEditorWebAddress = TX("https://vask.example.org/");

inline constexpr std::array<DialogControlTemplate, 8> kEditorHelpDialogControls{{
    {-1, DialogControlKind::staticText, 17, 14, 174, 8, TX("→right  : 次の画像へ進む(next img or frame)"), true, true,
     false, true},
    {-1, DialogControlKind::staticText, 17, 27, 174, 8, TX("←left  : 前の画像に戻る(prev img or frame)"), true, true,
     false, true},
    {-1, DialogControlKind::staticText, 17, 40, 174, 8, TX("↑up  : 着色方法 ＋(gra next coloring)"), true, true,
     false, true},
    {-1, DialogControlKind::staticText, 17, 53, 174, 8, TX("↓down  : 着色方法 －(gra prev coloring)"), true, true,
     false, true},
    {-1, DialogControlKind::staticText, 17, 66, 174, 8, TX("F1  : BMP出力(save as bmp ; gra on left window)"), true,
     true, false, true},
    {-1, DialogControlKind::staticText, 17, 79, 174, 8, TX("F2  : 無描画領域点滅(blink transparency color)"), true,
     true, false, true},
    {-1, DialogControlKind::staticText, 17, 95, 174, 8, kEditorWebAddress, true, true, false, false, false,
     TextAlign::centre, true},
    {2, DialogControlKind::defaultPushButton, 158, 108, 42, 14, TX("送金"), true, true, false, false, false,
     TextAlign::centre},
}};

inline constexpr DialogTemplate kEditorHelpDialogTemplate{
    102, TX("Help"), 207, 129, kDialogFont, 9, false, true, kEditorHelpDialogControls,
};

}  // namespace vask
