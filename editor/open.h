#pragma once
// Vaskmend's open into the left pane: the Open dialog of a kind, the checks
// on a probe copy, the question over unsaved replacements, the commit, the
// canvas-size boxes, the pane windows, the menu states and the title. A
// refusal shows one box and changes nothing.
#include <functional>

#include "core/open.h"
#include "core/program.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace vask {

// The whole open, with its blink handling, canvas-size comparison against
// the right pane and menu states. `mayReplace` is asked once the chosen file
// has passed every check, just before it replaces the container on screen;
// false ends the open there with nothing changed. With `givenPath` the Open
// dialog is skipped and that path is taken as if it had been chosen there.
// Vaskmend never opens an eft: that kind does nothing.
void OpenContainer(EditorState& s, Ui& ui, SpriteKind kind, const std::function<bool()>& mayReplace = {},
                   const tchar* givenPath = nullptr);

// The container's own file read again, because it changed on disk while
// shown: the open's checks, with no box of its own. `mayReplace` is asked
// once the file has passed them (the follower asks about unsaved
// replacements there); false changes nothing. The frame (or the last one),
// the scheme and blinking stay; so does the left window while the canvas
// keeps its size. The replacements go, and the menus follow.
ReloadResult ReloadContainer(EditorState& s, Ui& ui, const std::function<bool()>& mayReplace = {});

// Probe and commit without any window, as LoadViewerContainer does for
// Vaskview: frame 0 is drawn into the left pane's canvas.
ProbeResult LoadEditorContainer(EditorState& s, Ui& ui, const tchar* path, SpriteKind kind);
// The same from `file`, already open (and held) under `path`: for a caller
// that keeps the file held until it has replaced it.
// A frame limit above Vaskmend's (up to the viewer's) is for a caller that
// edits frames the program itself never opens.
ProbeResult LoadEditorContainer(EditorState& s, Ui& ui, const tchar* path, SpriteKind kind, InputFile& file,
                                int frameLimit = kEditorFrameLimit);

// Vaskmend's refusal text for a failure, "%s" filled with `path`.
tstring EditorRefusalText(OpenFailure failure, const tchar* path);

// The pane windows, made once a pane has a canvas; one that exists stays.
void CreateLeftPaneWindow(EditorState& s, Ui& ui);
void CreateRightPaneWindow(EditorState& s, Ui& ui);

// Vaskmend's menu: every item's state follows from the state, here and
// nowhere else. The openings and Help can always be chosen; open bmp once a
// container is drawn in the left pane; replace while the right pane shows a
// picture of the left canvas's size; save once a frame of the container
// opened last has been replaced. An item the state cannot judge yet (open
// bmp before a canvas, replace before a picture) keeps what it shows, which
// the menu's layout starts grayed. Called wherever one of those changes.
void UpdateEditorMenus(const EditorState& s, Ui& ui);

// "path - Vaskmend version 0.04[俺専ver]".
void SetEditorTitle(const EditorState& s, Ui& ui);

}  // namespace vask
