#pragma once
// Vaskview's open: the Open dialog of a kind, the checks on a probe copy,
// the commit, a new image window and the title. A refusal shows one box and
// changes nothing.
#include <functional>

#include "core/open.h"
#include "core/program.h"
#include "platform/ui.h"

namespace vask {

// The whole open for one kind. `createImageWindow` is the shell's operation
// that makes the pane's image window for the new canvas. With `givenPath`
// the Open dialog is skipped and that path is taken as if it had been chosen
// there (same buffer, same checks, same boxes).
void OpenContainer(ViewerState& s, Ui& ui, SpriteKind kind, const std::function<void()>& createImageWindow,
                   const tchar* givenPath = nullptr);

// A path from outside the dialogs (the command line, a drop) opened as the
// Open command of the kind its extension names; a path that names no kind
// gets the wrong-extension box, a null one the box for a name the build's
// text cannot carry.
void OpenContainerAt(ViewerState& s, Ui& ui, const tchar* path, const std::function<void()>& createImageWindow);

// The container's own file read again, because it changed on disk while
// shown: the open's checks, with no box. The frame (or the last one, when
// there are fewer now), the scheme, the switches and the zoom stay; so do the
// image window and its scroll positions while the canvas keeps its size,
// else `createImageWindow` makes a new one. A refusal changes nothing.
ReloadResult ReloadContainer(ViewerState& s, Ui& ui, const std::function<void()>& createImageWindow);

// Probe and commit without any window: what the command-line tool and tests
// use to load a container the way Vaskview does. On success the state holds
// the container, frame 0 is current and the canvas is drawn. A state whose
// Create() was not called gets buffers of the file's size.
ProbeResult LoadViewerContainer(ViewerState& s, Ui& ui, const tchar* path, SpriteKind kind);

// Vaskview's refusal text for a failure, "%s" filled with `path`.
tstring ViewerRefusalText(OpenFailure failure, const tchar* path);

// "path - Vaskview version 0.14".
void SetViewerTitle(const ViewerState& s, Ui& ui);

}  // namespace vask
