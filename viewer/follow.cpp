#include "viewer/follow.h"

#include "core/follow.h"
#include "viewer/open.h"

namespace vask {

namespace {

tstring ContainerName(const ViewerApp& app) { return FileNameOf(app.state.file.containerPath); }

}  // namespace

void FollowContainer(ViewerApp& app, Ui& ui) {
  if (!app.follow) return;
  const tchar* path = app.state.file.containerPath;
  if (*path == 0 || app.followed.path == path) return;
  StartFollowing(app.followed, ui, path);
}

void OnContainerChanged(ViewerApp& app, Ui& ui) { NoteFollowedChange(app.followed, ui); }

void OnContainerFollowTick(ViewerApp& app, Ui& ui) {
  // Inside a dialog or a box the open or export around it goes first. The
  // read may show a box itself (a write in place found cut off and put
  // back), during which this tick must not run again.
  if (app.holds > 0) return;
  const FollowHold hold(app.holds);
  const ViewerState& s = app.state;
  switch (OnFollowTick(app.followed, ui, s.diskIdentityKnown ? &s.diskIdentity : nullptr)) {
    case FollowEvent::none: return;
    case FollowEvent::gone: ShowFollowMessage(ui, kFollowMessageTimerId, GoneText(ContainerName(app))); return;
    case FollowEvent::settled: break;
  }
  const ReloadResult r = ReloadContainer(app.state, ui, [&app, &ui] { CreateImageWindow(app, ui); });
  switch (r.outcome) {
    case ReloadResult::held: return;  // the next tick tries again
    case ReloadResult::reloaded:
      FollowTaken(app.followed, ui);
      ShowFollowMessage(ui, kFollowMessageTimerId, ReloadedText(ContainerName(app)));
      return;
    case ReloadResult::refused: {
      FollowRefused(app.followed, ui);
      const tstring name = ContainerName(app);
      ShowFollowMessage(ui, kFollowMessageTimerId,
                        NotReloadedText(OneLine(ViewerRefusalText(r.failure, name.c_str()))));
      return;
    }
  }
}

}  // namespace vask
