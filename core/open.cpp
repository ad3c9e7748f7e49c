#include "core/open.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "core/file_dialogs.h"
#include "core/render.h"
#include "platform/files.h"

namespace vask {

namespace {

const tchar* KindExtension(SpriteKind kind) {
  switch (kind) {
    case SpriteKind::spr: return TX("spr");
    case SpriteKind::gra: return TX("gra");
    case SpriteKind::eft: return TX("eft");
  }
  return TX("");
}

struct KindDialog {
  FileFilter filter;
  const tchar* viewerTitle;
};

KindDialog DialogFor(SpriteKind kind) {
  switch (kind) {
    case SpriteKind::spr: return {{TX("SPRファイル(*.spr)"), TX("*.spr")}, TX("SPRファイルを開く")};
    case SpriteKind::gra: return {{TX("GRAファイル(*.gra)"), TX("*.gra")}, TX("GRAファイルを開く")};
    case SpriteKind::eft: return {{TX("EFTファイル(*.eft)"), TX("*.eft")}, TX("EFTファイルを開く")};
  }
  return {{TX(""), TX("")}, nullptr};
}

ProbeResult Fail(OpenFailure f, FileError code = FileError::none) {
  ProbeResult r;
  r.failure = f;
  r.errorCode = code;
  return r;
}

ProbeResult ProbeOpenFile(InputFile& file, SpriteKind kind, int frameLimit, std::span<std::uint8_t> probe) {
  std::uint64_t size = 0;
  FileError err = FileError::none;
  if (!file.Size(size, &err)) return Fail(OpenFailure::readFailed, err);
  if (size > kMaxFileSize || size > probe.size()) return Fail(OpenFailure::tooLarge);
  if (!file.ReadAll(probe, size, &err)) return Fail(OpenFailure::readFailed, err);
  return ProbeContainerBytes(kind, probe.first(static_cast<std::size_t>(size)), frameLimit);
}

// The programs read into the fixed block their window creation made; a
// caller that made none (the command line) gets one of the file's own size,
// so a small file costs no 2 MiB of zeroed memory.
ProbeResult ProbeIntoBuffer(InputFile& file, SpriteKind kind, int frameLimit, std::vector<std::uint8_t>& probe) {
  if (probe.empty()) {
    std::uint64_t size = 0;
    FileError err = FileError::none;
    if (!file.Size(size, &err)) return Fail(OpenFailure::readFailed, err);
    if (size > kMaxFileSize) return Fail(OpenFailure::tooLarge);
    probe.resize(static_cast<std::size_t>(size));
  }
  return ProbeOpenFile(file, kind, frameLimit, probe);
}

// Puts a checked probe in place of the shown container. The probe buffer
// becomes the container buffer, so nothing is read twice and a failure can
// never leave the shown container half overwritten.
void CommitProbe(SpriteFile& file, std::vector<std::uint8_t>& probe, const ProbeResult& r, SpriteKind kind) {
  std::swap(file.bytes, probe);
  file.length = r.length;
  file.frameCount = static_cast<std::uint8_t>(r.header.frameCount);
  file.width = r.header.width;
  file.height = r.header.height;
  file.frameIndex = r.index;
  file.kind = kind;
}

// A path given directly (not through a dialog): the positions a dialog
// would report for it.
void SetPathFromArgument(SpriteFile& file, const tchar* path) {
  CopyText(file.containerPath, kPathCapacity, tstring_view(path, TextLength(path, kPathCapacity)));
  const tstring p(file.containerPath);
  const std::size_t slash = p.find_last_of(TX("/\\"));
  const std::size_t name = slash == tstring::npos ? 0 : slash + 1;
  const std::size_t dot = p.find_last_of('.');
  file.fileNamePosition = static_cast<int>(name);
  file.extensionPosition = (dot != tstring::npos && dot >= name) ? static_cast<int>(dot + 1) : 0;
}

void Refuse(Ui& ui, WindowId owner, const tstring& text) {
  ui.MessageBox(owner, text.c_str(), kRefusalCaption, kMbIconError);
}

}  // namespace

bool ExtensionMatches(const tchar* path, int extensionPosition, SpriteKind kind) {
  if (path == nullptr || extensionPosition <= 0) return false;
  const std::size_t len = TextLength(path, kDialogPathCapacity);
  if (static_cast<std::size_t>(extensionPosition) > len) return false;
  const tchar* ext = path + extensionPosition;
  const tchar* want = KindExtension(kind);
  if (len - extensionPosition != 3) return false;
  for (int i = 0; i < 3; ++i)
    if (FoldAscii(ext[i]) != want[i]) return false;
  return true;
}

ProbeResult ProbeContainerBytes(SpriteKind kind, std::span<const std::uint8_t> bytes, int frameLimit) {
  return ProbeContainerHead(kind, bytes, bytes.size(), frameLimit);
}

std::uint64_t ContainerHeadBytes(SpriteKind kind, std::uint64_t length, int frameLimit) {
  if (kind == SpriteKind::eft) return length;
  return std::min<std::uint64_t>(length, HeaderSize(kind, std::max(frameLimit, 1)));
}

ProbeResult ProbeContainerHead(SpriteKind kind, std::span<const std::uint8_t> bytes, std::uint64_t length,
                               int frameLimit) {
  if (length > kMaxFileSize) return Fail(OpenFailure::tooLarge);
  if (bytes.size() > length || bytes.size() < ContainerHeadBytes(kind, length, frameLimit))
    return Fail(OpenFailure::readFailed);
  const HeaderResult h = ParseContainerHeader(kind, bytes, frameLimit);
  switch (h.fault) {
    case ContainerFault::none: break;
    case ContainerFault::badSignature: return Fail(OpenFailure::badSignature);
    case ContainerFault::badFrameCount: return Fail(OpenFailure::badFrameCount);
    case ContainerFault::badCanvasSize: return Fail(OpenFailure::badCanvasSize);
    case ContainerFault::badFrameOffsets: return Fail(OpenFailure::badFrameOffsets);
  }
  ProbeResult r;
  r.header = h.header;
  r.length = static_cast<std::uint32_t>(length);
  if (BuildFrameIndex(kind, bytes, length, h.header.frameCount, r.index) != ContainerFault::none)
    return Fail(OpenFailure::badFrameOffsets);
  return r;
}

ProbeResult ProbeContainerFile(const tchar* path, SpriteKind kind, int frameLimit, std::span<std::uint8_t> probe) {
  FileError err = FileError::none;
  InputFile file = InputFile::Open(path, &err);
  if (!file.IsOpen()) return Fail(OpenFailureFor(err), err);
  return ProbeOpenFile(file, kind, frameLimit, probe);
}

ProbeResult ProbeContainerFileSized(const tchar* path, SpriteKind kind, int frameLimit,
                                    std::vector<std::uint8_t>& probe) {
  FileError err = FileError::none;
  InputFile file = InputFile::Open(path, &err);
  if (!file.IsOpen()) return Fail(OpenFailureFor(err), err);
  return ProbeIntoBuffer(file, kind, frameLimit, probe);
}

OpenFailure OpenFailureFor(FileError errorCode) {
  return errorCode == FileError::notRegularFile ? OpenFailure::notRegularFile : OpenFailure::cannotOpen;
}

tstring NotRegularFileText(const tchar* path) {
  return Format(TX("%s は\n通常のファイルではないので開けません。\nnot a regular file"), {path});
}

tstring ViewerRefusalText(OpenFailure failure, const tchar* path) {
  switch (failure) {
    case OpenFailure::none: return {};
    case OpenFailure::extension: return TX("違う拡張子のファイルは開けません。");
    case OpenFailure::pathTooLong: return PathTooLongToOpenText(path);
    case OpenFailure::cannotOpen:
    case OpenFailure::tooLarge:
      return Format(TX("%s "
                       "\n\nこのファイルは、現在他のプログラムが使用中、かもしれません。\n(ガルドニア実行中は、."
                       "eftファイルは見れないようです。)\n\n                              "
                       "又は\n\nファイルサイズが許容範囲より大きいようです。"),
                    {path});
    case OpenFailure::readFailed: return Format(TX("%s の\nReadFile()関数の失敗"), {path});
    case OpenFailure::badSignature:
      return Format(TX("%s は\n違う種類のファイルか、又は、未対応バージョンです。\ncannot open this file"), {path});
    case OpenFailure::badFrameCount:
      return Format(TX("%s の\n画像枚数が%d枚以上か、0枚になってます。"), {path, kViewerFrameLimit + 1});
    case OpenFailure::badCanvasSize: return Format(TX("%s の\nキャンバスサイズが変です。"), {path});
    case OpenFailure::badFrameOffsets: return Format(TX("%s \nファイルがなんか変。"), {path});
    case OpenFailure::notRegularFile: return NotRegularFileText(path);
  }
  return {};
}

tstring EditorRefusalText(OpenFailure failure, const tchar* path) {
  switch (failure) {
    case OpenFailure::none: return {};
    case OpenFailure::extension: return TX("違う拡張子のファイル開くなよカス！");
    case OpenFailure::tooLarge: return Format(TX("%s の\nファイルサイズがでかすぎるんだよボケが！"), {path});
    // A file that cannot be opened (held by another program, no permission)
    // is reported as a failed read: nothing was read from it.
    case OpenFailure::cannotOpen:
    case OpenFailure::readFailed: return Format(TX("%s の\nReadFile()関数の失敗"), {path});
    case OpenFailure::badSignature:
      return Format(TX("%s は\n違う種類のファイルか、又は、未対応バージョンです。"), {path});
    case OpenFailure::badFrameCount:
      return Format(TX("%s の\n画像枚数が%d枚以上か、0枚になってます。"), {path, kEditorFrameLimit + 1});
    case OpenFailure::badCanvasSize: return Format(TX("%s の\nキャンバスサイズが変です。"), {path});
    case OpenFailure::badFrameOffsets: return Format(TX("%s \nファイルがなんか変。"), {path});
    case OpenFailure::pathTooLong: return PathTooLongToOpenText(path);
    case OpenFailure::notRegularFile: return NotRegularFileText(path);
  }
  return {};
}

void SetViewerTitle(const ViewerState& s, Ui& ui) {
  tstring title(s.file.containerPath, TextLength(s.file.containerPath, kPathCapacity));
  title += TX(" - Vaskview ");
  title += tstring_view(s.versionText, TextLength(s.versionText, kVersionCapacity));
  ui.SetWindowTitle(s.mainWindow, title.c_str());
}

void SetEditorTitle(const EditorState& s, Ui& ui) {
  tstring title(s.file.containerPath, TextLength(s.file.containerPath, kPathCapacity));
  title += TX(" - Vaskmend ");
  title += tstring_view(s.versionText, TextLength(s.versionText, kVersionCapacity));
  ui.SetWindowTitle(s.mainWindow, title.c_str());
}

bool KindFromExtension(const tchar* path, SpriteKind& kind) {
  if (path == nullptr) return false;
  const tstring_view p(path, TextLength(path));
  const std::size_t slash = p.find_last_of(TX("/\\"));
  const std::size_t name = slash == tstring_view::npos ? 0 : slash + 1;
  const std::size_t dot = p.find_last_of('.');
  if (dot == tstring_view::npos || dot < name || p.size() - (dot + 1) != 3) return false;
  for (SpriteKind k : {SpriteKind::spr, SpriteKind::gra, SpriteKind::eft}) {
    bool same = true;
    for (std::size_t i = 0; i < 3; ++i)
      if (FoldAscii(p[dot + 1 + i]) != KindExtension(k)[i]) same = false;
    if (same) {
      kind = k;
      return true;
    }
  }
  return false;
}

void OpenContainer(ViewerState& s, Ui& ui, SpriteKind kind, const std::function<void()>& createImageWindow,
                   const tchar* givenPath) {
  const int k = static_cast<int>(kind);
  const KindDialog kd = DialogFor(kind);
  const FileFilter filters[] = {kd.filter};
  FileDialogRequest req;
  req.owner = s.mainWindow;
  req.filters = filters;
  req.title = kd.viewerTitle;
  req.buffer = s.dialogPath[k].data();
  req.capacity = s.dialogPath[k].size();
  req.mustExist = true;
  const FileDialogResult chosen = givenPath ? TakeGivenFile(ui, req, givenPath) : ChooseFileToOpen(ui, req);
  if (!chosen.ok) return;
  const tchar* path = s.dialogPath[k].data();

  if (!ExtensionMatches(path, chosen.extensionPosition, kind)) {
    Refuse(ui, s.mainWindow, ViewerRefusalText(OpenFailure::extension, path));
    return;
  }
  FileError err = FileError::none;
  InputFile file = InputFile::Open(path, &err);  // held, unshared, until the open ends
  const ProbeResult r =
      file.IsOpen() ? ProbeOpenFile(file, kind, kViewerFrameLimit, s.probeBytes) : Fail(OpenFailureFor(err), err);
  if (r.failure != OpenFailure::none) {
    Refuse(ui, s.mainWindow, ViewerRefusalText(r.failure, path));
    return;
  }

  CommitProbe(s.file, s.probeBytes, r, kind);
  s.geometry = MakeCanvasGeometry(r.header.width, r.header.height);
  s.pane.canvas = std::vector<std::uint8_t>();
  if (s.pane.childWindow != kNoWindow) {
    ui.DestroyWindow(s.pane.childWindow);
    s.pane.childWindow = kNoWindow;
  }
  s.view.currentFrame = 0;
  CopyText(s.file.containerPath, kPathCapacity, tstring_view(path, TextLength(path, kPathCapacity)));
  s.file.extensionPosition = chosen.extensionPosition;
  s.file.fileNamePosition = chosen.fileNamePosition;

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
  SpriteKind kind = SpriteKind::spr;
  if (!KindFromExtension(path, kind)) {
    Refuse(ui, s.mainWindow, ViewerRefusalText(OpenFailure::extension, path));
    return;
  }
  OpenContainer(s, ui, kind, createImageWindow, path);
}

ProbeResult LoadViewerContainer(ViewerState& s, Ui& ui, const tchar* path, SpriteKind kind) {
  ProbeResult r = ProbeContainerFileSized(path, kind, kViewerFrameLimit, s.probeBytes);
  if (r.failure != OpenFailure::none) return r;
  CommitProbe(s.file, s.probeBytes, r, kind);
  s.geometry = MakeCanvasGeometry(r.header.width, r.header.height);
  s.view.currentFrame = 0;
  SetPathFromArgument(s.file, path);
  if (MakeCanvas(s.pane, s.geometry, kViewerSpareBytes)) RenderFrame(s, ui, s.view.blinkPhase);
  return r;
}

ProbeResult LoadEditorContainer(EditorState& s, Ui& ui, const tchar* path, SpriteKind kind) {
  if (kind == SpriteKind::eft) return Fail(OpenFailure::extension);
  FileError err = FileError::none;
  InputFile file = InputFile::Open(path, &err);
  if (!file.IsOpen()) return Fail(OpenFailureFor(err), err);
  return LoadEditorContainer(s, ui, path, kind, file);
}

ProbeResult LoadEditorContainer(EditorState& s, Ui& ui, const tchar* path, SpriteKind kind, InputFile& file,
                                int frameLimit) {
  if (kind == SpriteKind::eft) return Fail(OpenFailure::extension);
  ProbeResult r = ProbeIntoBuffer(file, kind, frameLimit, s.probeBytes);
  if (r.failure != OpenFailure::none) return r;
  CommitProbe(s.file, s.probeBytes, r, kind);
  BuildFrameRecords(s.file.bytes.data(), s.file.frameIndex, s.file.frameCount, s.file.frameRecords);
  s.left = MakeCanvasGeometry(r.header.width, r.header.height);
  s.view.currentFrame = 0;
  SetPathFromArgument(s.file, path);
  if (MakeCanvas(s.panes[0], s.left, kEditorSpareBytes)) RenderLeftPane(s, ui, s.view.blinkPhase);
  return r;
}

namespace {

// A pane's child window shows at most the top-left 256 × 256 of its canvas.
void CreatePaneWindowFor(EditorState& s, Ui& ui, int index, const char* className, int x) {
  ImagePane& pane = s.panes[index];
  if (pane.childWindow != kNoWindow) return;
  PaneWindowLayout layout;
  layout.className = className;
  layout.parent = s.mainWindow;
  layout.x = x;
  layout.y = 10;
  layout.width = std::min(pane.InfoWidth(), 256);
  layout.height = std::min(pane.InfoHeight(), 256);
  layout.paneIndex = index;
  pane.childWindow = ui.CreatePaneWindow(layout);
}

}  // namespace

void UpdateEditorMenus(const EditorState& s, Ui& ui) {
  const ImagePane& left = s.panes[0];
  const ImagePane& right = s.panes[1];
  // Open bmp and replace need a canvas to be judged; without one they keep
  // what they show: grayed from the start, since nothing else enables them.
  std::optional<bool> openBmp, replace;
  if (left.HasCanvas()) openBmp = true;
  if (right.HasCanvas()) replace = right.InfoWidth() == s.left.width && right.InfoHeight() == s.left.height;
  const std::pair<int, std::optional<bool>> states[] = {
      {kCmdOpenGra, true},
      {kCmdOpenSpr, true},
      {kCmdOpenBmp, openBmp},
      {kCmdReplace, replace},
      {kCmdSaveAsGra, s.replacedSinceOpen},
      {kCmdHelp, true},
  };
  for (const auto& [id, enabled] : states)
    if (enabled) ui.SetMenuItemEnabled(id, *enabled);
}

void CreateLeftPaneWindow(EditorState& s, Ui& ui) { CreatePaneWindowFor(s, ui, 0, "img_data", 10); }
void CreateRightPaneWindow(EditorState& s, Ui& ui) { CreatePaneWindowFor(s, ui, 1, "img_data2", 300); }

void OpenContainer(EditorState& s, Ui& ui, SpriteKind kind, const std::function<bool()>& mayReplace,
                   const tchar* givenPath) {
  if (kind == SpriteKind::eft) return;  // the editor never opens eft
  const int blinkWas = s.view.blinkOn;
  s.view.blinkOn = 0;

  const FileFilter filters[] = {DialogFor(kind).filter};
  FileDialogRequest req;
  req.owner = s.mainWindow;
  req.filters = filters;
  req.title = nullptr;
  req.buffer = s.dialogPath;
  req.capacity = kDialogPathCapacity;
  req.mustExist = true;
  const FileDialogResult chosen = givenPath ? TakeGivenFile(ui, req, givenPath) : ChooseFileToOpen(ui, req);
  if (!chosen.ok) return;
  const tchar* path = s.dialogPath;

  if (!ExtensionMatches(path, chosen.extensionPosition, kind)) {
    Refuse(ui, s.mainWindow, EditorRefusalText(OpenFailure::extension, path));
    return;
  }
  // containerPath and the title hold 259 units; a longer path is refused
  // before anything changes.
  if (TextLength(path, kDialogPathCapacity) >= kPathCapacity) {
    Refuse(ui, s.mainWindow, EditorRefusalText(OpenFailure::pathTooLong, path));
    return;
  }
  FileError err = FileError::none;
  InputFile file = InputFile::Open(path, &err);
  const ProbeResult r =
      file.IsOpen() ? ProbeOpenFile(file, kind, kEditorFrameLimit, s.probeBytes) : Fail(OpenFailureFor(err), err);
  if (r.failure != OpenFailure::none) {
    Refuse(ui, s.mainWindow, EditorRefusalText(r.failure, path));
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

  CommitProbe(s.file, s.probeBytes, r, kind);
  BuildFrameRecords(s.file.bytes.data(), s.file.frameIndex, s.file.frameCount, s.file.frameRecords);
  s.left = MakeCanvasGeometry(r.header.width, r.header.height);
  s.unsavedReplacements = false;
  s.replacedSinceOpen = false;
  s.diskIdentityKnown = PathInfo(path, true, s.diskIdentity) == FileError::none;

  const ImagePane& right = s.panes[1];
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
  s.file.extensionPosition = chosen.extensionPosition;
  s.file.fileNamePosition = chosen.fileNamePosition;
  SetEditorTitle(s, ui);
  s.view.blinkOn = blinkWas;
}

}  // namespace vask
