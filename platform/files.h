#pragma once
// File access with the semantics the programs rely on, on Linux.
//
// - Opening for reading "without sharing" takes an exclusive, non-blocking
//   advisory lock (flock); a file that another of our programs holds counts
//   as one that cannot be opened. The lock is on the file, not on its name:
//   an open checks after locking that the name still names the locked file,
//   so a reader that waited for a writer's replace reads the new file.
// - Writing never truncates the target first: WriteFileAtomic writes a
//   temporary file in the same folder (".NAME.vask-PID-XXXXXX.tmp", held with
//   a lock while it exists), flushes it and renames it over the target,
//   keeping the target's permission bits. On any failure the target is
//   exactly as it was and the temporary file is gone, also when SIGTERM,
//   SIGINT or SIGHUP ends the process mid-way; a later write into the folder
//   removes temporaries of ours whose writer is gone. Where the folder takes
//   no new file but the target itself is writable, the target is written in
//   place (hard links to it see the new bytes) behind a rollback journal:
//   its old bytes are first written and flushed to a journal in the user's
//   cache folder, which goes once the new bytes are flushed. A write that
//   fails puts them back; one that was cut off (a kill, a power cut) is
//   put back by the next open or write of that file. Where no journal can
//   be written, the write is refused (82, FileCause::noJournal).
// - Failures are reported as the system error codes the programs show texts
//   for: 5 access denied (EACCES, EPERM, EROFS, a target whose permission
//   bits grant nobody write access), 112 disk full (ENOSPC, EDQUOT), 82 a
//   folder that takes no new file, 1920 not a regular file (a folder, fifo,
//   device or socket), and other codes for the rest.
// - Paths arrive in the build's text type and are converted to the file
//   system's bytes here, byte for byte (see LocalePathToText). A path that
//   cannot be converted is a file that cannot be opened or created.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "text/text.h"

namespace vask {

// A failure of the file layer as the system's error code the programs show
// texts for. The named values are the ones the programs tell apart; any
// other system code passes through as it is (on Windows, GetLastError's; on
// Linux an errno value as kErrnoErrorBase + errno, apart from the named
// codes, so its words can still be told), so the type is open:
// FileError{code} is the error of that code.
enum class FileError : int {
  none = 0,
  fileNotFound = 2,
  pathNotFound = 3,
  accessDenied = 5,
  general = 31,  // a device attached to the system is not functioning
  sharingViolation = 32,
  cannotMake = 82,  // the folder takes no new file
  diskFull = 112,
  badPathName = 161,
  deviceName = 1200,      // Windows: the name is a device's (NUL, CON, COM1...), not a file's
  notRegularFile = 1920,  // a folder, fifo, device or socket
};

// The system code of an error, as the programs show it.
constexpr int FileErrorCode(FileError e) { return static_cast<int>(e); }

// Where errno values that no named code stands for start (ErrorFromErrno).
inline constexpr int kErrnoErrorBase = 100000;

// Any error in words for the command line: "no such file", "permission
// denied", "another program has the file open", an errno value's own text
// ("Too many open files"); "error N" only for a code nothing words.
std::string FileErrorText(FileError error);

// What lies behind a failed write where the error alone folds several
// causes into one (5 is a read-only file as much as a folder that may not be
// written), as the file layer found it at the step that failed.
enum class FileCause {
  none,                // nothing beyond what the error says
  folderInTheWay,      // a folder has the target's name
  notRegularFile,      // a fifo, device or socket has the target's name
  readOnlyFile,        // the target's permission bits (Windows: its attribute) say read-only
  readOnlyFileSystem,  // the file system takes no writes at all
  noPermissionFile,    // this user may not write the target
  noPermissionFolder,  // this user may not make or rename names in the target's folder
  folderMissing,       // the target's folder does not exist
  notAFolder,          // what should be the target's folder is a file
  noJournal,           // the folder takes no new file, and no rollback journal can be written
};

// The outcome of a write: the error and, for a failure, its cause.
struct FileResult {
  FileError error = FileError::none;
  FileCause cause = FileCause::none;
  constexpr FileResult() = default;
  // A failure that its error says all about converts as it is.
  constexpr FileResult(FileError e, FileCause c = FileCause::none) : error(e), cause(c) {}  // NOLINT
  bool Ok() const { return error == FileError::none; }
  friend bool operator==(const FileResult& r, FileError e) { return r.error == e; }
};

// A failed write of a file in `folder` in words that name the real cause
// ("the file is read-only", "the disk is full", "the folder F does not
// exist", ...), for the command line; FileErrorText's for the others.
std::string FileErrorMessage(FileResult result, const std::string& folder);

// A write in place that did not finish is found by the next open or write
// of that file, which puts its old bytes back from the journal and says so
// once, through the hook (by default one line on standard error). When they
// cannot be put back now (`restored` false), the open or write fails and
// the journal stays for a later try.
struct RollbackNotice {
  std::string path;  // as the opener named the file, in the file system's bytes
  bool restored = true;
  std::string journal;  // where the old bytes are kept, while not restored
};
// The notice's words, the same in every program.
std::string RollbackNoticeText(const RollbackNotice& notice);
using RollbackNoticeHook = std::function<void(const RollbackNotice&)>;
// Null puts back the line on standard error.
void SetRollbackNoticeHook(RollbackNoticeHook hook);

// Which file a path or an open file is, its permission bits, and what tells
// one state of it from another: its size and modification time to the
// nanosecond.
struct FileInfo {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  unsigned mode = 0;  // permission bits (07777)
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool SameFile(const FileInfo& o) const { return device == o.device && inode == o.inode; }
  // The same file, not changed since: what another program's write would alter.
  bool SameState(const FileInfo& o) const {
    return SameFile(o) && size == o.size && modifiedSeconds == o.modifiedSeconds &&
           modifiedNanoseconds == o.modifiedNanoseconds;
  }
};

// The file `path` names (following links, or the entry itself when
// `followLink` is false). 0 or an error code.
FileError PathInfo(const tchar* path, bool followLink, FileInfo& info);

// Maps an errno value to one of the codes above.
FileError ErrorFromErrno(int err);

// What every program does first thing in main, before it opens anything.
// On Linux: a descriptor 0, 1 or 2 that the caller left closed is opened on
// the null device the wrong way round (standard output for reading), so that
// using it still fails as on a closed one, while no file opened later takes
// its number and gets the standard output mixed into it; a write past the
// file size limit fails (EFBIG) rather than ending the process (SIGXFSZ is
// ignored); SIGTERM, SIGINT, SIGHUP and SIGPIPE remove the temporaries in
// flight before they end the process as they would have. On Windows the
// file layer opens handles, never the C runtime's descriptors, so only the
// console events' cleanup is set up.
void PrepareProcess();

// Removes the temporaries of writes in flight and lets no new one be made:
// for a process that is about to end without unwinding (std::terminate).
// Safe in a signal handler on Linux; never waits for a lock on Windows.
void RemoveTemporariesInFlight();

// Calls `start`, which starts worker threads, with those ending signals
// blocked on the calling thread: each thread started keeps them blocked for
// its whole life, so their handler runs on a thread that makes no temporary
// behind its back. The calling thread's mask is as it was afterwards, also
// when `start` throws.
void StartWithoutEndingSignals(const std::function<void()>& start);

// A file opened for reading without sharing. Closing releases the lock.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path` and takes the exclusive lock; on failure *error gets the code.
  // A file another program holds is retried for up to `waitMilliseconds`
  // before it counts as in use (32).
  static InputFile Open(const tchar* path, FileError* error, int waitMilliseconds = 0);

