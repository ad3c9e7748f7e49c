#pragma once
// The file layer's inside. files.cpp holds every step that is the same on
// each system and the order of them (the replace through a temporary file,
// the retries of an open, the checks around a read, the error and cause
// rules, the test seam's call points); files_posix.cpp and files_win32.cpp
// supply the system calls declared under "The system's part" below.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace vask::files_detail {

#ifdef _WIN32
using SysPath = std::wstring;  // what the W functions take
#else
using SysPath = std::string;  // the file system's bytes
#endif

// An open file: a descriptor, or on Windows a HANDLE's value. kNoFile is
// none (INVALID_HANDLE_VALUE's value on Windows).
using NativeFile = std::intptr_t;
constexpr NativeFile kNoFile = -1;

// A system error as the failing call left it: errno, or GetLastError's code.
using SysError = unsigned long;

// The test seam (SetFileFaultHookForTesting): 0, or the code a test wants
// the step to fail with.
FileError Fault(const char* step, const std::string& nativePath);

inline void SetError(FileError* error, FileError code) {
  if (error != nullptr) *error = code;
}

inline void SetResult(FileResult* result, FileResult r) {
  if (result != nullptr) *result = r;
}

// ---------------------------------------------------------------------------
// The system's part.

void CloseFile(NativeFile f);

class OwnedFile {
 public:
  OwnedFile() = default;
  explicit OwnedFile(NativeFile f) : f_(f) {}
  ~OwnedFile() { Reset(); }
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  NativeFile Get() const { return f_; }
  bool Valid() const { return f_ != kNoFile; }
  NativeFile Release() { return std::exchange(f_, kNoFile); }
  void Reset(NativeFile f = kNoFile) {
    if (f_ != kNoFile) CloseFile(f_);
    f_ = f;
  }

 private:
  NativeFile f_ = kNoFile;
};

// `path` in the system's form and in the file system's bytes (what the test
// seam is given). 0, badPathName or pathNotFound.
FileError SysPathOf(const tchar* path, SysPath& sys, std::string& native);

SysPath ParentOf(const SysPath& path);
SysPath NameOf(const SysPath& path);
SysPath JoinPath(const SysPath& folder, const SysPath& name);

// What a path names, links followed.
enum class PathKind { missing, folder, other };
PathKind KindOf(const SysPath& path);

// The error the calling thread's last failed system call left, its code,
// and what it says about a write's cause.
SysError LastSysError();
FileError ErrorOf(SysError err);
enum class Refusal { other, readOnlyFileSystem, noPermission, missing };
Refusal RefusalOf(SysError err);

// The code of an open that is given a closed file.
FileError NotOpenError();

// One try at opening `path` for reading without sharing. `busy`: only
// another holder stood in the way; `moved`: the name was given to another
// file while we took the old one (a writer's replace). Both are retried.
struct OpenTry {
  FileError error = FileError::none;
  bool busy = false;
  bool moved = false;
};
OpenTry OpenUnshared(const SysPath& path, OwnedFile& out);
std::int64_t NowMilliseconds();
void PauseBeforeRetry();

bool InfoOf(NativeFile f, FileInfo& info);
FileError InfoAt(const SysPath& path, bool followLink, FileInfo& info);
FileError SizeOf(NativeFile f, std::uint64_t& size);
FileError DeleteIfRegular(const SysPath& path);

// The whole of `dst` from `offset`; general when the file ends first.
FileError ReadAt(NativeFile f, std::uint64_t offset, std::span<std::uint8_t> dst);
// The whole of `src` at `offset`; diskFull when the file takes no more.
FileError WriteAt(NativeFile f, std::uint64_t offset, std::span<const std::uint8_t> src);
FileError SetEnd(NativeFile f, std::uint64_t size);
FileError Flush(NativeFile f);

// What a look at a name found, the name itself when it is a link.
struct Look {
  bool found = false;
  SysError err = 0;  // why not
  bool link = false;
  bool folder = false;
  bool regular = false;                 // a file to replace (Windows: anything but a folder)
  bool readOnly = false;                // permission bits granting nobody write access, or the attribute
  unsigned bits = 0;                    // st_mode, or the attributes
  std::uint64_t owner = 0, group = 0;   // Linux
  std::uint64_t device = 0, inode = 0;  // Linux
};
Look LookAt(const SysPath& path);
// The error of a folder that has the target's name.
FileError FolderInTheWayError();
// Whether the system takes `path` for a device rather than a file (Windows:
// NUL, CON, COM1... in any folder, with any extension); never on Linux,
// where a device is a file of its own kind.
bool NamesDevice(const SysPath& path);

// The name of a temporary file: the process and some randomness.
std::uint64_t ProcessId();
std::uint64_t TempEntropy();
// Whether no process `pid` runs any more (so its temporaries are stale).
bool WriterGone(std::uint64_t pid);
// Calls `see` with each name in `folder` that may be a temporary of ours.
void ListTempCandidates(const SysPath& folder, const std::function<void(const SysPath&)>& see);
// Removes the stale temporary `path` unless someone holds it.
void RemoveUnheld(const SysPath& path);

// Makes sure a signal or console event that ends the process removes the
// temporaries in flight first.
void InstallCleanup();

// Makes a folder's names durable: a rename into it, a journal made or gone.
void SyncFolder(const SysPath& folder);

// ---------------------------------------------------------------------------
// Rollback journals of writes in place: their steps are in files_journal.cpp,
// these are each system's calls for them.

