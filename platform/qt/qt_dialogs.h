#pragma once
// The modal pieces of the desktop: file dialogs, message boxes and dialogs
// laid out from a template.
#include <QString>

#include "platform/shell.h"
#include "platform/ui.h"

class QWidget;
class QFont;

namespace vask {

FileDialogResult RunFileDialog(QWidget* owner, FileDialogRequest& request, bool save);
int RunMessageBox(QWidget* owner, const tchar* text, const tchar* caption, unsigned flags);

// Lays the template out in the given font (dialog units from its average
// character width and height) and runs it modally with `proc`.
int RunTemplateDialog(QWidget* owner, const DialogTemplateLayout& layout, const QFont& font, DialogProc& proc);

// The file-name and extension positions a file dialog reports for a path:
// after the last '/', and after the last dot of the name (0 when none).
FileDialogResult PathPositions(tstring_view path);

// "*.spr" as a pattern that also matches X.SPR.
QString CaseInsensitivePattern(const QString& pattern);

}  // namespace vask
