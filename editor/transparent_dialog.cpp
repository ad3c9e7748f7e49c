#include "editor/transparent_dialog.h"

namespace vask {

std::int32_t TransparentColourValue(const TransparentChoice& choice) {
  if (!choice.enabled) return -1;
  return (choice.red << 16) | (choice.green << 8) | choice.blue;
}

void TransparentColourDialog::WriteLabels(DialogControls& controls) const {
  tchar text[32];
  FormatText(text, std::size(text), TX("R : %3d (%2.2X h)"), {choice_.red, choice_.red});
  controls.SetItemText(kIdRedLabel, text);
  FormatText(text, std::size(text), TX("G : %3d (%2.2X h)"), {choice_.green, choice_.green});
  controls.SetItemText(kIdGreenLabel, text);
  FormatText(text, std::size(text), TX("B : %3d (%2.2X h)"), {choice_.blue, choice_.blue});
  controls.SetItemText(kIdBlueLabel, text);
}

void TransparentColourDialog::ApplyBar(DialogControls& controls, int barId, int& value, int position) {
  const ScrollRecord record{0, 255, 0, position, false};
  value = controls.SetScrollInfo(barId, record, true);
}

bool TransparentColourDialog::OnInit(DialogControls& controls) {
  controls.SetCheck(kIdTransparentCheck, choice_.enabled);
  WriteLabels(controls);
  ApplyBar(controls, kIdRedBar, choice_.red, choice_.red);
  ApplyBar(controls, kIdGreenBar, choice_.green, choice_.green);
  ApplyBar(controls, kIdBlueBar, choice_.blue, choice_.blue);
  // The focus was not set here: the desktop picks none.
  return false;
}

bool TransparentColourDialog::OnCommand(DialogControls& controls, std::uint32_t param) {
  // OK and Esc end the dialog alike: every change is already stored.
  if (param == static_cast<std::uint32_t>(kIdOk) || param == static_cast<std::uint32_t>(kIdCancel)) {
    controls.EndDialog(1);
    return true;
  }
  // The box toggles its own mark; keep the value in step with it.
  if (param == static_cast<std::uint32_t>(kIdTransparentCheck)) choice_.enabled = !choice_.enabled;
  return false;
}

bool TransparentColourDialog::OnHScroll(DialogControls& controls, int controlId, int request, int thumbPosition) {
  if (controlId == 0) return true;
  int change = 0;
  bool thumb = false;
  switch (request) {
    case kScrollLineLeft: change = -1; break;
    case kScrollLineRight: change = 1; break;
    case kScrollPageLeft: change = -10; break;
    case kScrollPageRight: change = 10; break;
    case kScrollThumbPosition:
    case kScrollThumbTrack: thumb = true; break;
    default: return true;  // to the start, to the end, end of scrolling: nothing
  }
  int* value = nullptr;
  if (controlId == kIdRedBar) value = &choice_.red;
  if (controlId == kIdGreenBar) value = &choice_.green;
  if (controlId == kIdBlueBar) value = &choice_.blue;
  if (value != nullptr) ApplyBar(controls, controlId, *value, thumb ? thumbPosition : *value + change);
  WriteLabels(controls);
  return true;
}

std::int32_t ChooseTransparentColour(EditorState& s, Ui& ui) {
  TransparentColourDialog proc(s.transparent);
  ui.RunModalDialog(kTransparentDialogId, s.mainWindow, proc);
  return TransparentColourValue(s.transparent);
}

}  // namespace vask
