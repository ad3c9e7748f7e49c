#include "editor/main_window.h"

#include "core/export.h"
#include "core/render.h"
#include "editor/follow.h"
#include "editor/import.h"
#include "editor/open.h"
#include "editor/replace.h"

namespace vask {

namespace {

constexpr int kLeft = 0;
constexpr int kRight = 1;

void RunCommand(EditorApp& app, Ui& ui, int commandId);

bool HasCanvas(const EditorApp& app, int pane) { return app.state.panes[pane].HasCanvas(); }

void RepaintPane(EditorApp& app, Ui& ui, int pane) { ui.RepaintWindow(app.state.panes[pane].childWindow); }

void RenderLeft(EditorApp& app, Ui& ui, int phase) {
  if (!HasCanvas(app, kLeft)) return;
  RenderLeftPane(app.state, ui, phase);
  RepaintPane(app, ui, kLeft);
}

void RenderRight(EditorApp& app, Ui& ui, int phase) {
  if (!HasCanvas(app, kRight)) return;
  RenderRightPane(app.state, phase);
  RepaintPane(app, ui, kRight);
}

// Scheme and blink changes show in both panes: the right pane's runs are
// drawn as the loaded container's kind, so its greys follow the scheme too.
void RenderBoth(EditorApp& app, Ui& ui) {
  const int phase = app.state.view.blinkPhase;
  RenderLeft(app, ui, phase);
  RenderRight(app, ui, phase);
}

}  // namespace

void LoadEditorStrings(EditorApp& app) { BuildEditorVersionText(app.state.versionText, kVersionCapacity); }

void OnCreate(EditorApp& app, Ui& ui) {
  tchar title[kEditorTitleCapacity];
  BuildEditorTitle(title, std::size(title), app.state.versionText);
  ui.SetWindowTitle(kMainWindow, title);
  app.state.Create(kMainWindow);
  // The bar starts as laid out; the state then sets what it decides.
  for (const MenuItemLayout& item : kEditorMenu)
    if (!item.separator) ui.SetMenuItemEnabled(item.id, item.enabled);
  UpdateEditorMenus(app.state, ui);
}

bool OnCloseRequest(EditorApp& app, Ui& ui) {
  const FollowHold hold(app.holds);
  return SaveOrDropReplacements(app.state, ui);
}

void OnDestroy(EditorApp& app) {
  for (ImagePane& pane : app.state.panes) pane.canvas = std::vector<std::uint8_t>();
  for (ImagePane& pane : app.state.panes) pane = ImagePane{};
  app.state.file.bytes = std::vector<std::uint8_t>();
  app.state.probeBytes = std::vector<std::uint8_t>();
  app.state.encoded.runs = std::vector<std::uint8_t>();
  app.state.bmpBuffer = std::vector<std::uint8_t>();
}

void OnKeyDown(EditorApp& app, Ui& ui, int virtualKey) {
  const FollowHold hold(app.holds);
  ViewState& v = app.state.view;
  switch (virtualKey) {
    case kVkLeft:
    case kVkRight: {
      const int next = v.currentFrame + (virtualKey == kVkLeft ? -1 : 1);
      if (next < 0 || next >= app.state.file.frameCount) return;
      v.currentFrame = next;
      // Only the left pane changes: the right one keeps the imported picture.
      if (HasCanvas(app, kLeft)) {
        v.blinkPhase = 0;
        RenderLeft(app, ui, 0);
      }
      return;
    }
    case kVkUp:
    case kVkDown:
      if (virtualKey == kVkUp && v.colouringIndex < kLastColouringIndex) ++v.colouringIndex;
      if (virtualKey == kVkDown && v.colouringIndex > 0) --v.colouringIndex;
      RenderBoth(app, ui);
      return;
    case kVkF1:
      if (!HasCanvas(app, kLeft)) return;
      // The file gets the dark background whatever the blink showed; the
      // right pane keeps what it shows until its next render.
      v.blinkOn = 0;
      v.blinkPhase = 0;
      RenderLeftPane(app.state, ui, 0);
      SaveCanvasAsBmp(app.state, ui, kMainWindow);
      RepaintPane(app, ui, kLeft);
      return;
    case kVkF2:
      // Toggles even with nothing loaded: the first picture then blinks.
      if (v.blinkOn) v.blinkPhase = 0;
      v.blinkOn = v.blinkOn ? 0 : 1;
      RenderBoth(app, ui);
      return;
    default: return;
  }
}

void OnCommand(EditorApp& app, Ui& ui, int commandId) {
  const FollowHold hold(app.holds);
  RunCommand(app, ui, commandId);
  // An open, an import or a save under another name changes what is shown.
  FollowShownFiles(app, ui);
}

namespace {

void RunCommand(EditorApp& app, Ui& ui, int commandId) {
  switch (commandId) {
    case kEditorCmdHelp: {
      EditorHelpDialogProc proc;
      ui.RunModalDialog(kEditorHelpDialogId, kMainWindow, proc);
      return;
    }
    case kEditorCmdOpenSpr:
    case kEditorCmdOpenGra:
      OpenContainer(app.state, ui, commandId == kEditorCmdOpenSpr ? SpriteKind::spr : SpriteKind::gra,
                    [&app, &ui] { return SaveOrDropReplacements(app.state, ui); });
      return;
    case kEditorCmdReplace:
      ReplaceFrame(app.state, ui);
      // Drawn again whatever the answer was.
      RenderLeft(app, ui, app.state.view.blinkPhase);
      return;
    case kEditorCmdOpenBmp: ImportBitmap(app.state, ui); return;
    case kEditorCmdSaveAsGra: SaveContainer(app.state, ui); return;
    default: return;
  }
}

}  // namespace

void OnTimer(EditorApp& app, Ui& ui) {
  ViewState& v = app.state.view;
  if (!v.blinkOn) return;
  v.blinkPhase = (v.blinkPhase + 1) % 2;
  RenderBoth(app, ui);
}

void OnSize(Ui& ui) { ui.StatusBarSizeChanged(); }

void OnPointerMoveMain(Ui& ui) { ui.SetStatusText(2, TX("")); }

void OnPanePainted(Ui& ui) { ui.RepaintWindow(kStatusBar); }

void OnPanePointerMove(Ui& ui, int x, int y) {
  tchar text[32];
  // The position arrives as two unsigned 16-bit halves.
  FormatText(text, std::size(text), TX("(%3d,%3d)"), {x & 0xFFFF, y & 0xFFFF});
  ui.SetStatusText(2, text);
}

bool EditorHelpDialogProc::OnCommand(DialogControls& controls, std::uint32_t param) {
  if (param != static_cast<std::uint32_t>(kIdCancel)) return false;
  controls.EndDialog(1);
  return true;
}

void EditorShellHandlers::OnTimer(Ui& ui, int timerId) {
  switch (timerId) {
    case kContainerFollowTimerId: OnContainerFollowTick(app_, ui); return;
    case kBmpFollowTimerId: OnBmpFollowTick(app_, ui); return;
    case kFollowMessageTimerId: EndFollowMessage(ui, kFollowMessageTimerId); return;
    default: vask::OnTimer(app_, ui); return;
  }
}

void EditorShellHandlers::OnFileChanged(Ui& ui, int watchId) { OnShownFileChanged(app_, ui, watchId); }

std::span<const std::uint8_t> EditorShellHandlers::PaneCanvas(int paneIndex) {
  if (paneIndex != kLeft && paneIndex != kRight) return {};
  return app_.state.panes[static_cast<std::size_t>(paneIndex)].canvas;
}

}  // namespace vask
