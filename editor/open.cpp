/*
 * Opens and reloads sprite containers in the left pane and keeps the pane windows, menu states and
 * title in step with them. Every path in reads and checks the file in s.probeBytes first, and
 * s.file is replaced only after the checks have passed. From there the order matters: commit the
 * bytes, rebuild the frame records over them, set the canvas geometry, make and draw the canvas,
 * then create or repaint the child window. Menus are judged from the geometry and the replacement
 * flags, so they are updated after both are set.
 */
#include "editor/open.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/file_dialogs.h"
#include "core/render.h"
#include "editor/resources.h"

namespace vask {

namespace {

// A pane's child window shows at most the top-left 256 × 256 of its canvas.
void CreatePaneWindowFor(EditorState& s, Ui& ui, int index, const char* className, int x) {
  ImagePane& pane = s.panes[index];
  // A window that exists keeps its old size. When the canvas size changes, the caller has to
  // destroy it and reset childWindow to kNoWindow first.
  if (pane.childWindow != kNoWindow) return;
  PaneWindowLayout layout;
  layout.className = className;
  layout.parent = s.mainWindow;
  layout.x = x;
  layout.y = 10;
  // The size comes from the pane's canvas, so the canvas must be made before the window. A 640 ×
  // 200 canvas gets a 256 × 200 window.
  layout.width = std::min(pane.InfoWidth(), 256);
  layout.height = std::min(pane.InfoHeight(), 256);
  layout.paneIndex = index;
  pane.childWindow = ui.CreatePaneWindow(layout);
}

}  // namespace

tstring EditorRefusalText(OpenFailure failure, const tchar* path) {
  switch (failure) {
    case OpenFailure::none: return {};
    case OpenFailure::extension: return TX("違う拡張子のファイル開くなよカス！");
    case OpenFailure::tooLarge: return Format(TX("%s の\nファイルサイズがでかすぎるんだよボケが！"), {path});
    // A file that cannot be opened (held by another program, no permission)
    // is reported as a failed read: nothing was read from it.
    case OpenFailure::cannotOpen:
    case OpenFailure::readFailed: return ReadFailedText(path);
    case OpenFailure::badSignature:
      return Format(TX("%s は\n違う種類のファイルか、又は、未対応バージョンです。"), {path});
    case OpenFailure::badFrameCount:
      // The text says "this many or more", hence the + 1: the limit itself is still allowed, so a
      // limit of 100 would read as 101 or more.
      return Format(TX("%s の\n画像枚数が%d枚以上か、0枚になってます。"), {path, kEditorFrameLimit + 1});
    case OpenFailure::badCanvasSize: return Format(TX("%s の\nキャンバスサイズが変です。"), {path});
    case OpenFailure::badFrameOffsets: return Format(TX("%s \nファイルがなんか変。"), {path});
    case OpenFailure::pathTooLong: return PathTooLongToOpenText(path);
    case OpenFailure::notRegularFile: return NotRegularFileText(path);
  }
  // Reached only by a value outside the enumerators. With no default label above, a compiler can
  // warn when a new OpenFailure has no text.
  return {};
}

void SetEditorTitle(const EditorState& s, Ui& ui) {
  // Reads containerPath as it stands, so a caller that changes the path has to store it before
  // calling this.
  tstring title(s.file.containerPath, TextLength(s.file.containerPath, kPathCapacity));
  title += TX(" - Vaskmend ");
  title += tstring_view(s.versionText, TextLength(s.versionText, kVersionCapacity));
  ui.SetWindowTitle(s.mainWindow, title.c_str());
}

ProbeResult LoadEditorContainer(EditorState& s, Ui& ui, const tchar* path, SpriteKind kind) {
  if (kind == SpriteKind::eft) return ProbeFailure(OpenFailure::extension);
  FileError err = FileError::none;
  InputFile file = InputFile::Open(path, &err);
  if (!file.IsOpen()) return ProbeFailure(OpenFailureFor(err), err);
  // The overload with an open file does the rest, under its default limit kEditorFrameLimit.
  return LoadEditorContainer(s, ui, path, kind, file);
}

ProbeResult LoadEditorContainer(EditorState& s, Ui& ui, const tchar* path, SpriteKind kind, InputFile& file,
                                int frameLimit) {
  if (kind == SpriteKind::eft) return ProbeFailure(OpenFailure::extension);
  ProbeResult r = ProbeOpenFileSized(file, kind, frameLimit, s.probeBytes);
  // A refused file has touched s.probeBytes at most; s.file still holds the previous container.
  if (r.failure != OpenFailure::none) return r;
  CommitProbe(s.file, s.probeBytes, r, kind);
  // Frame records hold pointers into s.file.bytes, so they are rebuilt after each commit; the old
  // ones describe the previous container.
  BuildFrameRecords(s.file.bytes.data(), s.file.frameIndex, s.file.frameCount, s.file.frameRecords);
  s.left = MakeCanvasGeometry(r.header.width, r.header.height);
  s.view.currentFrame = 0;
  SetPathFromArgument(s.file, path);
  // The container is already committed here, so a canvas that cannot be made only skips the
  // drawing and r still reports success.
  if (MakeCanvas(s.panes[0], s.left, kEditorSpareBytes)) RenderLeftPane(s, ui, s.view.blinkPhase);
  return r;
}

void UpdateEditorMenus(const EditorState& s, Ui& ui) {
  const ImagePane& left = s.panes[0];
  const ImagePane& right = s.panes[1];
  // Open bmp and replace need a canvas to be judged; without one they keep
  // what they show: grayed from the start, since nothing else enables them.
  std::optional<bool> openBmp, replace;
  if (left.HasCanvas()) openBmp = true;
  // Compares the right picture with s.left, the container's geometry, so s.left must be current
  // before the call. A 128 × 96 picture against a 128 × 64 container grays replace.
  if (right.HasCanvas()) replace = right.InfoWidth() == s.left.width && right.InfoHeight() == s.left.height;
  const std::pair<int, std::optional<bool>> states[] = {
      {kEditorCmdOpenGra, true},
      {kEditorCmdOpenSpr, true},
      {kEditorCmdOpenBmp, openBmp},
      {kEditorCmdReplace, replace},
      {kEditorCmdSaveAsGra, s.replacedSinceOpen},
      {kEditorCmdHelp, true},
  };
  for (const auto& [id, enabled] : states)
    if (enabled) ui.SetMenuItemEnabled(id, *enabled);
}

ReloadResult ReloadContainer(EditorState& s, Ui& ui, const std::function<bool()>& mayReplace) {
  InputFile file;
  ProbeResult r;
  // `file` is handed in from here so that the same open file can give its identity below, instead
  // of looking up the path a second time.
  const ReloadResult probed =
      ProbeFollowedFile(s.file.containerPath, s.file.kind, kEditorFrameLimit, s.probeBytes, file, r);
  if (probed.outcome != ReloadResult::reloaded) return probed;
  // An empty mayReplace means nobody has to be asked. Nothing but the probe buffer has been filled
  // so far, so refusing costs nothing.
  if (mayReplace && !mayReplace()) return {ReloadResult::refused};

  // Has to be worked out before CommitProbe, while s.file still holds the old width and height.
  const bool sameSize = r.header.width == s.file.width && r.header.height == s.file.height;
  CommitProbe(s.file, s.probeBytes, r, s.file.kind);
  BuildFrameRecords(s.file.bytes.data(), s.file.frameIndex, s.file.frameCount, s.file.frameRecords);
  s.diskIdentityKnown = file.Info(s.diskIdentity);
  s.unsavedReplacements = false;
  s.replacedSinceOpen = false;
  // Frames count from 0, so the last one is frameCount - 1: with frame 9 shown and 6 frames left,
  // min(9, 5) shows frame 5.
  s.view.currentFrame = std::min(s.view.currentFrame, static_cast<int>(s.file.frameCount) - 1);
  ImagePane& left = s.panes[0];
  if (!sameSize || !left.HasCanvas()) {
    s.left = MakeCanvasGeometry(r.header.width, r.header.height);
    // CreateLeftPaneWindow leaves an existing window alone, so the one with the old size has to go
    // first.
    if (left.childWindow != kNoWindow) {
      ui.DestroyWindow(left.childWindow);
      left.childWindow = kNoWindow;
    }
    if (!MakeCanvas(left, s.left, kEditorSpareBytes)) {
      // The new container is in memory even without a canvas, so the menus still follow it and the
      // result is still reloaded.
      UpdateEditorMenus(s, ui);
      return {ReloadResult::reloaded};
    }
  }
  RenderLeftPane(s, ui, s.view.blinkPhase);
  CreateLeftPaneWindow(s, ui);
  // When the window was kept, creating it again did nothing; the repaint is what brings the new
  // pixels onto the screen.
  ui.RepaintWindow(left.childWindow);
  UpdateEditorMenus(s, ui);
  return {ReloadResult::reloaded};
}

void CreateLeftPaneWindow(EditorState& s, Ui& ui) { CreatePaneWindowFor(s, ui, 0, "img_data", 10); }
// The left window starts at x 10 and is at most 256 wide, so it ends by 266 and cannot reach this
// one at 300.
void CreateRightPaneWindow(EditorState& s, Ui& ui) { CreatePaneWindowFor(s, ui, 1, "img_data2", 300); }

void OpenContainer(EditorState& s, Ui& ui, SpriteKind kind, const std::function<bool()>& mayReplace,
                   const tchar* givenPath) {
  if (kind == SpriteKind::eft) return;  // the editor never opens eft
  const int blinkWas = s.view.blinkOn;
  s.view.blinkOn = 0;

  const FileFilter filters[] = {KindFilter(kind)};
  FileDialogRequest req;
  req.owner = s.mainWindow;
  req.filters = filters;
  req.title = nullptr;
  req.buffer = s.dialogPath;
  req.capacity = kDialogPathCapacity;
  req.mustExist = true;
  // With either source the path is read from s.dialogPath, the buffer given in the request, so the
  // checks below are the same for both.
  const FileDialogResult chosen = givenPath ? TakeGivenFile(ui, req, givenPath) : ChooseFileToOpen(ui, req);
  if (!chosen.ok) return;
  const tchar* path = s.dialogPath;

  if (!ExtensionMatches(path, chosen.extensionPosition, kind)) {
    ShowRefusal(ui, s.mainWindow, EditorRefusalText(OpenFailure::extension, path));
    return;
  }
  // containerPath and the title hold 259 units; a longer path is refused
  // before anything changes.
  if (TextLength(path, kDialogPathCapacity) >= kPathCapacity) {
    ShowRefusal(ui, s.mainWindow, EditorRefusalText(OpenFailure::pathTooLong, path));
    return;
  }
  FileError err = FileError::none;
  InputFile file = InputFile::Open(path, &err);
  // The probe fills s.probeBytes only, so a refusal leaves the container on screen as it was.
  const ProbeResult r = file.IsOpen() ? ProbeOpenFile(file, kind, kEditorFrameLimit, s.probeBytes)
                                      : ProbeFailure(OpenFailureFor(err), err);
  if (r.failure != OpenFailure::none) {
    ShowRefusal(ui, s.mainWindow, EditorRefusalText(r.failure, path));
    return;
  }
  // Only now is it certain that the container on screen would go. A save
  // made on the way puts its own path into the dialog's buffer; the open
  // goes on with the file that was chosen.
  if (mayReplace) {
    const tstring chosenPath(path, TextLength(path, kDialogPathCapacity));
    if (!mayReplace()) return;
    CopyText(s.dialogPath, kDialogPathCapacity, chosenPath);
  }

  // From here on there is no early return: the old container is gone and the rest of the state has
  // to follow the new one.
  CommitProbe(s.file, s.probeBytes, r, kind);
  BuildFrameRecords(s.file.bytes.data(), s.file.frameIndex, s.file.frameCount, s.file.frameRecords);
  s.left = MakeCanvasGeometry(r.header.width, r.header.height);
  s.unsavedReplacements = false;
  s.replacedSinceOpen = false;
  s.diskIdentityKnown = file.Info(s.diskIdentity);

  const ImagePane& right = s.panes[1];
  // With a picture on the right, one of the two boxes appears on each open, even when the match is
  // the same as before.
  if (right.HasCanvas()) {
    if (right.InfoWidth() == s.left.width && right.InfoHeight() == s.left.height) {
      ui.MessageBox(
          s.mainWindow,
          TX("左右のキャンバスサイズが一致した為\n「置換」メニューが使えるようになります。\nreplacing will be enabled"),
          TX("置換可能"), kMbIconInformation);
    } else {
      ui.MessageBox(s.mainWindow,
                    TX("左右のキャンバスサイズが一致しなくなった為に\n「置換」メニューは使えなくなります。\nreplacing "
                       "will be disabled (disagreement of pixel size)"),
                    TX("置換不可"), kMbIconWarning);
    }
  }
  ImagePane& left = s.panes[0];
  // Unlike ReloadContainer, an open drops the window even when the canvas keeps its size.
  if (left.childWindow != kNoWindow) {
    ui.DestroyWindow(left.childWindow);
    left.childWindow = kNoWindow;
  }
  s.view.currentFrame = 0;

  if (MakeCanvas(left, s.left, kEditorSpareBytes)) {
    RenderLeftPane(s, ui, s.view.blinkPhase);
    CreateLeftPaneWindow(s, ui);
    ui.RepaintWindow(left.childWindow);
  }
  UpdateEditorMenus(s, ui);
  CopyText(s.file.containerPath, kPathCapacity, tstring_view(path, TextLength(path, kPathCapacity)));
  // These positions index the path just stored in containerPath; SaveContainer uses
  // fileNamePosition to suggest a name, so path and positions change together.
  s.file.extensionPosition = chosen.extensionPosition;
  s.file.fileNamePosition = chosen.fileNamePosition;
  SetEditorTitle(s, ui);
  s.view.blinkOn = blinkWas;
}

}  // namespace vask
