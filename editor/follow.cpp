/*
 * Keeps one watch on the container and one on the imported BMP, and reloads either once its change
 * has settled. A change event only notes the change; the timer ticks then ask OnFollowTick whether
 * the file is gone or settled, run the reload and report back with FollowTaken or FollowRefused.
 * Both ticks share app.holds with the command handlers, so a reload never starts inside another
 * command's box.
 */
#include "editor/follow.h"

#include "core/follow.h"
#include "editor/import.h"
#include "editor/open.h"

namespace vask {

namespace {

void Follow(FollowedFile& f, Ui& ui, const tchar* path) {
  // An empty path leaves the old watch alone, and an unchanged one is not restarted, so calling
  // this after every command does not disturb a change being waited out.
  if (*path != 0 && f.path != path) StartFollowing(f, ui, path);
}

// Replacements not yet saved go only on the user's word, asked once for
// each state of the file that passed the open's checks.
bool MayDropReplacements(EditorState& s, Ui& ui) {
  if (!s.unsavedReplacements) return true;
  const tstring name = FileNameOf(s.file.containerPath);
  const tstring text = Format(TX("%s が他のプログラムによって変更されました。\n"
                                 "保存していない置換を捨てて、読み込み直しますか？\n\n"
                                 "the file has changed on disk.\ndrop the unsaved replacements and load it again?"),
                              {name.c_str()});
  // Any answer but Yes keeps the replacements.
  return ui.MessageBox(s.mainWindow, text.c_str(), TX("読み込み直し"), kMbYesNo | kMbIconQuestion) == kIdYes;
}

}  // namespace

void FollowShownFiles(EditorApp& app, Ui& ui) {
  if (!app.follow) return;
  const EditorState& s = app.state;
  Follow(app.followedContainer, ui, s.file.containerPath);
  Follow(app.followedBmp, ui, s.shownBmpPath.c_str());
}

void OnShownFileChanged(EditorApp& app, Ui& ui, int watchId) {
  if (watchId == app.followedContainer.watchId) NoteFollowedChange(app.followedContainer, ui);
  if (watchId == app.followedBmp.watchId) NoteFollowedChange(app.followedBmp, ui);
}

void OnContainerFollowTick(EditorApp& app, Ui& ui) {
  // Inside a dialog or a box the command around it goes first; the
  // question below is a box of its own.
  if (app.holds > 0) return;
  // The question below runs a modal loop in which timers can fire again; the raised count makes
  // such a nested tick return at once.
  const FollowHold hold(app.holds);
  EditorState& s = app.state;
  FollowedFile& f = app.followedContainer;
  const tstring name = FileNameOf(s.file.containerPath);
  // Null tells OnFollowTick that no identity of the loaded file is on record to compare with.
  switch (OnFollowTick(f, ui, s.diskIdentityKnown ? &s.diskIdentity : nullptr)) {
    case FollowEvent::none: return;
    case FollowEvent::gone: ShowFollowMessage(ui, kFollowMessageTimerId, GoneText(name)); return;
    case FollowEvent::settled: break;
  }
  const ReloadResult r = ReloadContainer(s, ui, [&s, &ui] { return MayDropReplacements(s, ui); });
  switch (r.outcome) {
    // Neither taken nor refused is reported, so the change stays open for a later try.
    case ReloadResult::held: return;
    case ReloadResult::reloaded:
      FollowTaken(f, ui);
      ShowFollowMessage(ui, kFollowMessageTimerId, ReloadedText(name));
      return;
    case ReloadResult::refused:
      // A No to the question also ends here, with failure none; reporting it settles this state of
      // the file, so the question is not repeated for it.
      FollowRefused(f, ui);
      // Kept on the user's word: nothing to say.
      if (r.failure != OpenFailure::none)
        ShowFollowMessage(ui, kFollowMessageTimerId,
                          NotReloadedText(OneLine(EditorRefusalText(r.failure, name.c_str()))));
      return;
  }
}

void OnBmpFollowTick(EditorApp& app, Ui& ui) {
  // A container tick waiting on its question holds this one off too.
  if (app.holds > 0) return;
  const FollowHold hold(app.holds);
  EditorState& s = app.state;
  FollowedFile& f = app.followedBmp;
  const tstring name = FileNameOf(s.shownBmpPath.c_str());
  switch (OnFollowTick(f, ui, s.bmpIdentityKnown ? &s.bmpIdentity : nullptr)) {
    case FollowEvent::none: return;
    case FollowEvent::gone: ShowFollowMessage(ui, kFollowMessageTimerId, GoneText(name)); return;
    case FollowEvent::settled: break;
  }
  tstring words;
  // On a reload the words are the encoder's outcome, on a refusal the reason; when the file is
  // held they stay empty and nothing is shown.
  const ReloadResult r = ReloadBitmap(s, ui, words);
  switch (r.outcome) {
    case ReloadResult::held: return;
    case ReloadResult::reloaded:
      FollowTaken(f, ui);
      ShowFollowMessage(ui, kFollowMessageTimerId, ReloadedText(name) + TX(" ") + OneLine(words));
      return;
    case ReloadResult::refused:
      FollowRefused(f, ui);
      ShowFollowMessage(ui, kFollowMessageTimerId, NotReloadedText(OneLine(words)));
      return;
  }
}

}  // namespace vask
