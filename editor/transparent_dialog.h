#pragma once
// Dialog 104: whether one colour of an imported BMP becomes transparent, and
// which. The values live in EditorState::transparent and are kept for the
// whole run, so every import starts from the previous choice.
#include <cstdint>

#include "core/program.h"
#include "platform/ui.h"

namespace vask {

inline constexpr int kTransparentDialogId = 104;

// Control ids of dialog 104. The labels run backwards against the bars
// (red label 1006, blue label 1004); the template was laid out that way.
inline constexpr int kIdTransparentCheck = 1000;
inline constexpr int kIdRedBar = 1001;
inline constexpr int kIdGreenBar = 1002;
inline constexpr int kIdBlueBar = 1003;
inline constexpr int kIdBlueLabel = 1004;
inline constexpr int kIdGreenLabel = 1005;
inline constexpr int kIdRedLabel = 1006;

// Scroll request codes as the bars send them.
inline constexpr int kScrollLineLeft = 0;
inline constexpr int kScrollLineRight = 1;
inline constexpr int kScrollPageLeft = 2;
inline constexpr int kScrollPageRight = 3;
inline constexpr int kScrollThumbPosition = 4;
inline constexpr int kScrollThumbTrack = 5;

// 0x00RRGGBB when a colour is chosen, -1 (no pixel has that value) when not.
std::int32_t TransparentColourValue(const TransparentChoice& choice);

// The dialog's procedure. Every change is stored at once; there is no cancel.
class TransparentColourDialog : public DialogProc {
 public:
  explicit TransparentColourDialog(TransparentChoice& choice) : choice_(choice) {}

  bool OnInit(DialogControls& controls) override;
  bool OnCommand(DialogControls& controls, std::uint32_t param) override;
  bool OnHScroll(DialogControls& controls, int controlId, int request, int thumbPosition) override;

 private:
  void WriteLabels(DialogControls& controls) const;
  // Applies 0..255 with the given position to a bar; stores what it accepted.
  static void ApplyBar(DialogControls& controls, int barId, int& value, int position);

  TransparentChoice& choice_;
};

// Runs dialog 104 owned by the main window and returns the chosen colour.
std::int32_t ChooseTransparentColour(EditorState& s, Ui& ui);

}  // namespace vask
