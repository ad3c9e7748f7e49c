/*
 * Runs the Open and Save dialogs and explains a chosen path that the build cannot take. The dialog
 * wrappers and TakeGivenFile pass their faults through Checked, which shows the matching box and
 * returns the result unchanged. Callers therefore only test `ok` and need no message of their own.
 */
#include "core/file_dialogs.h"

namespace vask {

namespace {

FileDialogResult Checked(Ui& ui, const FileDialogRequest& request, const FileDialogResult& r, bool save) {
  switch (r.fault) {
    case ChosenPathFault::none: break;
    case ChosenPathFault::notRepresentable:
      ui.MessageBox(request.owner,
                    TX("選んだファイルの名前には、このプログラムでは使えない文字が含まれています。\n"
                       "this build cannot use the name of the chosen file"),
                    kRefusalCaption, kMbIconError);
      break;
    case ChosenPathFault::tooLong: {
      const tstring text =
          save ? PathTooLongToSaveText(r.tooLongPath.c_str()) : PathTooLongToOpenText(r.tooLongPath.c_str());
      ShowRefusal(ui, request.owner, text);
      break;
    }
  }
  return r;
}

}  // namespace

void ShowRefusal(Ui& ui, WindowId owner, const tstring& text) {
  ui.MessageBox(owner, text.c_str(), kRefusalCaption, kMbIconError);
}

FileDialogResult ChooseFileToOpen(Ui& ui, FileDialogRequest& request) {
  return Checked(ui, request, ui.OpenFileDialog(request), false);
}

FileDialogResult ChooseFileToSave(Ui& ui, FileDialogRequest& request) {
  return Checked(ui, request, ui.SaveFileDialog(request), true);
}

// Fills the result as a dialog would. On either fault request.buffer is left as it was.
FileDialogResult TakeGivenFile(Ui& ui, FileDialogRequest& request, const tchar* path) {
  FileDialogResult r;
  if (path == nullptr) {
    r.fault = ChosenPathFault::notRepresentable;
    return Checked(ui, request, r, false);
  }
  const tstring given(path);
  // The extra 1 is the terminator: a capacity of 260 takes a path of at most 259 units.
  if (given.size() + 1 > request.capacity) {
    r.fault = ChosenPathFault::tooLong;
    r.tooLongPath = given;
    return Checked(ui, request, r, false);
  }
  CopyText(request.buffer, request.capacity, given);
  const std::size_t slash = given.find_last_of(TX("/\\"));
  const std::size_t name = slash == tstring::npos ? 0 : slash + 1;
  const std::size_t dot = given.find_last_of('.');
  r.ok = true;
  r.fileNamePosition = static_cast<int>(name);
  // A dot before the last separator belongs to a folder and gives 0, which stands for no
  // extension. "dir/a.spr" has its name at 4 and its extension at 6; in "a.b/file" the dot at 1
  // lies before the name at 4, so the extension is 0.
  r.extensionPosition = (dot != tstring::npos && dot >= name) ? static_cast<int>(dot + 1) : 0;
  return r;
}

tstring PathTooLongToOpenText(const tchar* path) {
  return Format(TX("%s の\nパスが長すぎて開けません。\npath is too long"), {path});
}

tstring PathTooLongToSaveText(const tchar* path) {
  return Format(TX("%s \nパスが長すぎるので保存できません。\npath is too long"), {path});
}

}  // namespace vask
