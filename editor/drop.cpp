/*
 * Routes the first dropped path by its extension to the BMP import or the container open, or
 * refuses it in a box. The drop runs under a hold on app.holds, which keeps the follow ticks from
 * acting while a box is up, and ends by moving the file watches to what is now shown.
 */
#include "editor/drop.h"

#include "core/file_dialogs.h"
#include "core/follow.h"
#include "editor/follow.h"
#include "editor/import.h"
#include "editor/open.h"
#include "editor/replace.h"

namespace vask {

namespace {

// The index of the first unit after the name's last dot, 0 when none.
int ExtensionPosition(tstring_view path) {
  const std::size_t slash = path.find_last_of(TX("/\\"));
  const std::size_t name = slash == tstring_view::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  // A dot in a folder name does not count: "C:\a.b\pic" gives 0, while "C:\art\pic.bmp" gives 11.
  return (dot != tstring_view::npos && dot >= name) ? static_cast<int>(dot + 1) : 0;
}

void DropFirstFile(EditorApp& app, Ui& ui, std::span<const tchar* const> paths) {
  EditorState& s = app.state;
  const tchar* path = paths.front();
  if (path == nullptr) {
    FileDialogRequest request;
    request.owner = s.mainWindow;
    TakeGivenFile(ui, request, nullptr);  // the box for a name this build cannot carry
    return;
  }
  const int extension = ExtensionPosition(tstring_view(path, TextLength(path)));
  if (IsBmpExtension(path, extension)) {
    // The import checks the BMP against the left canvas's size, so without a canvas the drop is
    // ignored, with no box.
    if (s.panes[0].HasCanvas()) ImportBitmap(s, ui, path);
    return;
  }
  SpriteKind kind = SpriteKind::spr;
  // An eft name is recognised too, but goes on to the refusal box.
  if (KindFromExtension(path, kind) && kind != SpriteKind::eft) {
    OpenContainer(
        s, ui, kind, [&s, &ui] { return SaveOrDropReplacements(s, ui); }, path);
    return;
  }
  const tstring text = EditorRefusalText(OpenFailure::extension, path);
  ui.MessageBox(s.mainWindow, text.c_str(), kRefusalCaption, kMbIconError);
}

}  // namespace

void OnDropFiles(EditorApp& app, Ui& ui, std::span<const tchar* const> paths) {
  if (paths.empty()) return;
  const FollowHold hold(app.holds);
  DropFirstFile(app, ui, paths);
  FollowShownFiles(app, ui);
}

}  // namespace vask

namespace vask {

void EditorShellHandlers::OnDropFiles(Ui& ui, std::span<const tchar* const> paths) {
  vask::OnDropFiles(app_, ui, paths);
}

}  // namespace vask