// The user's folder for journals (XDG_CACHE_HOME or ~/.cache, then "vask";
// %LOCALAPPDATA%\Vask on Windows). With `make`, made private when missing.
// A folder that others may write is refused: its journals would say what
// goes into the user's files. `folder` is set whenever its name is known.
FileError JournalFolder(SysPath& folder, bool make);
bool Exists(const SysPath& path);
// A journal, private, held against every other opener while it is open.
FileError CreateJournal(const SysPath& path, OwnedFile& out);
enum class JournalOpen { opened, missing, busy };
// An existing journal, now held, unless its writer still holds it (busy).
JournalOpen OpenJournal(const SysPath& path, OwnedFile& out);
// Removes the journal `path` that `f` holds open.
void RemoveJournal(const SysPath& path, NativeFile f);
// The first stretch of data in [from, end) of `f`, as [start, stop); start
// is `end` when there is none. A system that cannot tell gives it all.
void NextData(NativeFile f, std::uint64_t from, std::uint64_t end, std::uint64_t& start, std::uint64_t& stop);
// Opens the file at `path` to write its old bytes back, held against every
// other opener, when it is still the file `identity` says.
FileError OpenForRollback(const SysPath& path, const FileInfo& identity, OwnedFile& out);
// The full path of an existing file, and a path in the file system's bytes
// (on Windows, generalised UTF-8) and back.
SysPath AbsolutePath(const SysPath& path);
std::string NativeOf(const SysPath& path);
SysPath SysOf(const std::string& native);

// ---------------------------------------------------------------------------
// A write in progress (the steps are in files.cpp, each system's calls in its
// file).

struct WriteState {
  SysPath target;
  std::string native;  // the bytes the test seam is given for the target
  std::span<const std::uint8_t> data;
  Look found;      // the target before the write
  OwnedFile lock;  // the target, held against our other programs
  OwnedFile temp;  // the temporary file, or the target itself when in place
  SysPath tempPath;
  int slot = -1;  // the signal cleanup's slot (Linux)
  bool inPlace = false;
  bool targetHeld = false;  // the caller holds the target open
  // In place: the journal of the target's old bytes, held until the new
  // ones are flushed (then removed) or put back.
  OwnedFile journal;
  SysPath journalPath;
  std::uint64_t oldSize = 0;
  std::uint64_t journalData = 0;  // where the old bytes start in the journal

  WriteState() = default;
  WriteState(const WriteState&) = delete;
  WriteState& operator=(const WriteState&) = delete;
  ~WriteState() { Drop(); }
  void Drop();
};

// Replaces the link's name by the file it names in w.target (and in
// w.native where the seam names the file written).
FileResult ResolveLink(WriteState& w);
// The steps after "the target is a file": may this user replace it, and is
// any of our programs holding it (then w.lock holds it for the write).
FileResult MayReplace(WriteState& w, const WriteOptions& options);

struct Created {
  FileError error = FileError::none;
  FileCause cause = FileCause::none;
  bool folderRefuses = false;  // the folder takes no new file
};
// One try at creating the new file `path` (locked, armed for the cleanup)
// into w.temp and w.tempPath; on failure `err` says why.
enum class TempTry { created, nameTaken, failed };
TempTry TryCreateTemp(WriteState& w, const SysPath& path, const WriteOptions& options, SysError& err);
// Opens the target itself for a write in place, with its size.
FileResult OpenInPlace(WriteState& w, OwnedFile& out, std::uint64_t& size);
// The complete temporary file takes on what the target had (owner and
// permission bits, attributes) or the options' bits.
FileError FinishTemp(WriteState& w, const WriteOptions& options);
// Moves the temporary file over the target.
FileResult MoveIntoPlace(WriteState& w);
void RemoveTemp(const SysPath& path);
void DisarmTemp(WriteState& w);

// ---------------------------------------------------------------------------
// The common rules the system's part calls (files.cpp).

// The error of a failed step on `path`: a missing file whose folder is
// missing too is the folder's problem.
FileError ErrorAt(SysError err, const SysPath& path);
// The error and the cause of a failed step on `path`. `onFolder`: the step
// makes, finds or renames a name in the folder rather than writing the file.
FileResult FailureAt(SysError err, const SysPath& path, bool onFolder);
// ".NAME.vask-PID-XXXXXX.tmp" beside `target`, a new one at each call.
SysPath TempNameBeside(const SysPath& target);

// The journal steps (files_journal.cpp).
// Before a write in place of `f` (the target, of `size` bytes): its old
// bytes are in a journal in the user's folder, flushed, held in w.journal.
FileResult BeginJournal(WriteState& w, NativeFile f, const FileInfo& identity, std::uint64_t size);
// After it: the new bytes were flushed (`written`), so the journal goes;
// or they were not, and the old ones are put back first. An error of the
// put-back keeps the journal for the next opener.
void EndJournal(WriteState& w, bool written);
// Whether a journal may exist for the file `identity` (one look).
bool MayHaveJournal(const FileInfo& identity);
// Finds the journal of the file at `path` (`identity`) and, when its write
// did not finish, puts the old bytes back and says so. sharingViolation
// while another program holds the journal or the file.
FileError RollBackUnfinished(const SysPath& path, const std::string& native, const FileInfo& identity);
// The journal folder as the messages name it.
std::string JournalFolderText();

}  // namespace vask::files_detail

namespace vask {
struct PendingWrite::State : files_detail::WriteState {};
}  // namespace vask
