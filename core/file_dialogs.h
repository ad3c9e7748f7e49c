#pragma once
// The desktop's Open and Save dialogs as every command uses them: a file the
// user chose but the build cannot take (a name its text cannot carry, a path
// longer than the buffer) gets an error box instead of passing for a cancel.
#include "platform/ui.h"
#include "text/text.h"

namespace vask {

// The dialog; on a chosen file that cannot be taken, the box (owner
// request.owner) and a result with ok false.
FileDialogResult ChooseFileToOpen(Ui& ui, FileDialogRequest& request);
FileDialogResult ChooseFileToSave(Ui& ui, FileDialogRequest& request);

// A path given outside any dialog (the command line, a file dropped on the
// window) answered as if the user had chosen it in `request`'s dialog: copied
// into the buffer with the positions the dialog reports, or the too-long box
// and a result with ok false when the buffer cannot hold it. A null path is
// a name the build's text cannot carry: that box, and ok false.
FileDialogResult TakeGivenFile(Ui& ui, FileDialogRequest& request, const tchar* path);

// The texts for a path too long to keep, "%s" filled with `path`.
tstring PathTooLongToOpenText(const tchar* path);
tstring PathTooLongToSaveText(const tchar* path);

// Error boxes of opening and saving share this caption.
inline constexpr const tchar* kRefusalCaption = TX("ｺﾞﾙｧ");

// The error box of a refused open or save, owned by `owner`.
void ShowRefusal(Ui& ui, WindowId owner, const tstring& text);

}  // namespace vask
