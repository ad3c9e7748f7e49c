/*
 * Swaps one frame of the container in memory for the encoded picture, and writes the container to
 * disk when asked. ReplaceFrame asks the user, SpliceFrame moves the bytes and corrects the
 * tables, and two flags then record the change. unsavedReplacements drives the question in
 * SaveOrDropReplacements and is cleared by a save; replacedSinceOpen enables the save command and
 * outlasts it. The disk identity taken at open, reload or save lets MayOverwrite notice a change
 * made by another program.
 */
#include "editor/replace.h"

#include <array>
#include <cstring>

#include "core/export.h"
#include "core/file_dialogs.h"
#include "editor/encoder.h"
#include "editor/open.h"
#include "format/bytes.h"
#include "platform/files.h"

namespace vask {

namespace {

// Adds d to the 32-bit entry stored in the container's own bytes. The sum is made in 64 bits so
// that a negative d works: 100 with d = -30 is stored as 70. entryAt must point at four readable
// and writable bytes.
void AddToEntry(std::uint8_t* entryAt, std::int64_t d) {
  const std::span<std::uint8_t> entry(entryAt, 4);
  const std::uint32_t v = *ReadU32(entry, 0);
  StoreU32(entry, 0, static_cast<std::uint32_t>(static_cast<std::int64_t>(v) + d));
}

}  // namespace

SpliceResult SpliceFrame(SpriteFile& file, int frame, std::span<const std::uint8_t> newFrame) {
  const int n = file.frameCount;
  // The table needs n + 1 records, because rec[n] marks the end of the last frame and rec[frame +
  // 1] is read even for that last frame.
  if (frame < 0 || frame >= n || n >= static_cast<int>(file.frameRecords.size())) return SpliceResult::badFrame;
  FrameRecordTable& rec = file.frameRecords;
  const std::size_t capacity = std::min(file.bytes.size(), kContainerBufferSize);
  // The table must describe bytes we hold: frames in order, the last ending
  // no later than the file.
  if (rec[frame].offset > rec[frame + 1].offset || rec[frame + 1].offset > rec[n].offset ||
      rec[n].offset > file.length || file.length > capacity)
    return SpliceResult::badFrame;

  const std::uint32_t newWords = static_cast<std::uint32_t>(newFrame.size() / 2);
  // d counts words, while offsets and the file length count bytes, hence 2 * d there. A frame
  // growing from 10 to 13 words has d = 3 and moves what follows by 6 bytes.
  const std::int64_t d = static_cast<std::int64_t>(newWords) - static_cast<std::int64_t>(rec[frame].wordCount);
  const std::int64_t newLength = static_cast<std::int64_t>(file.length) + 2 * d;
  // The last check before anything is written, so a refusal leaves both bytes and tables as they
  // were.
  if (newLength > static_cast<std::int64_t>(capacity)) return SpliceResult::tooLong;

  std::uint8_t* const bytes = file.bytes.data();
  // Everything behind the frame moves, bytes after the last frame included,
  // so a file with a tail keeps it intact. memmove copies overlapping
  // ranges in the safe order for either direction.
  const std::uint32_t tailFrom = rec[frame + 1].offset;
  const std::size_t tailBytes = file.length - tailFrom;
  if (d != 0 && tailBytes > 0)
    std::memmove(bytes + (static_cast<std::int64_t>(tailFrom) + 2 * d), bytes + tailFrom, tailBytes);

  // The frame keeps its offset and start; only its length and end change. The frames behind it
  // also change their offsets.
  FrameRecord& r = rec[frame];
  r.wordCount = newWords;
  r.endEntry = static_cast<std::uint32_t>(static_cast<std::int64_t>(r.endEntry) + d);
  AddToEntry(r.entryAt, d);
  for (int i = frame + 1; i < n; ++i) {
    FrameRecord& f = rec[i];
    f.offset = static_cast<std::uint32_t>(static_cast<std::int64_t>(f.offset) + 2 * d);
    f.start = bytes + f.offset;
    f.endEntry = static_cast<std::uint32_t>(static_cast<std::int64_t>(f.endEntry) + d);
    AddToEntry(f.entryAt, d);
  }
  // The end record moves too. Left as it was, it would give the last frame a wrong end and could
  // fail the table check of the next splice.
  rec[n].offset = static_cast<std::uint32_t>(static_cast<std::int64_t>(rec[n].offset) + 2 * d);
  rec[n].start = bytes + rec[n].offset;
  file.length = static_cast<std::uint32_t>(newLength);

  // Copied only after the tail has moved, since a longer frame would otherwise overwrite the start
  // of the next one. The test keeps an empty span's possibly null pointer out of memcpy.
  if (newWords > 0) std::memcpy(bytes + r.offset, newFrame.data(), 2 * static_cast<std::size_t>(newWords));
  // The viewer's table is not the editor's, but keep it in step for anything that reads it.
  for (int i = 0; i <= n; ++i) file.frameIndex[i] = rec[i].offset;
  return SpliceResult::done;
}

void ReplaceFrame(EditorState& s, Ui& ui) {
  const int c = s.view.currentFrame;
  const int n = s.file.frameCount;
  if (c < 0 || c >= n) return;
  // Frames count from 0 inside and from 1 in the text: frame 0 of 12 is shown as 1/12.
  const tstring question = Format(TX("左の画像(%d/%d)を右の画像で置き換えます。\nよろしいですか？\n\n"
                                     "do you replace left gra(%d/%d)frame with right bmp?\n"
                                     "(this will NOT cause hard disk file change)"),
                                  {c + 1, n, c + 1, n});
  if (ui.MessageBox(s.mainWindow, question.c_str(), TX("画像置換"), kMbOkCancel | kMbIconQuestion) != kIdOk) return;

  const SpliceResult r = SpliceFrame(s.file, c, EncodedRuns(s.encoded));
  if (r == SpliceResult::tooLong) {
    ui.MessageBox(s.mainWindow, kSpliceTooLongText, kRefusalCaption, kMbIconError);
    return;
  }
  if (r != SpliceResult::done) return;
  s.unsavedReplacements = true;
  s.replacedSinceOpen = true;
  UpdateEditorMenus(s, ui);
}

namespace {

bool SamePath(const tchar* a, const tchar* b) {
  // Compares the text unit by unit without asking the file system.
  return tstring_view(a, TextLength(a, kDialogPathCapacity)) == tstring_view(b, TextLength(b, kDialogPathCapacity));
}

// Saving onto the file the container came from: when that file is no longer
// the one that was read or last written (another program replaced or changed
// it), overwriting would lose the other change without a word.
bool MayOverwrite(const EditorState& s, Ui& ui, const tchar* name) {
  if (!s.diskIdentityKnown || !SamePath(name, s.file.containerPath)) return true;
  FileInfo now;
  // No question either when the file's present state cannot be read, for example because it no
  // longer exists.
  if (PathInfo(name, true, now) != FileError::none || now.SameState(s.diskIdentity)) return true;
  const tstring text = Format(TX("%s は\n開いた後で他のプログラムによって変更されています。\n上書きしますか？\n\n"
                                 "the file has changed on disk since it was opened.\noverwrite it?"),
                              {name});
  return ui.MessageBox(s.mainWindow, text.c_str(), TX("上書き確認"), kMbYesNo | kMbIconQuestion) == kIdYes;
}

}  // namespace

bool SaveOrDropReplacements(EditorState& s, Ui& ui) {
  if (!s.unsavedReplacements) return true;
  const int answer = ui.MessageBox(s.mainWindow,
                                   TX("置き換えた画像がまだ保存されていません。\n保存しますか？\n\n"
                                      "replaced frames are not saved yet.\ndo you save them?"),
                                   TX("画像置換"), kMbYesNoCancel | kMbIconQuestion);
  // A save that is cancelled or fails returns false, so the caller stops and the replacements are
  // kept.
  if (answer == kIdYes) return SaveContainer(s, ui);
  // Anything but No counts as Cancel. The flag is not cleared on No; OpenContainer does that after
  // its commit.
  return answer == kIdNo;
}

bool SaveContainer(EditorState& s, Ui& ui) {
  tchar name[kDialogPathCapacity]{};
  // Suggests the container's file name without its folder. The position is checked before it is
  // added to the pointer; outside the range the dialog starts with an empty name.
  const int namePos = s.file.fileNamePosition;
  if (namePos >= 0 && static_cast<std::size_t>(namePos) < kPathCapacity)
    CopyText(name, std::size(name), s.file.containerPath + namePos);
  if (!s.panes[0].HasCanvas()) return false;

  static constexpr std::array<FileFilter, 2> kFilters{{
      {TX("graファイル(*.gra)"), TX("*.gra")},
      {TX("sprファイル(*.spr)"), TX("*.spr")},
  }};
  FileDialogRequest request;
  request.owner = s.mainWindow;
  request.filters = kFilters;
  request.filterIndex = 1;
  request.title = TX("左の画像を保存 save as gra");
  request.buffer = name;
  request.capacity = std::size(name);
  request.overwritePrompt = true;
  request.defaultExtension = TX("gra");
  const FileDialogResult chosen = ChooseFileToSave(ui, request);
  if (!chosen.ok) return false;

  // containerPath holds 259 units; a longer name could not become the
  // container's path, so it is not written at all.
  if (TextLength(name, std::size(name)) >= kPathCapacity) {
    const tstring text = PathTooLongToSaveText(name);
    ui.MessageBox(s.mainWindow, text.c_str(), kRefusalCaption, kMbIconError);
    return false;
  }
  if (!MayOverwrite(s, ui, name)) return false;

  // Writes s.file.length bytes, not the whole buffer, which can be larger than the container.
  const FileError error =
      WriteFileAtomic(name, std::span<const std::uint8_t>(s.file.bytes.data(), s.file.length)).error;
  if (error != FileError::none) {
    ShowWriteError(ui, error, s.mainWindow);
    return false;
  }
  // Path, positions and title change only after the write has succeeded, so after a failure they
  // still name the earlier file.
  CopyText(s.file.containerPath, std::size(s.file.containerPath), name);
  s.file.fileNamePosition = chosen.fileNamePosition;
  s.file.extensionPosition = chosen.extensionPosition;
  CopyText(s.dialogPath, std::size(s.dialogPath), name);
  SetEditorTitle(s, ui);
  s.unsavedReplacements = false;
  // Takes the identity of the file just written; with the old one, the next save would mistake
  // this save for another program's change. If it cannot be read, MayOverwrite does not ask.
  s.diskIdentityKnown = PathInfo(name, true, s.diskIdentity) == FileError::none;
  return true;
}

}  // namespace vask
