// The file layer on Linux: descriptors, flock, rename and the signal
// cleanup of temporaries.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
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
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/files_internal.h"
#include "platform/textconv.h"

namespace vask {

using files_detail::Fault;
using files_detail::SetError;
using files_detail::SetResult;

namespace {

// Large writes go out in pieces so a failure (or a test) can stop the
// writer with part of the temporary file written.
constexpr std::size_t kWriteChunk = 64 * 1024;

// A temporary name keeps at most this many bytes of the target's name, so
// that the prefix and suffix never push it past the file system's limit.
constexpr std::size_t kTempNameKeep = 200;

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A missing file and a missing folder are different codes; only the path
// tells which one ENOENT meant.
FileError ErrorAt(int err, const std::string& nativePath) {
  if (err == ENOENT && !IsFolder(ParentOf(nativePath))) return FileError::pathNotFound;
  return ErrorFromErrno(err);
}

// What a failed step's errno says about the cause of a failed write.
// `onFolder`: the step makes, finds or renames a name in the folder rather
// than writing the file itself.
FileCause CauseAt(int err, const std::string& nativePath, bool onFolder) {
  switch (err) {
    case EROFS: return FileCause::readOnlyFileSystem;
    case EACCES:
    case EPERM: return onFolder ? FileCause::noPermissionFolder : FileCause::noPermissionFile;
    case ENOENT:
    case ENOTDIR: {
      struct stat st {};
      if (::stat(ParentOf(nativePath).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return FileCause::notAFolder;
      return FileCause::folderMissing;
    }
    default: return FileCause::none;
  }
}

// The error and the cause of a failed step on `nativePath`.
FileResult FailureAt(int err, const std::string& nativePath, bool onFolder) {
  return {ErrorAt(err, nativePath), CauseAt(err, nativePath, onFolder)};
}

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

constexpr char kTempDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTempRandom = 6;
constexpr const char* kTempMark = ".vask-";
constexpr const char* kTempEnd = ".tmp";

std::string TempSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::uint64_t x = Mix(static_cast<std::uint64_t>(ts.tv_nsec) ^ (static_cast<std::uint64_t>(ts.tv_sec) << 20) ^
                        (static_cast<std::uint64_t>(::getpid()) << 40) ^ Mix(counter.fetch_add(1)));
  std::string out(kTempRandom, 'a');
  for (char& c : out) {
    c = kTempDigits[x % 36];
    x /= 36;
  }
  return out;
}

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
constexpr int kCleanedSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void RemoveTempsAndDie(int sig) {
  const int savedErrno = errno;
  for (TempSlot& slot : g_tempSlots)
    if (slot.state.load(std::memory_order_acquire) == 2) ::unlink(slot.path);
  errno = savedErrno;
  // SA_RESETHAND has put the default action back: the signal ends the
  // process as it would have without us.
  ::raise(sig);
}

void InstallSignalCleanup() {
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
  });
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

void DisarmTempSlot(int& slot) {
  if (slot >= 0) g_tempSlots[slot].state.store(0, std::memory_order_release);
  slot = -1;
}

// The cleaned signals held back while a temporary is made and armed, so
// none can land between the two.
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

// ".NAME.vask-PID-XXXXXX.tmp": the pid of the writer, or 0 when `name` is
// not one of our temporaries.
long TempWriterPid(const std::string& name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  const std::size_t endLen = std::strlen(kTempEnd);
  if (name.size() < endLen || name.compare(name.size() - endLen, endLen, kTempEnd) != 0) return 0;
  const std::size_t mark = name.rfind(kTempMark);
  if (mark == std::string::npos || mark < 1) return 0;
  const std::string tail =
      name.substr(mark + std::strlen(kTempMark), name.size() - endLen - mark - std::strlen(kTempMark));
  const std::size_t dash = tail.find('-');
  if (dash == std::string::npos || dash == 0 || dash > 10 || tail.size() - dash - 1 != kTempRandom) return 0;
  long pid = 0;
  for (std::size_t i = 0; i < dash; ++i) {
    if (tail[i] < '0' || tail[i] > '9') return 0;
    pid = pid * 10 + (tail[i] - '0');
  }
  for (std::size_t i = dash + 1; i < tail.size(); ++i)
    if (std::strchr(kTempDigits, tail[i]) == nullptr) return 0;
  return pid;
}

// Removes our temporaries in `folder` whose writer is gone: no process of
// that pid here and nobody holding the file's lock (a writer on another
// machine or in another pid namespace still holds it). Once per folder and
// process: a later write finds nothing new of its own making.
void RemoveStaleTemps(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> done;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!done.insert(folder).second) return;
  }
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    const long pid = TempWriterPid(name);
    if (pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    stale.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : stale) {
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
}

// Creates a new, empty temporary file beside `target`, locked and armed for
// the signal cleanup. The caller owns the descriptor, the name and the slot.
// Returns 0 or an error code; `err` gets the errno of a failed create.
FileError CreateTempBeside(const std::string& target, mode_t mode, UniqueFd& fd, std::string& tempPath, int& slot,
                           int& err) {
  const std::string folder = ParentOf(target);
  std::string name = NameOf(target);
  if (name.size() > kTempNameKeep) name.resize(kTempNameKeep);
  const std::string prefix = folder + "/." + name + kTempMark + std::to_string(::getpid()) + "-";
  err = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = prefix + TempSuffix() + kTempEnd;
    SignalsHeld held;
    const int f = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (f >= 0) {
      fd.Reset(f);
      slot = ArmTempSlot(tempPath);
      // Held for as long as the file exists: how a later writer tells ours
      // from one whose writer is gone.
      (void)::flock(f, LOCK_EX | LOCK_NB);
      return FileError::none;
    }
    if (errno != EEXIST) {
      err = errno;
      const FileError code = ErrorAt(errno, tempPath);
      tempPath.clear();
      return code;
    }
  }
  tempPath.clear();
  return FileError::general;
}

