#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/textconv.h"

namespace vask {

namespace {

// Large writes go out in pieces so a failure (or a test) can stop the
// writer with part of the temporary file written.
constexpr std::size_t kWriteChunk = 64 * 1024;

// A temporary name keeps at most this many bytes of the target's name, so
// that the prefix and suffix never push it past the file system's limit.
constexpr std::size_t kTempNameKeep = 200;

FileFaultHook& FaultHook() {
  static FileFaultHook hook;
  return hook;
}

int Fault(const char* step, const std::string& nativePath) {
  FileFaultHook& hook = FaultHook();
  if (!hook) return 0;
  return hook(step, nativePath);
}

void SetError(int* error, int code) {
  if (error != nullptr) *error = code;
}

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
int ErrorAt(int err, const std::string& nativePath) {
  if (err == ENOENT && !IsFolder(ParentOf(nativePath))) return kErrorPathNotFound;
  return ErrorFromErrno(err);
}

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::string TempSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::uint64_t x = Mix(static_cast<std::uint64_t>(ts.tv_nsec) ^
                        (static_cast<std::uint64_t>(ts.tv_sec) << 20) ^
                        (static_cast<std::uint64_t>(::getpid()) << 40) ^
                        Mix(counter.fetch_add(1)));
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out(8, 'a');
  for (char& c : out) {
    c = kDigits[x % 36];
    x /= 36;
  }
  return out;
}

// Creates a new, empty temporary file beside `target`. The caller owns both
// the descriptor and the name. Returns 0 or an error code.
int CreateTempBeside(const std::string& target, mode_t mode, UniqueFd& fd, std::string& tempPath) {
  const std::string folder = ParentOf(target);
  std::string name = NameOf(target);
  if (name.size() > kTempNameKeep) name.resize(kTempNameKeep);
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = folder + "/." + name + "." + TempSuffix();
    const int f = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (f >= 0) {
      fd.Reset(f);
      return kErrorNone;
    }
    if (errno != EEXIST) {
      const int code = ErrorAt(errno, tempPath);
      tempPath.clear();
      return code;
    }
  }
  tempPath.clear();
  return kErrorGeneral;
}

// Removes the temporary file unless the write went through.
class TempFileGuard {
 public:
  TempFileGuard(UniqueFd& fd, std::string& path) : fd_(fd), path_(path) {}
  ~TempFileGuard() {
    if (committed_) return;
    fd_.Reset();
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void Commit() { committed_ = true; }

 private:
  UniqueFd& fd_;
  std::string& path_;
  bool committed_ = false;
};

int WriteAllTo(int fd, std::span<const std::uint8_t> data, const std::string& target) {
  std::size_t done = 0;
  while (done < data.size()) {
    if (const int injected = Fault("write", target)) return injected;
    const std::size_t want = std::min(kWriteChunk, data.size() - done);
    const ssize_t n = ::write(fd, data.data() + done, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    // A regular file that accepts nothing is out of room.
    if (n == 0) return kErrorDiskFull;
    done += static_cast<std::size_t>(n);
  }
  return kErrorNone;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The rename has happened; a folder that cannot be flushed does not undo it.
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

int ErrorFromErrno(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:  // a folder where a file is wanted is refused like a locked one
      return kErrorAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN:
    case ETXTBSY:
      return kErrorSharingViolation;
    case ENAMETOOLONG:
    case ELOOP:
    case EILSEQ:
      return kErrorBadPathName;
    default:
      // Including 0: a failure without a cause is still a failure.
      return kErrorGeneral;
  }
}

bool ToNativePath(const tchar* path, std::string& native) {
  native.clear();
  if (path == nullptr) return false;
  return TextToLocale(tstring_view(path), native);
}

bool FromNativePath(const std::string& native, tstring& path) {
  path.clear();
  return LocaleToText(native, path);
}

void SetFileFaultHookForTesting(FileFaultHook hook) { FaultHook() = std::move(hook); }

// ---------------------------------------------------------------------------

InputFile::~InputFile() { Close(); }

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), nativePath_(std::move(other.nativePath_)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    nativePath_ = std::move(other.nativePath_);
  }
  return *this;
}

void InputFile::Close() {
  // Closing the only descriptor of this open also drops the lock.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  nativePath_.clear();
}

InputFile InputFile::Open(const tchar* path, int* error) {
  InputFile file;
  std::string native;
  if (!ToNativePath(path, native)) {
    SetError(error, kErrorBadPathName);
    return file;
  }
  if (native.empty()) {
    SetError(error, kErrorPathNotFound);
    return file;
  }
  if (const int injected = Fault("open", native)) {
    SetError(error, injected);
    return file;
  }
  // Look before opening: opening a fifo waits for a writer, and opening a
  // device can have effects of its own.
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) {
    SetError(error, ErrorAt(errno, native));
    return file;
  }
  if (!S_ISREG(st.st_mode)) {
    SetError(error, kErrorAccessDenied);
    return file;
  }
  UniqueFd fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.Get() < 0) {
    SetError(error, ErrorAt(errno, native));
    return file;
  }
  // The name may have been swapped for something else since the look.
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    SetError(error, kErrorAccessDenied);
    return file;
  }
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags >= 0) (void)::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    SetError(error, (err == EWOULDBLOCK || err == EAGAIN) ? kErrorSharingViolation : ErrorFromErrno(err));
    return file;
  }
  file.fd_ = fd.Release();
  file.nativePath_ = std::move(native);
  SetError(error, kErrorNone);
  return file;
}

