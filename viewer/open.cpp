/*
 * Opens containers into a ViewerState in two stages. The file is first probed into s.probeBytes,
 * and CommitProbe runs only when the checks have passed, so a refused file leaves the shown
 * container as it was. Then the canvas is made and drawn, and the caller's callback makes the
 * image window for it. OpenContainer takes a chosen or given path and reports refusals in a box,
 * ReloadContainer reads the shown file again without one, and LoadViewerContainer works without
 * any window.
 */
#include "viewer/open.h"

#include <algorithm>

#include "core/file_dialogs.h"
#include "core/render.h"
#include "platform/files.h"

namespace vask {

namespace {

const tchar* OpenDialogTitle(SpriteKind kind) {
  switch (kind) {
    case SpriteKind::spr: return TX("SPRファイルを開く");
    case SpriteKind::gra: return TX("GRAファイルを開く");
    case SpriteKind::eft: return TX("EFTファイルを開く");
  }
  // Reached only by a value outside the enumeration.
  return nullptr;
}

}  // namespace

tstring ViewerRefusalText(OpenFailure failure, const tchar* path) {
  switch (failure) {
    case OpenFailure::none: return {};
    case OpenFailure::extension: return TX("違う拡張子のファイルは開けません。");
    case OpenFailure::pathTooLong: return PathTooLongToOpenText(path);
    case OpenFailure::cannotOpen:
    // Both failures share one text, which names a file in use and a file too large as possible
    // causes.
    case OpenFailure::tooLarge:
      return Format(TX("%s "
                       "\n\nこのファイルは、現在他のプログラムが使用中、かもしれません。\n(ガルドニア実行中は、."
                       "eftファイルは見れないようです。)\n\n                              "
                       "又は\n\nファイルサイズが許容範囲より大きいようです。"),
                    {path});
    case OpenFailure::readFailed: return ReadFailedText(path);
    case OpenFailure::badSignature:
      return Format(TX("%s は\n違う種類のファイルか、又は、未対応バージョンです。\ncannot open this file"), {path});
    case OpenFailure::badFrameCount:
      // The text says "this many or more", while the limit is the highest count allowed, hence the
      // 1 added: a limit of 100 would print 101.
      return Format(TX("%s の\n画像枚数が%d枚以上か、0枚になってます。"), {path, kViewerFrameLimit + 1});
    case OpenFailure::badCanvasSize: return Format(TX("%s の\nキャンバスサイズが変です。"), {path});
    case OpenFailure::badFrameOffsets: return Format(TX("%s \nファイルがなんか変。"), {path});
    case OpenFailure::notRegularFile: return NotRegularFileText(path);
  }
  return {};
}

void SetViewerTitle(const ViewerState& s, Ui& ui) {
  // Both lengths are bounded by the capacity of their buffers, so reading stops there even without
  // a terminator.
  tstring title(s.file.containerPath, TextLength(s.file.containerPath, kPathCapacity));
  title += TX(" - Vaskview ");
  title += tstring_view(s.versionText, TextLength(s.versionText, kVersionCapacity));
  ui.SetWindowTitle(s.mainWindow, title.c_str());
}

void OpenContainer(ViewerState& s, Ui& ui, SpriteKind kind, const std::function<void()>& createImageWindow,
                   const tchar* givenPath) {
  // Each kind has its own path buffer, so the dialogs remember their paths separately.
  const int k = static_cast<int>(kind);
  const FileFilter filters[] = {KindFilter(kind)};
  FileDialogRequest req;
  req.owner = s.mainWindow;
  req.filters = filters;
  req.title = OpenDialogTitle(kind);
  // The chosen or given path is written straight into the state; the path pointer used below
  // points into this buffer.
  req.buffer = s.dialogPath[k].data();
  req.capacity = s.dialogPath[k].size();
  req.mustExist = true;
  const FileDialogResult chosen = givenPath ? TakeGivenFile(ui, req, givenPath) : ChooseFileToOpen(ui, req);
  if (!chosen.ok) return;
  const tchar* path = s.dialogPath[k].data();

  if (!ExtensionMatches(path, chosen.extensionPosition, kind)) {
    ShowRefusal(ui, s.mainWindow, ViewerRefusalText(OpenFailure::extension, path));
    return;
  }
  FileError err = FileError::none;
  InputFile file = InputFile::Open(path, &err);  // held, unshared, until the open ends
  // A file that did not open is turned into a failed ProbeResult, so one check below handles both
  // cases.
  const ProbeResult r = file.IsOpen() ? ProbeOpenFile(file, kind, kViewerFrameLimit, s.probeBytes)
                                      : ProbeFailure(OpenFailureFor(err), err);
  if (r.failure != OpenFailure::none) {
    ShowRefusal(ui, s.mainWindow, ViewerRefusalText(r.failure, path));
    return;
  }

  // From here on the old container is replaced; all refusals have to come before this line.
  CommitProbe(s.file, s.probeBytes, r, kind);
  // Asked of the file still held open, so the identity belongs to the bytes just read, even if the
  // path is replaced meanwhile.
  s.diskIdentityKnown = file.Info(s.diskIdentity);
  s.geometry = MakeCanvasGeometry(r.header.width, r.header.height);
  // The old canvas is freed before the new one is made, so the two never take up memory together.
  s.pane.canvas = std::vector<std::uint8_t>();
  if (s.pane.childWindow != kNoWindow) {
    ui.DestroyWindow(s.pane.childWindow);
    s.pane.childWindow = kNoWindow;
  }
  s.view.currentFrame = 0;
  // A copy of its own, because a later open of the same kind reuses the dialog buffer even if it
  // is then refused.
  CopyText(s.file.containerPath, kPathCapacity, tstring_view(path, TextLength(path, kPathCapacity)));
  s.file.extensionPosition = chosen.extensionPosition;
  s.file.fileNamePosition = chosen.fileNamePosition;

  // Without a canvas the container stays committed and the title is still set, but there is no
  // image window. Drawing comes before the callback, so the new window has a picture from its
  // first paint.
  if (MakeCanvas(s.pane, s.geometry, kViewerSpareBytes)) {
    RenderFrame(s, ui, s.view.blinkPhase);
    if (createImageWindow) createImageWindow();
  }
  SetViewerTitle(s, ui);
}

void OpenContainerAt(ViewerState& s, Ui& ui, const tchar* path, const std::function<void()>& createImageWindow) {
  if (path == nullptr) {
    FileDialogRequest req;
    req.owner = s.mainWindow;
    TakeGivenFile(ui, req, nullptr);  // the box for a name this build cannot carry
    return;
  }
  // Only a starting value; KindFromExtension sets the kind that is used.
  SpriteKind kind = SpriteKind::spr;
  if (!KindFromExtension(path, kind)) {
    ShowRefusal(ui, s.mainWindow, ViewerRefusalText(OpenFailure::extension, path));
    return;
  }
  OpenContainer(s, ui, kind, createImageWindow, path);
}

ReloadResult ReloadContainer(ViewerState& s, Ui& ui, const std::function<void()>& createImageWindow) {
  InputFile file;
  ProbeResult r;
  const ReloadResult probed =
      ProbeFollowedFile(s.file.containerPath, s.file.kind, kViewerFrameLimit, s.probeBytes, file, r);
  // Any other outcome goes back to the caller before the container, frame or window is touched.
  if (probed.outcome != ReloadResult::reloaded) return probed;

  // Compared before the commit, while s.file still describes the old contents.
  const bool sameSize = r.header.width == s.file.width && r.header.height == s.file.height;
  CommitProbe(s.file, s.probeBytes, r, s.file.kind);
  s.diskIdentityKnown = file.Info(s.diskIdentity);
  // Keeps the frame if it still exists, else takes the last one: frame 9 becomes 3 when four
  // frames are left.
  s.view.currentFrame = std::min(s.view.currentFrame, static_cast<int>(s.file.frameCount) - 1);
  // With an unchanged size the canvas and its window are reused, which is what keeps the scroll
  // positions.
  if (sameSize && s.pane.HasCanvas()) {
    RenderFrame(s, ui, s.view.blinkPhase);
    ui.RepaintWindow(s.pane.childWindow);
    return {ReloadResult::reloaded};
  }
  s.geometry = MakeCanvasGeometry(r.header.width, r.header.height);
  s.pane.canvas = std::vector<std::uint8_t>();
  if (s.pane.childWindow != kNoWindow) {
    ui.DestroyWindow(s.pane.childWindow);
    s.pane.childWindow = kNoWindow;
  }
  if (MakeCanvas(s.pane, s.geometry, kViewerSpareBytes)) {
    RenderFrame(s, ui, s.view.blinkPhase);
    if (createImageWindow) createImageWindow();
  }
  return {ReloadResult::reloaded};
}

ProbeResult LoadViewerContainer(ViewerState& s, Ui& ui, const tchar* path, SpriteKind kind) {
  ProbeResult r = ProbeContainerFileSized(path, kind, kViewerFrameLimit, s.probeBytes);
  // Returns before the commit, so a failed load keeps the previous container.
  if (r.failure != OpenFailure::none) return r;
  CommitProbe(s.file, s.probeBytes, r, kind);
  s.geometry = MakeCanvasGeometry(r.header.width, r.header.height);
  s.view.currentFrame = 0;
  SetPathFromArgument(s.file, path);
  if (MakeCanvas(s.pane, s.geometry, kViewerSpareBytes)) RenderFrame(s, ui, s.view.blinkPhase);
  return r;
}

}  // namespace vask