FileError WriteAllTo(int fd, std::span<const std::uint8_t> data, const std::string& target) {
  std::size_t done = 0;
  while (done < data.size()) {
    if (const FileError injected = Fault("write", target); injected != FileError::none) return injected;
    const std::size_t want = std::min(kWriteChunk, data.size() - done);
    const ssize_t n = ::pwrite(fd, data.data() + done, want, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    // A regular file that accepts nothing is out of room.
    if (n == 0) return FileError::diskFull;
    done += static_cast<std::size_t>(n);
  }
  return FileError::none;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The rename has happened; a folder that cannot be flushed does not undo it.
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

FileError ErrorFromErrno(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:  // a folder where a file is wanted is refused like a locked one
      return FileError::accessDenied;
    case ENOSPC:
    case EDQUOT: return FileError::diskFull;
    case ENOENT: return FileError::fileNotFound;
    case ENOTDIR: return FileError::pathNotFound;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN:
    case ETXTBSY: return FileError::sharingViolation;
    case ENAMETOOLONG:
    case ELOOP:
    case EILSEQ: return FileError::badPathName;
    default:
      // Including 0: a failure without a cause is still a failure.
      return FileError::general;
  }
}

// ---------------------------------------------------------------------------

void InputFile::Close() {
  // Closing the only descriptor of this open also drops the lock.
  if (fd_ >= 0) ::close(static_cast<int>(fd_));
  fd_ = -1;
  nativePath_.clear();
}

namespace {

// One try at opening `native` unshared. `busy` is set when another holder's
// lock was the only obstacle, `moved` when the name was given to another
// file while we locked the old one (a writer's replace): both are retried.
FileError OpenLocked(const std::string& native, UniqueFd& out, bool& busy, bool& moved) {
  busy = moved = false;
  // Look before opening: opening a fifo waits for a writer, and opening a
  // device can have effects of its own.
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) return ErrorAt(errno, native);
  if (!S_ISREG(st.st_mode)) return FileError::notRegularFile;
  UniqueFd fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.Get() < 0) return ErrorAt(errno, native);
  // The name may have been swapped for something else since the look.
  if (::fstat(fd.Get(), &st) != 0) return ErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return FileError::notRegularFile;
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags >= 0) (void)::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    busy = err == EWOULDBLOCK || err == EAGAIN;
    return busy ? FileError::sharingViolation : ErrorFromErrno(err);
  }
  // A writer that held the file may have renamed a new one over the name
  // before letting go: then this lock guards a file nobody will read again.
  struct stat now {};
  if (::stat(native.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    moved = true;
    return FileError::sharingViolation;
  }
  out.Reset(fd.Release());
  return FileError::none;
}

}  // namespace

