#pragma once
// Files dropped on Vaskmend's window: the first one counts. A .spr or .gra
// opens in the left pane as its Open command does, a .bmp is imported as the
// BMP command does (only while that command can be chosen, with a container
// loaded), anything else gets the wrong-extension box.
#include <span>

#include "editor/main_window.h"
#include "platform/ui.h"

namespace vask {

// A null entry is a name the build's text cannot carry.
void OnDropFiles(EditorApp& app, Ui& ui, std::span<const tchar* const> paths);

}  // namespace vask
