#pragma once
// Following a file that other programs change while it is shown: a change
// is awaited until the file has stood still long enough to be read whole,
// and only a state of it that the program has not taken yet is handed on.
// What is read, what is kept and what is said stay each program's own.
//
// The desktop's change events only wake the follower (Ui::WatchFile); the
// file itself is looked at on a timer of the program's (one look every
// kFollowPollMs, Ui::NowMilliseconds for the time), so a lost, doubled or
// unrelated event changes nothing.
#include <cstdint>

#include "platform/files.h"
#include "platform/ui.h"
#include "text/text.h"

namespace vask {

// A file unchanged for this long is taken as written: writers that write in
// pieces (in place, without a rename) write the next piece well within it.
inline constexpr int kFollowSettleMs = 200;
// How often a file that is changing is looked at.
inline constexpr int kFollowPollMs = 50;

enum class FollowEvent {
  none,     // nothing to do now
  settled,  // a new state has stood still: read it now, then FollowTaken or FollowRefused
  gone,     // the name names no file any more (once, until a file comes back)
};

struct FollowedFile {
  FollowedFile(int watch, int timer) : watchId(watch), timerId(timer) {}

  int watchId;  // the desktop's watch and the program's poll timer
  int timerId;
  tstring path;  // empty while nothing is followed

  // The state last looked at and since when it has stood still.
  bool seenExists = false;
  FileInfo seen;
  std::int64_t seenSince = 0;
  bool waiting = false;  // a change is awaited; the timer runs
  bool goneSaid = false;
  // The last state that was read and refused: not read again until it changes.
  bool refusedKnown = false;
  FileInfo refused;
};

// Follows `path` from now on (null or empty: nothing). The state the
// program shows is the caller's: it hands it to every tick.
void StartFollowing(FollowedFile& f, Ui& ui, const tchar* path);
void StopFollowing(FollowedFile& f, Ui& ui);
bool IsFollowing(const FollowedFile& f);

// A change event of f.watchId: the file is looked at until it settles.
void NoteFollowedChange(FollowedFile& f, Ui& ui);

// A tick of f.timerId. `shown` is the state of the file the program shows
// (null: none of it); a settled state equal to it, or to the last refused
// one, is no news and ends the wait without a word. After `settled` the
// wait goes on until the program says how the read went, so a file that
// another program still holds is simply tried again on the next tick.
FollowEvent OnFollowTick(FollowedFile& f, Ui& ui, const FileInfo* shown);

// The settled state was read and is shown now; the wait ends.
void FollowTaken(FollowedFile& f, Ui& ui);
// The settled state was read and refused; the wait ends, and that state is
// not read again until the file changes.
void FollowRefused(FollowedFile& f, Ui& ui);

// How long a message of the follower stays in the status bar.
inline constexpr int kFollowMessageMs = 5000;

// Shows `text` across the status bar for kFollowMessageMs; a tick of
// `timerId` (handed to EndFollowMessage) takes it away again.
void ShowFollowMessage(Ui& ui, int timerId, const tstring& text);
void EndFollowMessage(Ui& ui, int timerId);

// The follower's words, shared by both programs. `name` is the file's name
// without its folder; `refusal` a refusal's text as one line.
tstring ReloadedText(const tstring& name);
tstring NotReloadedText(const tstring& refusal);
tstring GoneText(const tstring& name);

// Held while a handler runs that may run a modal loop (a dialog, a box),
// during which the desktop still delivers timer ticks: a follower's tick
// that finds the count above 0 waits for the next one, so nothing is
// reloaded in the middle of an open, a save or a question.
class FollowHold {
 public:
  explicit FollowHold(int& depth) : depth_(depth) { ++depth_; }
  ~FollowHold() { --depth_; }
  FollowHold(const FollowHold&) = delete;
  FollowHold& operator=(const FollowHold&) = delete;

 private:
  int& depth_;
};

// `--no-follow` as the first argument: nothing shown is read again when
// another program changes it on disk. Takes it off the arguments (argv[0]
// stays the program), so the rest is read as it would be without it. For
// both programs and both entries' argument types.
template <class Char>
bool TakeNoFollow(int& argc, Char**& argv) {
  static constexpr char kOption[] = "--no-follow";
  if (argc < 2) return false;
  const Char* arg = argv[1];
  for (const char* c = kOption; *c != 0; ++c)
    if (*arg++ != static_cast<Char>(*c)) return false;
  if (*arg != Char{}) return false;
  argv[1] = argv[0];
  ++argv;
  --argc;
  return true;
}

// The name's last part, for the short texts of the status bar.
tstring FileNameOf(const tchar* path);
// A box's text as one status-bar line: each run of line breaks and blanks
// becomes one blank.
tstring OneLine(const tstring& text);

}  // namespace vask