InputFile InputFile::Open(const tchar* path, FileError* error, int waitMilliseconds) {
  InputFile file;
  std::string native;
  if (!ToNativePath(path, native)) {
    SetError(error, FileError::badPathName);
    return file;
  }
  if (native.empty()) {
    SetError(error, FileError::pathNotFound);
    return file;
  }
  if (const FileError injected = Fault("open", native); injected != FileError::none) {
    SetError(error, injected);
    return file;
  }
  // No <chrono> here: the code-page build's character set cannot take its
  // sources.
  auto nowMs = [] {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  };
  const long long deadline = nowMs() + std::max(waitMilliseconds, 0);
  int moves = 0;
  for (;;) {
    UniqueFd fd;
    bool busy = false, moved = false;
    const FileError code = OpenLocked(native, fd, busy, moved);
    if (code == FileError::none) {
      file.fd_ = fd.Release();
      file.nativePath_ = std::move(native);
      SetError(error, FileError::none);
      return file;
    }
    // A name replaced again and again is still a name in use.
    if (moved && ++moves < 100) continue;
    if ((busy || moved) && nowMs() < deadline) {
      const timespec pause{0, 20 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
      continue;
    }
    SetError(error, code);
    return file;
  }
}

namespace {

void FillInfo(const struct stat& st, FileInfo& info) {
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  info.mode = static_cast<unsigned>(st.st_mode & 07777);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  info.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
}

}  // namespace

bool InputFile::Info(FileInfo& info) const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(static_cast<int>(fd_), &st) != 0) return false;
  FillInfo(st, info);
  return true;
}

FileError PathInfo(const tchar* path, bool followLink, FileInfo& info) {
  std::string native;
  if (!ToNativePath(path, native)) return FileError::badPathName;
  if (native.empty()) return FileError::pathNotFound;
  struct stat st {};
  if ((followLink ? ::stat(native.c_str(), &st) : ::lstat(native.c_str(), &st)) != 0) return ErrorAt(errno, native);
  FillInfo(st, info);
  return FileError::none;
}

