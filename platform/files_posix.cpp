// The file layer's system calls on Linux: descriptors, flock, rename and the
// signal cleanup of temporaries. The steps that use them are in files.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include <utility>

#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/textconv.h"

namespace vask::files_detail {

namespace {

int Fd(NativeFile f) { return static_cast<int>(f); }

// ---------------------------------------------------------------------------
// Temporaries a signal must not leave behind. The handler may only make
// async-signal-safe calls, so the paths live in a fixed table of plain
// character buffers; a slot is armed once its path is complete.

constexpr int kTempSlots = 32;
constexpr std::size_t kTempSlotBytes = PATH_MAX;

struct TempSlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 armed
  char path[kTempSlotBytes];
};

TempSlot g_tempSlots[kTempSlots];
constexpr int kCleanedSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

// Once a cleaned signal is being handled, no temporary is made any more;
// one being made on another thread at that moment is armed before the
// handler goes through the table. Both sides write their flag before they
// read the other's (sequentially consistent), so at least one of them sees
// the other.
std::atomic<bool> g_ending{false};
std::atomic<int> g_creating{0};

// Async-signal-safe: atomics, nanosleep and unlink only.
void RemoveArmedTemps() {
  g_ending.store(true);
  while (g_creating.load() != 0) {
    const timespec pause{0, 100 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  for (TempSlot& slot : g_tempSlots)
    if (slot.state.load(std::memory_order_acquire) == 2) ::unlink(slot.path);
}

extern "C" void RemoveTempsAndDie(int sig) {
  const int savedErrno = errno;
  RemoveArmedTemps();
  errno = savedErrno;
  // SA_RESETHAND has put the default action back: the signal ends the
  // process as it would have without us.
  ::raise(sig);
}

int ArmTempSlot(const std::string& path) {
  if (path.size() >= kTempSlotBytes) return -1;
  for (int i = 0; i < kTempSlots; ++i) {
    int expected = 0;
    if (!g_tempSlots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(g_tempSlots[i].path, path.c_str(), path.size() + 1);
    g_tempSlots[i].state.store(2, std::memory_order_release);
    return i;
  }
  return -1;  // all in use: a stale temporary is cleaned by a later write
}

// The cleaned signals held back on this thread: while a temporary is made
// and armed, so none can land between the two, and while a worker thread
// is started, which keeps the mask for its whole life.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanedSignals) sigaddset(&set, sig);
    held_ = ::pthread_sigmask(SIG_BLOCK, &set, &old_) == 0;
  }
  ~SignalsHeld() {
    if (held_) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_{};
  bool held_ = false;
};

// Repeats `step(done)`, a pread or pwrite from `done` on, until `size` bytes
// have moved; a step that moves nothing ends it with `atEnd`.
template <class Step>
FileError Whole(std::size_t size, FileError atEnd, Step step) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = step(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    if (n == 0) return atEnd;
    done += static_cast<std::size_t>(n);
  }
  return FileError::none;
}

void FillInfo(const struct stat& st, FileInfo& info) {
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  info.mode = static_cast<unsigned>(st.st_mode & 07777);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  info.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
}

}  // namespace

void InstallCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : kCleanedSignals) {
      struct sigaction old {};
      if (::sigaction(sig, nullptr, &old) != 0) continue;
      // An ignored signal stays ignored, and someone else's handler stays theirs.
      if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
      struct sigaction sa {};
      sa.sa_handler = RemoveTempsAndDie;
      sigfillset(&sa.sa_mask);
      sa.sa_flags = static_cast<int>(SA_RESETHAND);
      (void)::sigaction(sig, &sa, nullptr);
    }
    // A file grown past the size limit is a write that failed (EFBIG),
    // taken back like any other, not the end of the process.
    struct sigaction old {};
    if (::sigaction(SIGXFSZ, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL)
      (void)::signal(SIGXFSZ, SIG_IGN);
  });
}

