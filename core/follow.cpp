/*
 * Decides when a file that changed on disk is ready to be read again. A change event starts a wait
 * in NoteFollowedChange; each tick then compares the file with the state last seen and starts the
 * settle time over when they differ. Once OnFollowTick has returned `settled`, the program reads
 * the file and answers with FollowTaken or FollowRefused, and until it does the timer keeps
 * running. The state lives in FollowedFile, where a non-empty path means that a file is followed.
 * The remaining functions make the status bar texts.
 */
#include "core/follow.h"

#include <algorithm>

namespace vask {

namespace {

// What the name stands for now: false when it names no file.
bool Look(const FollowedFile& f, FileInfo& info) {
  info = FileInfo{};
  return PathInfo(f.path.c_str(), true, info) == FileError::none;
}

// Two looks that both found no file are equal whatever their FileInfo holds.
bool SameLook(bool aExists, const FileInfo& a, bool bExists, const FileInfo& b) {
  if (aExists != bExists) return false;
  return !aExists || a.SameState(b);
}

void EndWait(FollowedFile& f, Ui& ui) {
  f.waiting = false;
  ui.StopTimer(f.timerId);
}

}  // namespace

void StartFollowing(FollowedFile& f, Ui& ui, const tchar* path) {
  // Drops the earlier watch, wait and refused state first. This clears f.path, so `path` must not
  // point into it.
  StopFollowing(f, ui);
  if (path == nullptr || *path == 0) return;
  f.path = path;
  ui.WatchFile(f.watchId, f.path.c_str());
}

void StopFollowing(FollowedFile& f, Ui& ui) {
  if (f.waiting) EndWait(f, ui);
  if (!f.path.empty()) ui.WatchFile(f.watchId, nullptr);
  f.path.clear();
  f.goneSaid = false;
  f.refusedKnown = false;
}

bool IsFollowing(const FollowedFile& f) { return !f.path.empty(); }

void NoteFollowedChange(FollowedFile& f, Ui& ui) {
  // While a wait runs, its ticks see every further change for themselves.
  if (f.path.empty() || f.waiting) return;
  f.seenExists = Look(f, f.seen);
  f.seenSince = ui.NowMilliseconds();
  f.waiting = true;
  ui.StartTimer(f.timerId, kFollowPollMs);
}

FollowEvent OnFollowTick(FollowedFile& f, Ui& ui, const FileInfo* shown) {
  if (!f.waiting) {
    ui.StopTimer(f.timerId);  // a tick left over from a wait that has ended
    return FollowEvent::none;
  }
  FileInfo now;
  const bool exists = Look(f, now);
  const std::int64_t at = ui.NowMilliseconds();
  // Any difference, the file vanishing or coming back included, starts the settle time over. If
  // the last difference is seen at 100 ms, the state counts as settled on the first tick at 300 ms
  // or later.
  if (!SameLook(exists, now, f.seenExists, f.seen)) {
    f.seenExists = exists;
    f.seen = now;
    f.seenSince = at;
    return FollowEvent::none;
  }
  if (at - f.seenSince < kFollowSettleMs) return FollowEvent::none;

  // A missing file has to stay missing for the settle time as well, so a writer that deletes and
  // recreates it quickly is not reported as gone.
  if (!exists) {
    EndWait(f, ui);
    if (f.goneSaid) return FollowEvent::none;
    f.goneSaid = true;
    return FollowEvent::gone;
  }
  f.goneSaid = false;
  if ((shown != nullptr && shown->SameState(now)) || (f.refusedKnown && f.refused.SameState(now))) {
    EndWait(f, ui);
    return FollowEvent::none;
  }
  // `waiting` stays set, so the next tick returns `settled` again if the program has not answered
  // by then.
  return FollowEvent::settled;
}

void FollowTaken(FollowedFile& f, Ui& ui) {
  f.refusedKnown = false;
  EndWait(f, ui);
}

void FollowRefused(FollowedFile& f, Ui& ui) {
  f.refusedKnown = true;
  // Takes the state seen before the read, not a new look: a write during the read then differs
  // from it and is not mistaken for the refused state.
  f.refused = f.seen;
  EndWait(f, ui);
}

void ShowFollowMessage(Ui& ui, int timerId, const tstring& text) {
  ui.SetStatusMessage(text.c_str());
  ui.StartTimer(timerId, kFollowMessageMs);
}

void EndFollowMessage(Ui& ui, int timerId) {
  ui.StopTimer(timerId);
  ui.SetStatusMessage(nullptr);
}

tstring ReloadedText(const tstring& name) { return Format(TX("%s を読み込み直しました。 reloaded"), {name.c_str()}); }

tstring NotReloadedText(const tstring& refusal) {
  return Format(TX("読み込み直せません(表示はそのまま) not reloaded: %s"), {refusal.c_str()});
}

tstring GoneText(const tstring& name) {
  return Format(TX("%s がなくなりました(表示はそのまま) file is gone"), {name.c_str()});
}

tstring FileNameOf(const tchar* path) {
  const tstring_view p(path, TextLength(path));
  std::size_t name = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    // Undoes sign extension where tchar is a signed char: the byte 0x83 would otherwise widen to
    // 0xFFFFFF83 and miss the lead byte ranges below.
    const auto unit = static_cast<std::uint32_t>(p[i]) & (sizeof(tchar) == 1 ? 0xFFu : 0xFFFFu);
    // In code page 932 a lead byte's second byte may be 0x5C, which is no
    // folder separator there.
    if (sizeof(tchar) == 1 && ((unit >= 0x81 && unit <= 0x9F) || (unit >= 0xE0 && unit <= 0xFC))) {
      ++i;
      continue;
    }
    if (unit == '/' || unit == '\\') name = i + 1;
  }
  return tstring(p.substr(std::min(name, p.size())));
}

tstring OneLine(const tstring& text) {
  tstring out;
  bool blank = false;
  for (const tchar c : text) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
      // A blank is only noted here and written before the next visible character, so none is left
      // at either end: " a\r\n b " becomes "a b".
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

}  // namespace vask
