#pragma once
// Vaskmend follows the files it shows. The BMP in the right pane, once
// another program has changed it and it has stood still, is imported again
// with the transparent colour chosen last, no dialog and no box, and the
// status bar gives the encoder's outcome; a picture refused now keeps the
// last good one and says so. The container in the left pane is followed as
// Vaskview follows its own while nothing is unsaved; with unsaved
// replacements it asks once, before anything is replaced, whether to drop
// them. `--no-follow` turns it all off.
#include "editor/main_window.h"

namespace vask {

// After every command: the files followed are the ones shown now (an open,
// an import or a save under another name moves a watch).
void FollowShownFiles(EditorApp& app, Ui& ui);
// The desktop's change event of one of the two watches.
void OnShownFileChanged(EditorApp& app, Ui& ui, int watchId);
// Ticks of kContainerFollowTimerId and kBmpFollowTimerId.
void OnContainerFollowTick(EditorApp& app, Ui& ui);
void OnBmpFollowTick(EditorApp& app, Ui& ui);

}  // namespace vask