bool InputFile::Size(std::uint64_t& size, int* error) const {
  if (fd_ < 0) {
    SetError(error, ErrorFromErrno(EBADF));
    return false;
  }
  if (const int injected = Fault("size", nativePath_)) {
    SetError(error, injected);
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    SetError(error, ErrorFromErrno(errno));
    return false;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  SetError(error, kErrorNone);
  return true;
}

bool InputFile::ReadAll(std::span<std::uint8_t> dst, std::uint64_t size, int* error) {
  if (fd_ < 0) {
    SetError(error, ErrorFromErrno(EBADF));
    return false;
  }
  if (size > dst.size()) {
    SetError(error, kErrorGeneral);
    return false;
  }
  if (const int injected = Fault("read", nativePath_)) {
    SetError(error, injected);
    return false;
  }
  const std::size_t want = static_cast<std::size_t>(size);
  std::size_t done = 0;
  while (done < want) {
    const std::size_t piece = std::min<std::size_t>(want - done, SSIZE_MAX);
    const ssize_t n = ::pread(fd_, dst.data() + done, piece, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, ErrorFromErrno(errno));
      return false;
    }
    if (n == 0) {
      // The file ended before the size it was opened with.
      SetError(error, kErrorGeneral);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  SetError(error, kErrorNone);
  return true;
}

// ---------------------------------------------------------------------------

int WriteFileAtomic(const tchar* path, std::span<const std::uint8_t> data) {
  std::string target;
  if (!ToNativePath(path, target)) return kErrorBadPathName;
  if (target.empty()) return kErrorPathNotFound;

  struct stat st {};
  bool exists = false;
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      // Replace the file the link names and leave the link as it is; a link
      // to nowhere is refused rather than turned into a plain file.
      char* real = ::realpath(target.c_str(), nullptr);
      if (real == nullptr) return ErrorAt(errno, target);
      target = real;
      std::free(real);
      if (::lstat(target.c_str(), &st) != 0) return ErrorAt(errno, target);
    }
    exists = true;
  } else {
    const int err = errno;
    if (err != ENOENT || !IsFolder(ParentOf(target))) return ErrorAt(err, target);
  }
  if (exists && !S_ISREG(st.st_mode)) return kErrorAccessDenied;
  if (NameOf(target).empty()) return kErrorBadPathName;

  UniqueFd lock;
  if (exists) {
    // No write bit for anyone means read-only, root included.
    if ((st.st_mode & 0222) == 0) return kErrorAccessDenied;
    // A file this user may not write is not replaced behind its owner's back.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
      return ErrorAt(errno, target);
    // While one of our programs holds the file, it is not replaced; and
    // while we replace it, none of them opens it.
    lock.Reset(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (lock.Get() >= 0 && ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0 &&
        (errno == EWOULDBLOCK || errno == EAGAIN))
      return kErrorSharingViolation;
  }

  if (const int injected = Fault("create", target)) return injected;
  UniqueFd fd;
  std::string tempPath;
  // A new file gets the usual bits through the umask; a replacement starts
  // private and takes the old file's bits once it is complete.
  if (const int code = CreateTempBeside(target, exists ? 0600 : 0666, fd, tempPath)) return code;
  TempFileGuard guard(fd, tempPath);

  if (const int code = WriteAllTo(fd.Get(), data, target)) return code;

  if (const int injected = Fault("sync", target)) return injected;
  if (::fsync(fd.Get()) != 0 && errno != EINVAL) return ErrorFromErrno(errno);

  if (exists) {
    struct stat now {};
    if (::fstat(fd.Get(), &now) == 0 && (now.st_uid != st.st_uid || now.st_gid != st.st_gid))
      if (::fchown(fd.Get(), st.st_uid, st.st_gid) != 0) {
        // best effort: only root may give files away
      }
    if (::fchmod(fd.Get(), st.st_mode & 0777) != 0) return ErrorFromErrno(errno);
  }
  if (::close(fd.Release()) != 0) return ErrorFromErrno(errno);

  if (const int injected = Fault("rename", target)) return injected;
  if (::rename(tempPath.c_str(), target.c_str()) != 0) return ErrorAt(errno, target);
  guard.Commit();
  SyncFolder(ParentOf(target));
  return kErrorNone;
}

int DeleteRegularFile(const tchar* path) {
  std::string native;
  if (!ToNativePath(path, native)) return kErrorBadPathName;
  if (native.empty()) return kErrorPathNotFound;
  struct stat st {};
  if (::lstat(native.c_str(), &st) != 0) return ErrorAt(errno, native);
  if (!S_ISREG(st.st_mode)) return kErrorAccessDenied;
  if (::unlink(native.c_str()) != 0) return ErrorAt(errno, native);
  return kErrorNone;
}

}  // namespace vask
