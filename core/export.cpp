/*
 * Saves a pane's canvas, whose buffer already begins with the BMP headers, to a path picked in the
 * Save dialog. Each SaveCanvasAsBmp overload picks the pane and the default name, then
 * SaveWithDialog asks for the path, writes once through the atomic writer and shows a box if that
 * fails. RollbackBoxes uses the same caption for notices that the file layer sends through a hook.
 */
#include "core/export.h"

#include <algorithm>
#include <iterator>

#include "core/file_dialogs.h"
#include "core/render.h"
#include "platform/files.h"
#include "platform/textconv.h"

namespace vask {

const tchar* WriteErrorText(FileError errorCode) {
  switch (errorCode) {
    case FileError::accessDenied:
      return TX("ファイルに書き込めませんでした。\n「読み取り専用」属性がついていないか確認してください。");
    case FileError::diskFull: return TX("ディスクの空き容量が足りません。");
    case FileError::cannotMake:
      return TX("フォルダにファイルを作れませんでした。\nフォルダに書き込む権限があるか確認してください。");
    case FileError::notRegularFile: return TX("ファイルに書き込めませんでした。\n通常のファイルではありません。");
    default: return TX("何らかの原因により、ファイルに書き込めませんでした。");
  }
}

namespace {
const tchar* WriteErrorCaption() { return TX("ファイル書き込みエラー"); }
}  // namespace

void ShowWriteError(Ui& ui, FileError errorCode, WindowId owner) {
  ui.MessageBox(owner, WriteErrorText(errorCode), WriteErrorCaption(), kMbIconWarning);
}

// The hook keeps a reference to `ui`, so `ui` must outlive this object. The destructor clears the
// hook instead of restoring an earlier one, so only one of these should live at a time.
RollbackBoxes::RollbackBoxes(Ui& ui, WindowId owner) {
  SetRollbackNoticeHook([&ui, owner](const RollbackNotice& notice) {
    const std::string words = RollbackNoticeText(notice);
    tstring text;
    // A notice that does not convert as a native path is still shown, with a lossy conversion.
    if (!FromNativePath(words, text)) text = FromUtf8Lossy(words);
    ui.MessageBox(owner, text.c_str(), WriteErrorCaption(), kMbIconWarning);
  });
}

RollbackBoxes::~RollbackBoxes() { SetRollbackNoticeHook(nullptr); }

// The result is a view into pane.canvas and ends with the next resize of it. The smaller of the
// two sizes is taken so that the view stays inside the buffer. An 800 x 600 canvas at 24 bits has
// 1440000 bytes of pixels and gives 1440054.
std::span<const std::uint8_t> CanvasFileBytes(const ImagePane& pane) {
  if (!pane.HasCanvas()) return {};
  const int imageBytes = pane.InfoImageBytes();
  if (imageBytes < 0) return {};
  const std::size_t n = std::min(pane.canvas.size(), kBmpHeaderBytes + static_cast<std::size_t>(imageBytes));
  return {pane.canvas.data(), n};
}

// A pane without a canvas would hand the writer an empty span, so callers test HasCanvas first, as
// both exports below do.
FileError WriteCanvasBmp(const ImagePane& pane, const tchar* path) {
  return WriteFileAtomic(path, CanvasFileBytes(pane)).error;
}

namespace {

// The Save dialog both programs show for F1, then one write of the canvas.
void SaveWithDialog(const ImagePane& pane, Ui& ui, WindowId owner, const tchar* defaultName) {
  // Used both ways: it carries the default name into the dialog and the chosen path out of it.
  tchar buffer[kDialogPathCapacity];
  CopyText(buffer, std::size(buffer), tstring_view(defaultName, TextLength(defaultName, kDialogPathCapacity)));
  const FileFilter filters[] = {{TX("BMPファイル(*.bmp)"), TX("*.bmp")}};
  FileDialogRequest req;
  req.owner = owner;
  req.filters = filters;
  req.title = TX("画像をBMP化して保存 save as bmp");
  req.buffer = buffer;
  req.capacity = std::size(buffer);
  req.overwritePrompt = true;
  req.defaultExtension = TX("bmp");
  // Ends quietly on a cancel; for a path that cannot be taken, ChooseFileToSave has already shown
  // its box.
  if (!ChooseFileToSave(ui, req).ok) return;
  const FileError err = WriteCanvasBmp(pane, buffer);
  if (err != FileError::none) ShowWriteError(ui, err, owner);
}

}  // namespace

void SaveCanvasAsBmp(ViewerState& s, Ui& ui, WindowId owner) {
  if (!s.pane.HasCanvas()) return;
  SaveWithDialog(s.pane, ui, owner, s.defaultBmpName);
}

void SaveCanvasAsBmp(EditorState& s, Ui& ui, WindowId owner) {
  if (!s.panes[0].HasCanvas()) return;
  tchar name[kDialogPathCapacity];
  MakeDefaultBmpName(name, std::size(name), s.file.containerPath, s.file.extensionPosition, s.view.currentFrame);
  SaveWithDialog(s.panes[0], ui, owner, name);
}

}  // namespace vask
