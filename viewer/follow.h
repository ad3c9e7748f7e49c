#pragma once
// Vaskview follows its container on disk: once the file at the container's
// path has been changed or replaced by another program and has stood still,
// it is read again through the open's checks (ReloadContainer), keeping the
// frame, the scheme and the switches, and the status bar says so for a few
// seconds. A file that is refused now, or is gone, leaves the picture as it
// is and is said once; its next change is tried again. `--no-follow` turns
// it all off.
#include "viewer/main_window.h"

namespace vask {

// Follows the container's path after an open (any open: menu, drop,
// --open); the path followed already stays followed.
void FollowContainer(ViewerApp& app, Ui& ui);
// The desktop's change event of the container's watch.
void OnContainerChanged(ViewerApp& app, Ui& ui);
// A tick of kFollowTimerId: the file looked at, and read once it has settled.
void OnContainerFollowTick(ViewerApp& app, Ui& ui);

}  // namespace vask
