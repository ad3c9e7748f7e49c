#include "editor/import.h"

#include <array>

#include "core/canvas.h"
#include "core/file_dialogs.h"
#include "core/render.h"
#include "editor/bitmap_check.h"
#include "editor/encoder.h"
#include "editor/open.h"
#include "editor/transparent_dialog.h"
#include "platform/files.h"

namespace vask {

namespace {

constexpr std::size_t kMaxExtension = kPathCapacity - 1;

void Refuse(EditorState& s, Ui& ui, const tstring& text) { ShowRefusal(ui, s.mainWindow, text); }

}  // namespace

tstring ImportTooLargeText(const tchar* path) {
  return Format(TX("%s の\nファイルサイズがでかすぎるんだよボケが！too large filesize"), {path});
}

bool IsBmpExtension(const tchar* path, int extensionPosition) {
  if (extensionPosition <= 0) return false;  // the name has no extension
  const tchar* ext = path + extensionPosition;
  const std::size_t n = TextLength(ext, kMaxExtension + 1);
  if (n != 3) return false;
  return FoldAscii(ext[0]) == 'b' && FoldAscii(ext[1]) == 'm' && FoldAscii(ext[2]) == 'p';
}

void ImportBitmap(EditorState& s, Ui& ui, const tchar* givenPath) {
  const int blinkWas = s.view.blinkOn;
  s.view.blinkOn = 0;

  static constexpr std::array<FileFilter, 1> kFilters{{{TX("BMPファイル(*.bmp)"), TX("*.bmp")}}};
  FileDialogRequest request;
  request.owner = s.mainWindow;
  request.filters = kFilters;
  request.filterIndex = 1;
  request.buffer = s.bmpPath;
  request.capacity = std::size(s.bmpPath);
  request.mustExist = true;
  const FileDialogResult chosen = givenPath ? TakeGivenFile(ui, request, givenPath) : ChooseFileToOpen(ui, request);
  if (!chosen.ok) return;

  if (!IsBmpExtension(s.bmpPath, chosen.extensionPosition)) {
    Refuse(s, ui, EditorRefusalText(OpenFailure::extension, s.bmpPath));
    return;
  }

  // Held without sharing until the command ends, through every box below.
  FileError error = FileError::none;
  InputFile file = InputFile::Open(s.bmpPath, &error);
  if (!file.IsOpen()) {
    // A file we cannot open was not read: say so with the read-failure text.
    Refuse(s, ui, error == FileError::notRegularFile ? NotRegularFileText(s.bmpPath) : ReadFailedText(s.bmpPath));
    return;
  }
  std::uint64_t size = 0;
  if (!file.Size(size, &error)) {
    Refuse(s, ui, ReadFailedText(s.bmpPath));
    return;
  }
  if (size > kBmpBufferSize || size > s.bmpBuffer.size()) {
    Refuse(s, ui, ImportTooLargeText(s.bmpPath));
    return;
  }
  if (!file.ReadAll(s.bmpBuffer, size, &error)) {
    Refuse(s, ui, ReadFailedText(s.bmpPath));
    return;
  }
  const std::span<const std::uint8_t> bytes(s.bmpBuffer.data(), static_cast<std::size_t>(size));

  const int leftWidth = s.left.width;
  const int leftHeight = s.left.height;
  const BitmapCheck check = CheckBitmap(bytes, leftWidth, leftHeight);
  if (check.fault != BitmapFault::none) {
    Refuse(s, ui, BitmapRefusalText(check, s.bmpPath, leftWidth, leftHeight));
    return;
  }

  // Every check has passed; from here on the command runs to its end.
  CopyBitmapPalette(bytes, check, s.palette);

  ImagePane& right = s.panes[1];
  if (right.childWindow != kNoWindow) {
    ui.DestroyWindow(right.childWindow);
    right.childWindow = kNoWindow;
  }
  s.right = MakeCanvasGeometry(check.width, check.height);

  const std::int32_t transparent = ChooseTransparentColour(s, ui);
  EncodeBitmap(s, ui, bytes.subspan(check.pixelOffset), transparent, check.width, check.height, check.bitCount);

  if (AllocateCanvas(right, s.right.imageBytes, kEditorSpareBytes)) {
    FillFileHeader(right.fileHeader(), s.right.imageBytes);
    FillInfoHeader(right.infoHeader(), s.right.imageBytes, s.right.width, s.right.height);
    RenderRuns(s, std::span<const std::uint8_t>(s.encoded.runs.data(), s.encoded.end), 1, 0, s.right.imageBytes,
               s.right.width, s.right.height);
    CreateRightPaneWindow(s, ui);
    ui.RepaintWindow(right.childWindow);
  }

  UpdateEditorMenus(s, ui);

  s.view.blinkOn = blinkWas;
}

}  // namespace vask