void SyncFolder(const SysPath& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // What was done in it is done; a folder that cannot be flushed does not undo it.
  (void)::fsync(fd);
  ::close(fd);
}

namespace {

// A folder for the user's journals only: a folder, theirs, that nobody else
// may write.
bool Private(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

// Makes `path` and the folders above it that are missing, each private.
bool MakeFolders(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// An open of a journal: a plain file of ours, never a link, held with flock.
FileError OpenHeld(const std::string& path, int flags, OwnedFile& out) {
  OwnedFile fd(::open(path.c_str(), flags | O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!fd.Valid()) return ErrorFromErrno(errno);
  struct stat st {};
  if (::fstat(Fd(fd.Get()), &st) != 0 || !S_ISREG(st.st_mode)) return FileError::notRegularFile;
  if (::flock(Fd(fd.Get()), LOCK_EX | LOCK_NB) != 0)
    return errno == EWOULDBLOCK || errno == EAGAIN ? FileError::sharingViolation : ErrorFromErrno(errno);
  out.Reset(fd.Release());
  return FileError::none;
}

}  // namespace

FileError JournalFolder(SysPath& folder, bool make) {
  std::string base;
  // A relative XDG_CACHE_HOME is no setting at all, as the convention says.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.cache";
  } else {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
        pw.pw_dir == nullptr || pw.pw_dir[0] != '/')
      return FileError::pathNotFound;
    base = std::string(pw.pw_dir) + "/.cache";
  }
  folder = base + "/vask";
  if (make && !MakeFolders(folder)) return ErrorFromErrno(errno);
  if (!Private(folder)) return make ? FileError::accessDenied : FileError::pathNotFound;
  return FileError::none;
}

bool Exists(const SysPath& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

FileError CreateJournal(const SysPath& path, OwnedFile& out) { return OpenHeld(path, O_CREAT, out); }

JournalOpen OpenJournal(const SysPath& path, OwnedFile& out) {
  const FileError code = OpenHeld(path, 0, out);
  if (code == FileError::none) return JournalOpen::opened;
  return code == FileError::sharingViolation ? JournalOpen::busy : JournalOpen::missing;
}

void RemoveJournal(const SysPath& path, NativeFile) { ::unlink(path.c_str()); }

void NextData(NativeFile f, std::uint64_t from, std::uint64_t end, std::uint64_t& start, std::uint64_t& stop) {
  start = stop = end;
  if (from >= end) return;
#if !defined(SEEK_DATA) || !defined(SEEK_HOLE)
  // No way to ask for holes here (the browser's file system): all of it is data.
  start = from;
  (void)f;
  return;
#else
  const off_t data = ::lseek(Fd(f), static_cast<off_t>(from), SEEK_DATA);
  if (data < 0) {
    // ENXIO: nothing but a hole from there on. Anything else: no answer.
    if (errno != ENXIO) start = from;
    return;
  }
  start = std::min(static_cast<std::uint64_t>(data), end);
  const off_t hole = ::lseek(Fd(f), data, SEEK_HOLE);
  if (hole >= 0) stop = std::min(static_cast<std::uint64_t>(hole), end);
#endif
}

FileError OpenForRollback(const SysPath& path, const FileInfo& identity, OwnedFile& out) {
  OwnedFile fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.Valid()) return ErrorAt(LastSysError(), path);
  FileInfo now;
  if (!InfoOf(fd.Get(), now) || !now.SameFile(identity)) return FileError::sharingViolation;  // replaced meanwhile
  if (::flock(Fd(fd.Get()), LOCK_EX | LOCK_NB) != 0)
    return errno == EWOULDBLOCK || errno == EAGAIN ? FileError::sharingViolation : ErrorFromErrno(errno);
  out.Reset(fd.Release());
  return FileError::none;
}

SysPath AbsolutePath(const SysPath& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  SysPath out = real;
  std::free(real);
  return out;
}

std::string NativeOf(const SysPath& path) { return path; }
SysPath SysOf(const std::string& native) { return native; }

void DisarmTemp(WriteState& w) {
  if (w.slot >= 0) g_tempSlots[w.slot].state.store(0, std::memory_order_release);
  w.slot = -1;
}

void RemoveTemp(const SysPath& path) { ::unlink(path.c_str()); }

void CloseFile(NativeFile f) { ::close(Fd(f)); }

FileError SysPathOf(const tchar* path, SysPath& sys, std::string& native) {
  if (!ToNativePath(path, sys)) return FileError::badPathName;
  if (sys.empty()) return FileError::pathNotFound;
  native = sys;
  return FileError::none;
}

SysPath ParentOf(const SysPath& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

SysPath NameOf(const SysPath& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

SysPath JoinPath(const SysPath& folder, const SysPath& name) { return folder + "/" + name; }

PathKind KindOf(const SysPath& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return PathKind::missing;
  return S_ISDIR(st.st_mode) ? PathKind::folder : PathKind::other;
}

SysError LastSysError() { return static_cast<SysError>(errno); }

FileError ErrorOf(SysError err) { return ErrorFromErrno(static_cast<int>(err)); }

Refusal RefusalOf(SysError err) {
  switch (static_cast<int>(err)) {
    case EROFS: return Refusal::readOnlyFileSystem;
    case EACCES:
    case EPERM: return Refusal::noPermission;
    case ENOENT:
    case ENOTDIR: return Refusal::missing;
    default: return Refusal::other;
  }
}

FileError NotOpenError() { return ErrorFromErrno(EBADF); }

// The lock is flock's: our programs never hold one file twice, and a writer
// that replaced the file under our lock is told apart by the name.
OpenTry OpenUnshared(const SysPath& native, OwnedFile& out) {
  // Look before opening: opening a fifo waits for a writer, and opening a
  // device can have effects of its own.
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) return {ErrorAt(LastSysError(), native)};
  if (!S_ISREG(st.st_mode)) return {FileError::notRegularFile};
  OwnedFile fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.Get() < 0) return {ErrorAt(LastSysError(), native)};
  // The name may have been swapped for something else since the look.
  if (::fstat(Fd(fd.Get()), &st) != 0) return {ErrorFromErrno(errno)};
  if (!S_ISREG(st.st_mode)) return {FileError::notRegularFile};
  const int flags = ::fcntl(Fd(fd.Get()), F_GETFL);
  if (flags >= 0) (void)::fcntl(Fd(fd.Get()), F_SETFL, flags & ~O_NONBLOCK);
  if (::flock(Fd(fd.Get()), LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    const bool busy = err == EWOULDBLOCK || err == EAGAIN;
    return {busy ? FileError::sharingViolation : ErrorFromErrno(err), busy, false};
  }
  // A writer that held the file may have renamed a new one over the name
  // before letting go: then this lock guards a file nobody will read again.
  struct stat now {};
  if (::stat(native.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
    return {FileError::sharingViolation, false, true};
  out.Reset(fd.Release());
  return {};
}

// No <chrono> here: the code-page build's character set cannot take its
// sources.
std::int64_t NowMilliseconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void PauseBeforeRetry() {
  const timespec pause{0, 20 * 1000 * 1000};
  ::nanosleep(&pause, nullptr);
}

bool InfoOf(NativeFile f, FileInfo& info) {
  struct stat st {};
  if (::fstat(Fd(f), &st) != 0) return false;
  FillInfo(st, info);
  return true;
}

FileError InfoAt(const SysPath& path, bool followLink, FileInfo& info) {
  struct stat st {};
  if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return ErrorAt(LastSysError(), path);
  FillInfo(st, info);
  return FileError::none;
}

FileError SizeOf(NativeFile f, std::uint64_t& size) {
  struct stat st {};
  if (::fstat(Fd(f), &st) != 0) return ErrorFromErrno(errno);
  size = static_cast<std::uint64_t>(st.st_size);
  return FileError::none;
}

FileError DeleteIfRegular(const SysPath& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return ErrorAt(LastSysError(), path);
  if (!S_ISREG(st.st_mode)) return FileError::accessDenied;
  if (::unlink(path.c_str()) != 0) return ErrorAt(LastSysError(), path);
  return FileError::none;
}

FileError ReadAt(NativeFile f, std::uint64_t offset, std::span<std::uint8_t> dst) {
  // A file that ends before the bytes asked for fails the read.
  return Whole(dst.size(), FileError::general, [&](std::size_t done) {
    const std::size_t piece = std::min<std::size_t>(dst.size() - done, SSIZE_MAX);
    return ::pread(Fd(f), dst.data() + done, piece, static_cast<off_t>(offset + done));
  });
}

FileError WriteAt(NativeFile f, std::uint64_t offset, std::span<const std::uint8_t> src) {
  // A regular file that accepts nothing is out of room.
  return Whole(src.size(), FileError::diskFull, [&](std::size_t done) {
    return ::pwrite(Fd(f), src.data() + done, src.size() - done, static_cast<off_t>(offset + done));
  });
}

FileError SetEnd(NativeFile f, std::uint64_t size) {
  return ::ftruncate(Fd(f), static_cast<off_t>(size)) != 0 ? ErrorFromErrno(errno) : FileError::none;
}

FileError Flush(NativeFile f) {
  // A file system that keeps nothing to flush says EINVAL.
  return ::fsync(Fd(f)) != 0 && errno != EINVAL ? ErrorFromErrno(errno) : FileError::none;
}

Look LookAt(const SysPath& path) {
  Look look;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    look.err = LastSysError();
    return look;
  }
  look.found = true;
  look.link = S_ISLNK(st.st_mode);
  look.folder = S_ISDIR(st.st_mode);
  look.regular = S_ISREG(st.st_mode);
  // No write bit for anyone means read-only.
  look.readOnly = (st.st_mode & 0222) == 0;
  look.bits = static_cast<unsigned>(st.st_mode);
  look.owner = st.st_uid;
  look.group = st.st_gid;
  look.device = static_cast<std::uint64_t>(st.st_dev);
  look.inode = static_cast<std::uint64_t>(st.st_ino);
  return look;
}

FileError FolderInTheWayError() { return FileError::notRegularFile; }

bool NamesDevice(const SysPath&) { return false; }

std::uint64_t ProcessId() { return static_cast<std::uint64_t>(::getpid()); }

std::uint64_t TempEntropy() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::uint64_t>(ts.tv_nsec) ^ (static_cast<std::uint64_t>(ts.tv_sec) << 20) ^
         (static_cast<std::uint64_t>(::getpid()) << 40);
}

bool WriterGone(std::uint64_t pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

void ListTempCandidates(const SysPath& folder, const std::function<void(const SysPath&)>& see) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) see(e->d_name);
  ::closedir(d);
}

// Only a plain file of ours whose lock nobody holds (a writer on another
// machine or in another pid namespace still holds it).
void RemoveUnheld(const SysPath& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
  ::close(fd);
}

// The file the link names, fully resolved; the test seam names it too.
FileResult ResolveLink(WriteState& w) {
  char* real = ::realpath(w.target.c_str(), nullptr);
  if (real == nullptr) return FailureAt(LastSysError(), w.target, true);
  w.target = real;
  std::free(real);
  w.native = w.target;
  return {};
}

FileResult MayReplace(WriteState& w, const WriteOptions& options) {
  // A file this user may not write is not replaced behind its owner's back.
  if (::faccessat(AT_FDCWD, w.target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
    return FailureAt(LastSysError(), w.target, false);
  // While one of our programs holds the file, it is not replaced; and
  // while we replace it, none of them opens it. The caller's own hold is
  // that lock already.
  FileInfo held;
  w.targetHeld = options.held != nullptr && options.held->Info(held) && held.device == w.found.device &&
                 held.inode == w.found.inode;
  if (!w.targetHeld) {
    w.lock.Reset(::open(w.target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (w.lock.Get() >= 0 && ::flock(Fd(w.lock.Get()), LOCK_EX | LOCK_NB) != 0 &&
        (errno == EWOULDBLOCK || errno == EAGAIN))
      return {FileError::sharingViolation};
  }
  return {};
}

TempTry TryCreateTemp(WriteState& w, const SysPath& path, const WriteOptions& options, SysError& err) {
  // A new file gets the usual bits through the umask; a replacement starts
  // private and takes the old file's bits once it is complete.
  const mode_t mode = w.found.found || options.newFileMode >= 0 ? 0600 : 0666;
  SignalsHeld held;
  g_creating.fetch_add(1);
  if (g_ending.load()) {
    // The process is ending on another thread: make nothing it would leave.
    g_creating.fetch_sub(1);
    for (;;) ::pause();
  }
  const int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
  err = LastSysError();
  if (f >= 0) {
    w.temp.Reset(f);
    w.tempPath = path;
    w.slot = ArmTempSlot(path);
    g_creating.fetch_sub(1);
    // Held for as long as the file exists: how a later writer tells ours
    // from one whose writer is gone.
    (void)::flock(f, LOCK_EX | LOCK_NB);
    return TempTry::created;
  }
  g_creating.fetch_sub(1);
  return err == EEXIST ? TempTry::nameTaken : TempTry::failed;
}

FileResult OpenInPlace(WriteState& w, OwnedFile& out, std::uint64_t& size) {
  OwnedFile fd(::open(w.target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.Get() < 0) return FailureAt(LastSysError(), w.target, false);
  struct stat st {};
  if (::fstat(Fd(fd.Get()), &st) != 0) return {ErrorFromErrno(errno)};
  if (!S_ISREG(st.st_mode)) return {FileError::notRegularFile, FileCause::notRegularFile};
  size = static_cast<std::uint64_t>(st.st_size);
  out.Reset(fd.Release());
  return {};
}

FileError FinishTemp(WriteState& w, const WriteOptions& options) {
  const int fd = Fd(w.temp.Get());
  if (w.found.found) {
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_uid != w.found.owner || now.st_gid != w.found.group))
      if (::fchown(fd, static_cast<uid_t>(w.found.owner), static_cast<gid_t>(w.found.group)) != 0) {
        // best effort: only root may give files away
      }
    if (::fchmod(fd, static_cast<mode_t>(w.found.bits & 07777)) != 0) return ErrorFromErrno(errno);
  } else if (options.newFileMode >= 0) {
    if (::fchmod(fd, static_cast<mode_t>(options.newFileMode) & 07777) != 0) return ErrorFromErrno(errno);
  }
  return FileError::none;
}

FileResult MoveIntoPlace(WriteState& w) {
  if (::rename(w.tempPath.c_str(), w.target.c_str()) != 0) return FailureAt(LastSysError(), w.target, true);
  SyncFolder(ParentOf(w.target));
  return {};
}

}  // namespace vask::files_detail

namespace vask {

void PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one. Standard input is opened for
    // writing and the outputs for reading, so a read or write on them fails
    // with EBADF as it did while closed.
    int got = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (got < 0) got = ::open("/", O_RDONLY | O_DIRECTORY);
    if (got >= 0 && got != fd) {
      (void)::dup2(got, fd);
      ::close(got);
    }
  }
  files_detail::InstallCleanup();
}

void RemoveTemporariesInFlight() { files_detail::RemoveArmedTemps(); }

void StartWithoutEndingSignals(const std::function<void()>& start) {
  // A new thread starts with the mask of the one that makes it.
  files_detail::SignalsHeld held;
  start();
}

}  // namespace vask
