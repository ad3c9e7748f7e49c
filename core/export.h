#pragma once
// F1: the canvas on screen saved as a 24-bit BMP through the Save dialog,
// and the write-error boxes shared with container saving.
#include <cstdint>
#include <span>

#include "core/program.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace vask {

// "ファイル書き込みエラー" box with the text for the system error code.
const tchar* WriteErrorText(FileError errorCode);
void ShowWriteError(Ui& ui, FileError errorCode, WindowId owner);

// While one lives, a write in place that the file layer finds unfinished
// and puts back (or cannot) is told in a box over `owner`: the write-error
// caption, the warning icon and the file layer's one text for it. The
// desktop programs hold one for as long as their window runs.
class RollbackBoxes {
 public:
  RollbackBoxes(Ui& ui, WindowId owner);
  ~RollbackBoxes();
  RollbackBoxes(const RollbackBoxes&) = delete;
  RollbackBoxes& operator=(const RollbackBoxes&) = delete;
};

// The first imageBytes + 54 bytes of a pane's canvas: the BMP file.
std::span<const std::uint8_t> CanvasFileBytes(const ImagePane& pane);

// Writes the canvas as a BMP through the atomic writer. 0 or an error code.
FileError WriteCanvasBmp(const ImagePane& pane, const tchar* path);

// Vaskview's and Vaskmend's F1 export (the caller has rendered phase 0).
void SaveCanvasAsBmp(ViewerState& s, Ui& ui, WindowId owner);
void SaveCanvasAsBmp(EditorState& s, Ui& ui, WindowId owner);

}  // namespace vask
