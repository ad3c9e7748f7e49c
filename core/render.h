#pragma once
// The programs' renders: a frame drawn into a pane's canvas (format/render.h
// does the drawing), the status texts and the default BMP name.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/canvas.h"
#include "core/container.h"
#include "core/program.h"
#include "format/blend.h"
#include "format/render.h"
#include "format/rgb565.h"
#include "platform/ui.h"

namespace vask {

// How Vaskview's image window and Vaskmend's panes draw a frame of `kind`
// with the view's switches (the editor draws anything but gra as spr).
DrawMode ViewerDrawMode(SpriteKind kind, const ViewState& view, int blinkPhase);
DrawMode EditorDrawMode(SpriteKind kind, const ViewState& view, int blinkPhase);

// Vaskview: draws frame currentFrame into its pane, then the status texts
// (parts 0, 1, 3, 4, 5) and the default BMP name. No canvas: does nothing.
void RenderFrame(ViewerState& s, Ui& ui, int blinkPhase);

// Vaskmend: draws a run list into pane 0 or 1, treating the runs as the
// loaded container's kind. No canvas: does nothing. Sets no status text.
void RenderRuns(EditorState& s, std::span<const std::uint8_t> runs, int paneIndex, int blinkPhase, int imageBytes,
                int width, int height);

// Vaskmend: the current frame into the left pane, then status parts 0, 1, 3.
void RenderLeftPane(EditorState& s, Ui& ui, int blinkPhase);

// Vaskmend: the encoded frame into the right pane with its own canvas size.
void RenderRightPane(EditorState& s, int blinkPhase);

// The bytes of the editor's current frame, from its FrameRecord table.
std::span<const std::uint8_t> EditorFrameBytes(const EditorState& s, int frame);

// containerPath with everything from the extension's dot replaced by
// "_%2.2d.bmp" of frame + 1 (abc.gra, fifth frame: abc_05.bmp).
void MakeDefaultBmpName(tchar* dst, std::size_t capacity, const tchar* containerPath, int extensionPosition,
                        int currentFrame);

// The status texts a render writes, as they would show.
void WriteViewerStatus(const ViewerState& s, Ui& ui);
void WriteEditorStatus(const EditorState& s, Ui& ui);

}  // namespace vask
