/*
 * Draws container frames and the editor's encoded runs into pane canvases, and writes the status
 * texts and default BMP name that go with them. The viewer draws straight from RenderFrame, while
 * both editor panes go through RenderRuns, which checks the canvas size first. Pixels start
 * kBmpHeaderBytes into a canvas. A pane without a canvas ends its render before any text is
 * written.
 */
#include "core/render.h"

#include <algorithm>

#include "core/colouring.h"

namespace vask {

void MakeDefaultBmpName(tchar* dst, std::size_t capacity, const tchar* containerPath, int extensionPosition,
                        int currentFrame) {
  if (capacity == 0) return;
  CopyText(dst, capacity, tstring_view(containerPath, TextLength(containerPath, kPathCapacity)));
  std::size_t at = TextLength(dst, capacity);
  // extensionPosition is the character after the dot, hence the minus one: for "abc.gra" it is 4,
  // so the suffix starts at 3, over the dot. At 0, or past the copied text, the suffix follows the
  // whole name.
  if (extensionPosition > 0 && static_cast<std::size_t>(extensionPosition) <= at)
    at = static_cast<std::size_t>(extensionPosition) - 1;
  if (at >= capacity) return;
  FormatText(dst + at, capacity - at, TX("_%2.2d.bmp"), {currentFrame + 1});
}

// The phase comes from the argument; view.blinkPhase is not read.
DrawMode ViewerDrawMode(SpriteKind kind, const ViewState& view, int blinkPhase) {
  DrawMode mode;
  mode.kind = kind;
  mode.blinkPhase = blinkPhase;
  mode.maskOn = view.maskOn != 0;
  mode.translucentOn = view.translucentOn != 0;
  mode.greyScheme = SchemeColours(view.colouringIndex);
  mode.zeroPadding = true;
  return mode;
}

DrawMode EditorDrawMode(SpriteKind kind, const ViewState& view, int blinkPhase) {
  DrawMode mode;
  mode.kind = kind == SpriteKind::gra ? SpriteKind::gra : SpriteKind::spr;
  mode.blinkPhase = blinkPhase;
  mode.greyScheme = SchemeColours(view.colouringIndex);
  mode.zeroPadding = false;
  return mode;
}

void WriteViewerStatus(const ViewerState& s, Ui& ui) {
  tchar buf[256];
  FormatText(buf, std::size(buf), TX("画像枚数 %2d/%2d"), {s.view.currentFrame + 1, s.file.frameCount});
  ui.SetStatusText(0, buf);
  FormatText(buf, std::size(buf), TX("キャンバスサイズ %dx%d"), {s.file.width, s.file.height});
  ui.SetStatusText(1, buf);
  FormatSchemeStatus(buf, std::size(buf), s.view.colouringIndex);
  ui.SetStatusText(3, buf);
  // One part serves both switches, and blink hides mask when both are on.
  ui.SetStatusText(4, s.view.blinkOn ? TX("blink") : (s.view.maskOn ? TX("mask") : TX("")));
  ui.SetStatusText(5, s.view.translucentOn ? TX("eft半透明") : TX(""));
}

void WriteEditorStatus(const EditorState& s, Ui& ui) {
  tchar buf[256];
  FormatText(buf, std::size(buf), TX("画像枚数 %2d/%2d"), {s.view.currentFrame + 1, s.file.frameCount});
  ui.SetStatusText(0, buf);
  FormatText(buf, std::size(buf), TX("キャンバスサイズ %dx%d"), {s.left.width, s.left.height});
  ui.SetStatusText(1, buf);
  FormatSchemeStatus(buf, std::size(buf), s.view.colouringIndex);
  ui.SetStatusText(3, buf);
}

void RenderFrame(ViewerState& s, Ui& ui, int blinkPhase) {
  if (!s.pane.HasCanvas()) return;
  DrawFrame(std::span(s.pane.canvas).subspan(kBmpHeaderBytes), s.geometry, FrameBytes(s.file, s.view.currentFrame),
            ViewerDrawMode(s.file.kind, s.view, blinkPhase));
  WriteViewerStatus(s, ui);
  MakeDefaultBmpName(s.defaultBmpName, std::size(s.defaultBmpName), s.file.containerPath, s.file.extensionPosition,
                     s.view.currentFrame);
}

// A frame ends where the next record starts, so the last frame needs a record after it: offsets
// 100 and 160 give 60 bytes. A bad frame number or inconsistent records give an empty span.
std::span<const std::uint8_t> EditorFrameBytes(const EditorState& s, int frame) {
  if (frame < 0 || frame >= s.file.frameCount) return {};
  const FrameRecord& a = s.file.frameRecords[frame];
  const FrameRecord& b = s.file.frameRecords[frame + 1];
  if (a.start == nullptr || b.start == nullptr || b.offset < a.offset || b.offset > s.file.length) return {};
  return {a.start, static_cast<std::size_t>(b.offset - a.offset)};
}

void RenderRuns(EditorState& s, std::span<const std::uint8_t> runs, int paneIndex, int blinkPhase, int imageBytes,
                int width, int height) {
  if (paneIndex < 0 || paneIndex > 1) return;
  ImagePane& pane = s.panes[paneIndex];
  if (!pane.HasCanvas()) return;
  const CanvasGeometry g = MakeCanvasGeometry(width, height);
  // The caller's byte count must match the one worked out from width and height, and the canvas
  // must hold it after the header; otherwise the pane keeps its old picture.
  if (g.imageBytes != imageBytes || kBmpHeaderBytes + static_cast<std::size_t>(imageBytes) > pane.canvas.size()) return;
  DrawFrame(std::span(pane.canvas).subspan(kBmpHeaderBytes), g, runs, EditorDrawMode(s.file.kind, s.view, blinkPhase));
}

void RenderLeftPane(EditorState& s, Ui& ui, int blinkPhase) {
  if (!s.panes[0].HasCanvas()) return;
  RenderRuns(s, EditorFrameBytes(s, s.view.currentFrame), 0, blinkPhase, s.left.imageBytes, s.left.width,
             s.left.height);
  // Written even when RenderRuns has turned the size down.
  WriteEditorStatus(s, ui);
}

// The size comes from the pane's own header fields, since the imported BMP's canvas may differ
// from the container's.
void RenderRightPane(EditorState& s, int blinkPhase) {
  const ImagePane& pane = s.panes[1];
  if (!pane.HasCanvas()) return;
  const std::size_t end = std::min(s.encoded.end, s.encoded.runs.size());
  RenderRuns(s, std::span<const std::uint8_t>(s.encoded.runs.data(), end), 1, blinkPhase, pane.InfoImageBytes(),
             pane.InfoWidth(), pane.InfoHeight());
}

}  // namespace vask