bool InputFile::Size(std::uint64_t& size, FileError* error) const {
  if (fd_ < 0) {
    SetError(error, ErrorFromErrno(EBADF));
    return false;
  }
  if (const FileError injected = Fault("size", nativePath_); injected != FileError::none) {
    SetError(error, injected);
    return false;
  }
  struct stat st {};
  if (::fstat(static_cast<int>(fd_), &st) != 0) {
    SetError(error, ErrorFromErrno(errno));
    return false;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  SetError(error, FileError::none);
  return true;
}

bool InputFile::ReadAll(std::span<std::uint8_t> dst, std::uint64_t size, FileError* error) {
  if (fd_ < 0) {
    SetError(error, ErrorFromErrno(EBADF));
    return false;
  }
  if (size > dst.size()) {
    SetError(error, FileError::general);
    return false;
  }
  if (const FileError injected = Fault("read", nativePath_); injected != FileError::none) {
    SetError(error, injected);
    return false;
  }
  const std::size_t want = static_cast<std::size_t>(size);
  std::size_t done = 0;
  while (done < want) {
    const std::size_t piece = std::min<std::size_t>(want - done, SSIZE_MAX);
    const ssize_t n = ::pread(static_cast<int>(fd_), dst.data() + done, piece, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, ErrorFromErrno(errno));
      return false;
    }
    if (n == 0) {
      // The file ended before the size it was opened with.
      SetError(error, FileError::general);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  SetError(error, FileError::none);
  return true;
}

// ---------------------------------------------------------------------------

struct PendingWrite::State {
  std::string target;
  std::span<const std::uint8_t> data;
  UniqueFd lock;  // the target, held against our other programs
  UniqueFd temp;  // the temporary file, or the target itself when in place
  std::string tempPath;
  int slot = -1;
  bool inPlace = false;
  std::vector<std::uint8_t> oldBytes;  // in place: what to put back on failure

  ~State() { Drop(); }
  void Drop() {
    temp.Reset();
    if (!tempPath.empty()) ::unlink(tempPath.c_str());
    tempPath.clear();
    DisarmTempSlot(slot);
    lock.Reset();
  }
};

PendingWrite::PendingWrite() = default;
PendingWrite::~PendingWrite() { Abandon(); }
PendingWrite::PendingWrite(PendingWrite&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
PendingWrite& PendingWrite::operator=(PendingWrite&& other) noexcept {
  if (this != &other) {
    Abandon();
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

bool PendingWrite::IsReady() const { return state_ != nullptr; }

void PendingWrite::Abandon() {
  delete state_;
  state_ = nullptr;
}

namespace {

bool HeldIsTarget(const InputFile* held, const struct stat& st) {
  FileInfo info;
  return held != nullptr && held->Info(info) && info.device == static_cast<std::uint64_t>(st.st_dev) &&
         info.inode == static_cast<std::uint64_t>(st.st_ino);
}

// The folder refuses a new file but the target takes writes: keep its old
// bytes so that a failed write in place can put them back.
FileResult PrepareInPlace(PendingWrite::State& w) {
  UniqueFd fd(::open(w.target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.Get() < 0) return FailureAt(errno, w.target, false);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return {ErrorFromErrno(errno)};
  if (!S_ISREG(st.st_mode)) return {FileError::notRegularFile, FileCause::notRegularFile};
  w.oldBytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < w.oldBytes.size()) {
    const ssize_t n = ::pread(fd.Get(), w.oldBytes.data() + done, w.oldBytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {n < 0 ? ErrorFromErrno(errno) : FileError::general};
    done += static_cast<std::size_t>(n);
  }
  w.temp.Reset(fd.Release());
  w.inPlace = true;
  return {};
}

FileError WriteInPlace(PendingWrite::State& w) {
  const int fd = w.temp.Get();
  FileError code = WriteAllTo(fd, w.data, w.target);
  if (code == FileError::none && ::ftruncate(fd, static_cast<off_t>(w.data.size())) != 0) code = ErrorFromErrno(errno);
  if (code == FileError::none) code = Fault("sync", w.target);
  if (code == FileError::none && ::fsync(fd) != 0 && errno != EINVAL) code = ErrorFromErrno(errno);
  if (code == FileError::none) return FileError::none;
  // Put the old bytes back; they fitted before, so they fit again.
  std::size_t done = 0;
  while (done < w.oldBytes.size()) {
    const ssize_t n = ::pwrite(fd, w.oldBytes.data() + done, w.oldBytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  (void)::ftruncate(fd, static_cast<off_t>(w.oldBytes.size()));
  (void)::fsync(fd);
  return code;
}

}  // namespace

PendingWrite PendingWrite::Prepare(const tchar* path, std::span<const std::uint8_t> data, const WriteOptions& options,
                                   FileResult* result) {
  PendingWrite out;
  auto fail = [&](FileResult r) {
    SetResult(result, r);
    return PendingWrite();
  };
  auto w = std::make_unique<State>();
  w->data = data;
  std::string& target = w->target;
  if (!ToNativePath(path, target)) return fail({FileError::badPathName});
  if (target.empty()) return fail({FileError::pathNotFound});

  struct stat st {};
  bool exists = false;
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode) && !options.replaceLink) {
      // Replace the file the link names and leave the link as it is; a link
      // to nowhere is refused rather than turned into a plain file.
      char* real = ::realpath(target.c_str(), nullptr);
      if (real == nullptr) return fail(FailureAt(errno, target, true));
      target = real;
      std::free(real);
      if (::lstat(target.c_str(), &st) != 0) return fail(FailureAt(errno, target, true));
    }
    exists = !S_ISLNK(st.st_mode);
    if (exists && !S_ISREG(st.st_mode))
      return fail(
          {FileError::notRegularFile, S_ISDIR(st.st_mode) ? FileCause::folderInTheWay : FileCause::notRegularFile});
  } else {
    const int err = errno;
    if (err != ENOENT || !IsFolder(ParentOf(target))) return fail(FailureAt(err, target, true));
  }
  if (NameOf(target).empty()) return fail({FileError::badPathName});

  if (exists) {
    // No write bit for anyone means read-only, root included.
    if ((st.st_mode & 0222) == 0) return fail({FileError::accessDenied, FileCause::readOnlyFile});
    // A file this user may not write is not replaced behind its owner's back.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
      return fail(FailureAt(errno, target, false));
    // While one of our programs holds the file, it is not replaced; and
    // while we replace it, none of them opens it. The caller's own hold is
    // that lock already.
    if (!HeldIsTarget(options.held, st)) {
      w->lock.Reset(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
      if (w->lock.Get() >= 0 && ::flock(w->lock.Get(), LOCK_EX | LOCK_NB) != 0 &&
          (errno == EWOULDBLOCK || errno == EAGAIN))
        return fail({FileError::sharingViolation});
    }
  }

  InstallSignalCleanup();
  RemoveStaleTemps(ParentOf(target));
  FileError code = Fault("create", target);
  int createErr = code == FileError::accessDenied ? EACCES : 0;
  if (code == FileError::none) {
    // A new file gets the usual bits through the umask; a replacement starts
    // private and takes the old file's bits once it is complete.
    const mode_t mode = exists || options.newFileMode >= 0 ? 0600 : 0666;
    code = CreateTempBeside(target, mode, w->temp, w->tempPath, w->slot, createErr);
  }
  if (code != FileError::none) {
    if (createErr != EACCES && createErr != EPERM)
      return fail({code, createErr != 0 ? CauseAt(createErr, target, true) : FileCause::none});
    // The folder takes no new file. A writable target can still be written
    // where it is; a new file cannot be made at all.
    if (!exists) return fail({FileError::cannotMake, FileCause::noPermissionFolder});
    if (const FileResult inPlace = PrepareInPlace(*w); !inPlace.Ok()) return fail(inPlace);
    out.state_ = w.release();
    SetResult(result, {});
    return out;
  }

  if (const FileError c = WriteAllTo(w->temp.Get(), data, target); c != FileError::none) return fail({c});
  if (const FileError injected = Fault("sync", target); injected != FileError::none) return fail({injected});
  if (::fsync(w->temp.Get()) != 0 && errno != EINVAL) return fail({ErrorFromErrno(errno)});

  if (exists) {
    struct stat now {};
    if (::fstat(w->temp.Get(), &now) == 0 && (now.st_uid != st.st_uid || now.st_gid != st.st_gid))
      if (::fchown(w->temp.Get(), st.st_uid, st.st_gid) != 0) {
        // best effort: only root may give files away
      }
    if (::fchmod(w->temp.Get(), st.st_mode & 07777) != 0) return fail({ErrorFromErrno(errno)});
  } else if (options.newFileMode >= 0) {
    if (::fchmod(w->temp.Get(), static_cast<mode_t>(options.newFileMode) & 07777) != 0)
      return fail({ErrorFromErrno(errno)});
  }
  out.state_ = w.release();
  SetResult(result, {});
  return out;
}

FileResult PendingWrite::Commit() {
  if (state_ == nullptr) return {FileError::general};
  State& w = *state_;
  FileResult code;
  if (w.inPlace) {
    code.error = WriteInPlace(w);
  } else if ((code.error = Fault("rename", w.target)) == FileError::none) {
    if (::rename(w.tempPath.c_str(), w.target.c_str()) != 0) {
      code = FailureAt(errno, w.target, true);
    } else {
      w.tempPath.clear();
      SyncFolder(ParentOf(w.target));
    }
  }
  // The temporary is closed only now, so its lock lasted until its name
  // was in place; its bytes were flushed before the rename.
  Abandon();
  return code;
}

FileError DeleteRegularFile(const tchar* path) {
  std::string native;
  if (!ToNativePath(path, native)) return FileError::badPathName;
  if (native.empty()) return FileError::pathNotFound;
  struct stat st {};
  if (::lstat(native.c_str(), &st) != 0) return ErrorAt(errno, native);
  if (!S_ISREG(st.st_mode)) return FileError::accessDenied;
  if (::unlink(native.c_str()) != 0) return ErrorAt(errno, native);
  return FileError::none;
}

}  // namespace vask
