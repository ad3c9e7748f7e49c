#include "editor/import.h"

#include <array>

#include "core/canvas.h"
#include "core/file_dialogs.h"
#include "core/follow.h"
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

namespace {

// Steps 4 to 9 on the open file: its size, one read into bmpBuffer and
// every check against the left canvas. The refusal's text, the file named
// `path` in it, or empty when the picture passed; then `check` and `bytes`
// describe it.
tstring ReadCheckedBitmap(EditorState& s, InputFile& file, const tchar* path, BitmapCheck& check,
                          std::span<const std::uint8_t>& bytes) {
  FileError error = FileError::none;
  std::uint64_t size = 0;
  if (!file.Size(size, &error)) return ReadFailedText(path);
  if (size > kBmpBufferSize || size > s.bmpBuffer.size()) return ImportTooLargeText(path);
  if (!file.ReadAll(s.bmpBuffer, size, &error)) return ReadFailedText(path);
  bytes = std::span<const std::uint8_t>(s.bmpBuffer.data(), static_cast<std::size_t>(size));
  check = CheckBitmap(bytes, s.left.width, s.left.height);
  if (check.fault != BitmapFault::none) return BitmapRefusalText(check, path, s.left.width, s.left.height);
  return {};
}

// Step 15: the right pane's canvas made anew with the encoded frame drawn
// into it, its window (a new one, unless the old one was kept) repainted.
void ShowEncodedFrame(EditorState& s, Ui& ui) {
  ImagePane& right = s.panes[1];
  if (!AllocateCanvas(right, s.right.imageBytes, kEditorSpareBytes)) return;
  FillFileHeader(right.fileHeader(), s.right.imageBytes);
  FillInfoHeader(right.infoHeader(), s.right.imageBytes, s.right.width, s.right.height);
  RenderRuns(s, std::span<const std::uint8_t>(s.encoded.runs.data(), s.encoded.end), 1, 0, s.right.imageBytes,
             s.right.width, s.right.height);
  CreateRightPaneWindow(s, ui);
  ui.RepaintWindow(right.childWindow);
}

void DestroyRightWindow(EditorState& s, Ui& ui) {
  ImagePane& right = s.panes[1];
  if (right.childWindow == kNoWindow) return;
  ui.DestroyWindow(right.childWindow);
  right.childWindow = kNoWindow;
}

void NoteShownBitmap(EditorState& s, const tchar* path, const InputFile& file) {
  s.shownBmpPath.assign(path, TextLength(path, kDialogPathCapacity));
  s.bmpIdentityKnown = file.Info(s.bmpIdentity);
}

}  // namespace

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
  BitmapCheck check;
  std::span<const std::uint8_t> bytes;
  if (const tstring refusal = ReadCheckedBitmap(s, file, s.bmpPath, check, bytes); !refusal.empty()) {
    Refuse(s, ui, refusal);
    return;
  }

  // Every check has passed; from here on the command runs to its end.
  CopyBitmapPalette(bytes, check, s.palette);
  DestroyRightWindow(s, ui);
  s.right = MakeCanvasGeometry(check.width, check.height);

  const std::int32_t transparent = ChooseTransparentColour(s, ui);
  EncodeBitmap(s, ui, bytes.subspan(check.pixelOffset), transparent, check.width, check.height, check.bitCount);
  ShowEncodedFrame(s, ui);
  NoteShownBitmap(s, s.bmpPath, file);

  UpdateEditorMenus(s, ui);

  s.view.blinkOn = blinkWas;
}

ReloadResult ReloadBitmap(EditorState& s, Ui& ui, tstring& words) {
  const tstring path = s.shownBmpPath;
  const tstring name = FileNameOf(path.c_str());
  FileError error = FileError::none;
  InputFile file = InputFile::Open(path.c_str(), &error);
  if (!file.IsOpen()) {
    if (HeldByWriter(error)) return {ReloadResult::held};
    words = error == FileError::notRegularFile ? NotRegularFileText(name.c_str()) : ReadFailedText(name.c_str());
    return {ReloadResult::refused};
  }
  BitmapCheck check;
  std::span<const std::uint8_t> bytes;
  words = ReadCheckedBitmap(s, file, name.c_str(), check, bytes);
  if (!words.empty()) return {ReloadResult::refused};

  CopyBitmapPalette(bytes, check, s.palette);
  if (check.width != s.right.width || check.height != s.right.height) DestroyRightWindow(s, ui);
  s.right = MakeCanvasGeometry(check.width, check.height);
  const EncodeOutcome outcome =
      EncodeBitmapFrame(s, bytes.subspan(check.pixelOffset), TransparentColourValue(s.transparent), check.width,
                        check.height, check.bitCount);
  ShowEncodedFrame(s, ui);
  NoteShownBitmap(s, path.c_str(), file);
  UpdateEditorMenus(s, ui);
  words = outcome.text;
  return {ReloadResult::reloaded};
}

}  // namespace vask