  bool IsOpen() const { return fd_ >= 0; }
  // Size in bytes; false (with *error) when it cannot be asked.
  bool Size(std::uint64_t& size, FileError* error) const;
  // Reads `size` bytes from position 0 into `dst` in one go. Fails when
  // `size` exceeds dst or the file yields fewer bytes.
  bool ReadAll(std::span<std::uint8_t> dst, std::uint64_t size, FileError* error);
  // Reads dst.size() bytes from `offset`. Fails like
  // ReadAll when the file yields fewer.
  bool ReadRange(std::uint64_t offset, std::span<std::uint8_t> dst, FileError* error);
  // Which file is open (and locked).
  bool Info(FileInfo& info) const;
  void Close();

 private:
  std::intptr_t fd_ = -1;   // the descriptor (on Windows, the HANDLE's value)
  std::string nativePath_;  // for the test seam's step reports
};

struct WriteOptions {
  // A link at `path` is itself replaced by the new file and its target left
  // alone (for names the program makes up inside a folder). Otherwise the
  // file the link names is replaced and the link stays.
  bool replaceLink = false;
  // The caller holds the target open without sharing (read, then replace):
  // that lock is the caller's and does not refuse the write.
  const InputFile* held = nullptr;
  // Permission bits of a new file, exactly (-1: 0666 under the umask).
  int newFileMode = -1;
};

// A replace made ready up to its last step: the checks are done, the target
// is locked and the temporary file is written and flushed. Commit renames it
// into place; dropping it unfinished removes the temporary file.
class PendingWrite {
 public:
  PendingWrite();
  ~PendingWrite();
  PendingWrite(PendingWrite&& other) noexcept;
  PendingWrite& operator=(PendingWrite&& other) noexcept;
  PendingWrite(const PendingWrite&) = delete;
  PendingWrite& operator=(const PendingWrite&) = delete;

  // `data` must stay alive until Commit. The outcome in *result.
  static PendingWrite Prepare(const tchar* path, std::span<const std::uint8_t> data, const WriteOptions& options,
                              FileResult* result);
  bool IsReady() const;
  // Puts the new bytes in place. On failure the target is as it was.
  FileResult Commit();
  // Drops an unfinished write: the temporary file is removed.
  void Abandon();

  struct State;  // the file layer's own

 private:
  State* state_ = nullptr;
};

// Replaces (or creates) `path` with `data` atomically.
// A target that one of our programs holds open (or that another writer is
// replacing) is refused with 32; a link is followed and stays a link unless
// the options say otherwise.
FileResult WriteFileAtomic(const tchar* path, std::span<const std::uint8_t> data, const WriteOptions& options = {});

// Deletes `path` if it is a regular file. Returns 0 or an error code.
FileError DeleteRegularFile(const tchar* path);

// Path conversion at the edge: the build's text to the file system's bytes
// and back, byte for byte (LocalePathToText).
bool ToNativePath(const tchar* path, std::string& native);
bool FromNativePath(const std::string& native, tstring& path);

}  // namespace vask
