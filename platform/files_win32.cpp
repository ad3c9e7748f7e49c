// The file layer on Windows. A file is read through a handle that shares
// nothing but deletion, so a second open of it (ours or anyone's) fails
// with the sharing violation the programs report, while a replace of the
// held file can still move the new one into its name. Writing goes through a
// temporary file in the same folder, flushed and moved over the target with
// MoveFileEx (replace, write-through); a target the caller holds is moved
// aside first. Failures are the system's own codes from GetLastError: they
// are the codes the programs show texts for.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/textconv.h"
#include "platform/win32_text.h"

namespace vask {

using files_detail::Fault;
using files_detail::SetError;
using files_detail::SetResult;

namespace {

constexpr std::size_t kWriteChunk = 64 * 1024;
constexpr std::size_t kTempNameKeep = 200;
// Only a replace of the held file may happen while we read it.
constexpr DWORD kReadShare = FILE_SHARE_DELETE;

FileError LastError() {
  const DWORD e = ::GetLastError();
  // A failure without a cause is still a failure.
  return e == ERROR_SUCCESS ? FileError::general : FileError{static_cast<int>(e)};
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return h_; }
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE Release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
  void Reset(HANDLE h = INVALID_HANDLE_VALUE) {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

HANDLE FromStored(std::intptr_t v) { return reinterpret_cast<HANDLE>(v); }
std::intptr_t ToStored(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

// The path for the W functions and its bytes for the test seam and messages.
bool WidePath(const tchar* path, std::wstring& wide, std::string& native, FileError& code) {
  if (path == nullptr || !win32::TextToWide(tstring_view(path), wide) || !ToNativePath(path, native)) {
    code = FileError::badPathName;
    return false;
  }
  if (wide.empty()) {
    code = FileError::pathNotFound;
    return false;
  }
  // A name with a NUL inside names another file.
  if (wide.find(L'\0') != std::wstring::npos) {
    code = FileError::badPathName;
    return false;
  }
  return true;
}

std::size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

std::wstring ParentOf(const std::wstring& path) {
  const std::size_t sep = LastSeparator(path);
  if (sep == std::wstring::npos) {
    // "C:name" is in the current folder of drive C.
    if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
    return L".";
  }
  // The root keeps its separator: "C:\", "\".
  if (sep == 0 || (sep == 2 && path[1] == L':')) return path.substr(0, sep + 1);
  return path.substr(0, sep);
}

std::wstring NameOf(const std::wstring& path) {
  const std::size_t sep = LastSeparator(path);
  if (sep == std::wstring::npos) return path.size() >= 2 && path[1] == L':' ? path.substr(2) : path;
  return path.substr(sep + 1);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/' || folder.back() == L':'))
    return folder + name;
  return folder + L"\\" + name;
}

bool IsFolder(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// 100-nanosecond steps since 1601 to seconds and nanoseconds since 1970.
void FromFileTime(const FILETIME& ft, std::int64_t& seconds, std::int64_t& nanoseconds) {
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) -
      116444736000000000LL;
  seconds = ticks / 10000000;
  std::int64_t rest = ticks % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  nanoseconds = rest * 100;
}

void FillInfo(const BY_HANDLE_FILE_INFORMATION& fi, FileInfo& info) {
  info.device = fi.dwVolumeSerialNumber;
  info.inode = (static_cast<std::uint64_t>(fi.nFileIndexHigh) << 32) | fi.nFileIndexLow;
  // Windows has one permission of its own: the read-only attribute.
  info.mode = (fi.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444u : 0666u;
  if ((fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) info.mode |= 0111u;
  info.size = (static_cast<std::uint64_t>(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow;
  FromFileTime(fi.ftLastWriteTime, info.modifiedSeconds, info.modifiedNanoseconds);
}

bool HandleInfo(HANDLE h, FileInfo& info) {
  BY_HANDLE_FILE_INFORMATION fi{};
  if (!::GetFileInformationByHandle(h, &fi)) return false;
  FillInfo(fi, info);
  return true;
}

// ---------------------------------------------------------------------------
// Temporaries that Ctrl+C, Ctrl+Break or closing the console must not leave
// behind. The handler runs on a thread of its own while the others go on,
// so the table is guarded by a lock; the temporaries are open with deletion
// shared, so deleting them while they are open works and they are gone once
// the process ends.

std::mutex g_tempMutex;
std::set<std::wstring>& TempsInFlight() {
  static std::set<std::wstring> temps;
  return temps;
}

BOOL WINAPI RemoveTempsOnConsoleEvent(DWORD) {
  std::lock_guard<std::mutex> lock(g_tempMutex);
  for (const std::wstring& path : TempsInFlight()) ::DeleteFileW(path.c_str());
  // Not handled: the default action ends the process as it would have.
  return FALSE;
}

void InstallConsoleCleanup() {
  static std::once_flag once;
  std::call_once(once, [] { ::SetConsoleCtrlHandler(RemoveTempsOnConsoleEvent, TRUE); });
}

void ArmTemp(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(g_tempMutex);
  TempsInFlight().insert(path);
}

void DisarmTemp(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(g_tempMutex);
  TempsInFlight().erase(path);
}

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

constexpr wchar_t kTempDigits[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTempRandom = 6;
constexpr const wchar_t* kTempMark = L".vask-";
constexpr const wchar_t* kTempEnd = L".tmp";

std::wstring TempSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  std::uint64_t x = Mix(static_cast<std::uint64_t>(now.QuadPart) ^
                        (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 40) ^ Mix(counter.fetch_add(1)));
  std::wstring out(kTempRandom, L'a');
  for (wchar_t& c : out) {
    c = kTempDigits[x % 36];
    x /= 36;
  }
  return out;
}

// ".NAME.vask-PID-XXXXXX.tmp": the writer's process id, or 0 when `name` is
// not one of our temporaries.
unsigned long TempWriterPid(const std::wstring& name) {
  const std::size_t endLen = std::wcslen(kTempEnd);
  if (name.size() < 2 || name[0] != L'.' || name.size() < endLen ||
      name.compare(name.size() - endLen, endLen, kTempEnd) != 0)
    return 0;
  const std::size_t markLen = std::wcslen(kTempMark);
  const std::size_t mark = name.rfind(kTempMark);
  if (mark == std::wstring::npos || mark < 1) return 0;
  const std::wstring tail = name.substr(mark + markLen, name.size() - endLen - mark - markLen);
  const std::size_t dash = tail.find(L'-');
  if (dash == std::wstring::npos || dash == 0 || dash > 10 || tail.size() - dash - 1 != kTempRandom) return 0;
  unsigned long long pid = 0;
  for (std::size_t i = 0; i < dash; ++i) {
    if (tail[i] < L'0' || tail[i] > L'9') return 0;
    pid = pid * 10 + static_cast<unsigned>(tail[i] - L'0');
  }
  for (std::size_t i = dash + 1; i < tail.size(); ++i)
    if (std::wcschr(kTempDigits, tail[i]) == nullptr) return 0;
  return pid > 0xFFFFFFFFull ? 0 : static_cast<unsigned long>(pid);
}

bool ProcessRuns(unsigned long pid) {
  HANDLE p = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (p == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;  // someone else's, alive
  const bool running = ::WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
  ::CloseHandle(p);
  return running;
}

// Removes our temporaries in `folder` whose writer is gone, once per folder
// and process. A temporary is removed only when nobody has it open: its
// writer holds it for as long as it exists.
void RemoveStaleTemps(const std::wstring& folder) {
  static std::mutex mutex;
  static std::set<std::wstring> done;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!done.insert(folder).second) return;
  }
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileW(JoinPath(folder, L".*.tmp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> stale;
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
    const unsigned long pid = TempWriterPid(found.cFileName);
    if (pid == 0 || ProcessRuns(pid)) continue;
    stale.push_back(found.cFileName);
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  for (const std::wstring& name : stale) {
    Handle h(::CreateFileW(JoinPath(folder, name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  }
}

FileError ErrorAt(const std::wstring& path) {
  const FileError code = LastError();
  // Windows tells a missing folder from a missing file itself, mostly; a
  // missing file whose folder is missing too is the folder's problem.
  if (code == FileError::fileNotFound && !IsFolder(ParentOf(path))) return FileError::pathNotFound;
  return code;
}

// What a failed step's code says about the cause of a failed write.
// `onFolder`: the step makes, finds or renames a name in the folder rather
// than writing the file itself.
FileCause CauseOf(FileError code, const std::wstring& path, bool onFolder) {
  switch (FileErrorCode(code)) {
    case ERROR_WRITE_PROTECT: return FileCause::readOnlyFileSystem;
    case ERROR_ACCESS_DENIED: return onFolder ? FileCause::noPermissionFolder : FileCause::noPermissionFile;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: {
      const DWORD a = ::GetFileAttributesW(ParentOf(path).c_str());
      if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0) return FileCause::notAFolder;
      return FileCause::folderMissing;
    }
    default: return FileCause::none;
  }
}

// The error (GetLastError's) and the cause of a failed step on `path`.
FileResult FailureAt(const std::wstring& path, bool onFolder) {
  const FileError code = ErrorAt(path);
  return {code, CauseOf(code, path, onFolder)};
}

FileError WriteAllTo(HANDLE h, std::span<const std::uint8_t> data, const std::string& native) {
  std::size_t done = 0;
  while (done < data.size()) {
    if (const FileError injected = Fault("write", native); injected != FileError::none) return injected;
    const DWORD want = static_cast<DWORD>(std::min(kWriteChunk, data.size() - done));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(done & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(done) >> 32);
    DWORD n = 0;
    if (!::WriteFile(h, data.data() + done, want, &n, &at)) return LastError();
    if (n == 0) return FileError::diskFull;
    done += n;
  }
  return FileError::none;
}

bool ReadAt(HANDLE h, std::uint8_t* dst, std::size_t size, FileError& code) {
  std::size_t done = 0;
  while (done < size) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(done & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(done) >> 32);
    DWORD n = 0;
    if (!::ReadFile(h, dst + done, want, &n, &at)) {
      code = ::GetLastError() == ERROR_HANDLE_EOF ? FileError::general : LastError();
      return false;
    }
    if (n == 0) {
      // The file ended before the size it was opened with.
      code = FileError::general;
      return false;
    }
    done += n;
  }
  return true;
}

// One try at opening `path` for reading, unshared. Only a disk file counts:
// a folder is refused by CreateFile itself, a device or pipe here.
FileError OpenUnshared(const std::wstring& path, Handle& out) {
  Handle h(
      ::CreateFileW(path.c_str(), GENERIC_READ, kReadShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.Valid()) return ErrorAt(path);
  if (::GetFileType(h.Get()) != FILE_TYPE_DISK) return FileError::notRegularFile;
  out.Reset(h.Release());
  return FileError::none;
}

}  // namespace

// Errors of the C runtime (the few calls that go through it) as the codes
// Windows would have given.
FileError ErrorFromErrno(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return FileError::accessDenied;
    case ENOSPC: return FileError::diskFull;
    case ENOENT: return FileError::fileNotFound;
    case ENOTDIR: return FileError::pathNotFound;
    case EAGAIN:
    case ETXTBSY: return FileError::sharingViolation;
    case ENAMETOOLONG:
    case ELOOP:
    case EILSEQ: return FileError::badPathName;
    default: return FileError::general;
  }
}

void InputFile::Close() {
  if (fd_ >= 0) ::CloseHandle(FromStored(fd_));
  fd_ = -1;
  nativePath_.clear();
}

InputFile InputFile::Open(const tchar* path, FileError* error, int waitMilliseconds) {
  InputFile file;
  std::wstring wide;
  std::string native;
  FileError code = FileError::none;
  if (!WidePath(path, wide, native, code)) {
    SetError(error, code);
    return file;
  }
  if (const FileError injected = Fault("open", native); injected != FileError::none) {
    SetError(error, injected);
    return file;
  }
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(std::max(waitMilliseconds, 0));
  for (;;) {
    Handle h;
    code = OpenUnshared(wide, h);
    if (code == FileError::none) {
      file.fd_ = ToStored(h.Release());
      file.nativePath_ = std::move(native);
      SetError(error, FileError::none);
      return file;
    }
    if (code == FileError::sharingViolation && ::GetTickCount64() < deadline) {
      ::Sleep(20);
      continue;
    }
    SetError(error, code);
    return file;
  }
}

bool InputFile::Info(FileInfo& info) const { return fd_ >= 0 && HandleInfo(FromStored(fd_), info); }

FileError PathInfo(const tchar* path, bool followLink, FileInfo& info) {
  std::wstring wide;
  std::string native;
  FileError code = FileError::none;
  if (!WidePath(path, wide, native, code)) return code;
  // No access asked for: an open that shares nothing does not refuse this.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  Handle h(::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr));
  if (!h.Valid()) return ErrorAt(wide);
  if (!HandleInfo(h.Get(), info)) return LastError();
  return FileError::none;
}

bool InputFile::Size(std::uint64_t& size, FileError* error) const {
  if (fd_ < 0) {
    SetError(error, FileError{ERROR_INVALID_HANDLE});
    return false;
  }
  if (const FileError injected = Fault("size", nativePath_); injected != FileError::none) {
    SetError(error, injected);
    return false;
  }
  LARGE_INTEGER s{};
  if (!::GetFileSizeEx(FromStored(fd_), &s)) {
    SetError(error, LastError());
    return false;
  }
  size = static_cast<std::uint64_t>(s.QuadPart);
  SetError(error, FileError::none);
  return true;
}

bool InputFile::ReadAll(std::span<std::uint8_t> dst, std::uint64_t size, FileError* error) {
  if (fd_ < 0) {
    SetError(error, FileError{ERROR_INVALID_HANDLE});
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
  FileError code = FileError::none;
  if (!ReadAt(FromStored(fd_), dst.data(), static_cast<std::size_t>(size), code)) {
    SetError(error, code);
    return false;
  }
  SetError(error, FileError::none);
  return true;
}

// ---------------------------------------------------------------------------

struct PendingWrite::State {
  std::wstring target;
  std::string native;  // the target's bytes, for the test seam
  std::span<const std::uint8_t> data;
  Handle lock;  // the target, held against our other programs
  Handle temp;  // the temporary file, or the target itself when in place
  std::wstring tempPath;
  bool inPlace = false;
  bool targetHeld = false;             // the caller holds the target open
  std::vector<std::uint8_t> oldBytes;  // in place: what to put back on failure

  ~State() { Drop(); }
  void Drop() {
    temp.Reset();
    if (!tempPath.empty()) {
      ::DeleteFileW(tempPath.c_str());
      DisarmTemp(tempPath);
    }
    tempPath.clear();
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

bool HeldIsTarget(const InputFile* held, const std::wstring& target) {
  FileInfo heldInfo, targetInfo;
  if (held == nullptr || !held->Info(heldInfo)) return false;
  Handle h(::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return h.Valid() && HandleInfo(h.Get(), targetInfo) && heldInfo.SameFile(targetInfo);
}

// The file a link names, for a replace that leaves the link in place.
bool LinkTarget(const std::wstring& link, std::wstring& out, FileError& code) {
  Handle h(::CreateFileW(link.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.Valid()) {
    code = ErrorAt(link);
    return false;
  }
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(h.Get(), buf.data(), static_cast<DWORD>(buf.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) {
      code = LastError();
      return false;
    }
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(n + 1);
  }
  out = buf;
  return true;
}

// ".NAME.vask-PID-XXXXXX.tmp" beside `target`, a new one at each call.
std::wstring TempNameBeside(const std::wstring& target) {
  std::wstring name = NameOf(target);
  if (name.size() > kTempNameKeep) name.resize(kTempNameKeep);
  return JoinPath(ParentOf(target),
                  L"." + name + kTempMark + std::to_wstring(::GetCurrentProcessId()) + L"-" + TempSuffix() + kTempEnd);
}

FileError CreateTempBeside(PendingWrite::State& w, DWORD& createError) {
  createError = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path = TempNameBeside(w.target);
    // Held for as long as it exists, so that no other writer takes it for a
    // stale one; deletion is shared so that it can be moved into place.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      w.temp.Reset(h);
      w.tempPath = path;
      ArmTemp(path);
      return FileError::none;
    }
    createError = ::GetLastError();
    if (createError != ERROR_FILE_EXISTS && createError != ERROR_ALREADY_EXISTS) return ErrorAt(path);
  }
  return FileError::general;
}

// The folder refuses a new file but the target takes writes: keep its old
// bytes so that a failed write in place can put them back.
FileResult PrepareInPlace(PendingWrite::State& w) {
  // Our hold on the target becomes the handle that writes it.
  w.lock.Reset();
  Handle h(::CreateFileW(w.target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.Valid()) return FailureAt(w.target, false);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(h.Get(), &size)) return LastError();
  w.oldBytes.resize(static_cast<std::size_t>(size.QuadPart));
  FileError code = FileError::none;
  if (!ReadAt(h.Get(), w.oldBytes.data(), w.oldBytes.size(), code)) return code;
  w.temp.Reset(h.Release());
  w.inPlace = true;
  return FileError::none;
}

bool SetEnd(HANDLE h, std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return ::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) != 0;
}

FileError WriteInPlace(PendingWrite::State& w) {
  const HANDLE h = w.temp.Get();
  FileError code = WriteAllTo(h, w.data, w.native);
  if (code == FileError::none && !SetEnd(h, w.data.size())) code = LastError();
  if (code == FileError::none) code = Fault("sync", w.native);
  if (code == FileError::none && !::FlushFileBuffers(h)) code = LastError();
  if (code == FileError::none) return FileError::none;
  // Put the old bytes back; they fitted before, so they fit again.
  (void)WriteAllTo(h, w.oldBytes, std::string());
  (void)SetEnd(h, w.oldBytes.size());
  (void)::FlushFileBuffers(h);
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
  FileError code = FileError::none;
  if (!WidePath(path, w->target, w->native, code)) return fail(code);

  DWORD attributes = ::GetFileAttributesW(w->target.c_str());
  bool exists = false;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !options.replaceLink) {
      // Replace the file the link names and leave the link as it is; a link
      // to nowhere is refused rather than turned into a plain file.
      std::wstring real;
      if (!LinkTarget(w->target, real, code)) return fail(code);
      w->target = real;
      attributes = ::GetFileAttributesW(w->target.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) return fail(FailureAt(w->target, true));
    }
    exists = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    // A folder in the way is refused as Windows refuses writing one.
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return fail({FileError::accessDenied, FileCause::folderInTheWay});
  } else {
    const DWORD err = ::GetLastError();
    if (err != ERROR_FILE_NOT_FOUND || !IsFolder(ParentOf(w->target))) return fail(FailureAt(w->target, true));
  }
  if (NameOf(w->target).empty()) return fail(FileError::badPathName);

  if (exists) {
    // The read-only attribute is Windows' own "no": access denied.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return fail({FileError::accessDenied, FileCause::readOnlyFile});
    // While one of our programs holds the file, it is not replaced; and
    // while we replace it, none of them opens it. The caller's own hold is
    // that lock already.
    w->targetHeld = HeldIsTarget(options.held, w->target);
    if (!w->targetHeld) {
      w->lock.Reset(::CreateFileW(w->target.c_str(), GENERIC_READ, kReadShare, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!w->lock.Valid()) {
        const FileError err = LastError();
        if (err == FileError::sharingViolation || err == FileError::accessDenied) return fail(err);
      } else if (::GetFileType(w->lock.Get()) != FILE_TYPE_DISK) {
        return fail({FileError::notRegularFile, FileCause::notRegularFile});
      }
    }
  }

  InstallConsoleCleanup();
  RemoveStaleTemps(ParentOf(w->target));
  code = Fault("create", w->native);
  DWORD createError = code == FileError::accessDenied ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
  if (code == FileError::none) code = CreateTempBeside(*w, createError);
  if (code != FileError::none) {
    if (createError != ERROR_ACCESS_DENIED)
      return fail({code, createError != ERROR_SUCCESS ? CauseOf(code, w->target, true) : FileCause::none});
    // The folder takes no new file. A writable target can still be written
    // where it is; a new file cannot be made at all.
    if (!exists) return fail({FileError::cannotMake, FileCause::noPermissionFolder});
    if (const FileResult inPlace = PrepareInPlace(*w); !inPlace.Ok()) return fail(inPlace);
    out.state_ = w.release();
    SetResult(result, {});
    return out;
  }

  if (const FileError c = WriteAllTo(w->temp.Get(), data, w->native); c != FileError::none) return fail(c);
  if (const FileError injected = Fault("sync", w->native); injected != FileError::none) return fail(injected);
  if (!::FlushFileBuffers(w->temp.Get())) return fail(LastError());
  if (exists) {
    // The new file keeps the old one's attributes (hidden, system, archive).
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(w->temp.Get(), FileBasicInfo, &basic, sizeof basic)) {
      basic.FileAttributes = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
      if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      (void)::SetFileInformationByHandle(w->temp.Get(), FileBasicInfo, &basic, sizeof basic);
    }
  }
  out.state_ = w.release();
  SetResult(result, {});
  return out;
}

FileResult PendingWrite::Commit() {
  if (state_ == nullptr) return FileError::general;
  State& w = *state_;
  FileResult code;
  if (w.inPlace) {
    code = WriteInPlace(w);
  } else if ((code = Fault("rename", w.native)) == FileError::none) {
    // A file that is open cannot be superseded by a move, even when its
    // holder shares deletion: our own hold goes first, and a target the
    // caller holds is moved aside (its handle shares deletion, which is what
    // a rename asks), the new file moved in, and the old one deleted: it
    // goes when the caller lets go.
    w.lock.Reset();
    BOOL moved = FALSE;
    if (w.targetHeld) {
      const std::wstring aside = TempNameBeside(w.target);
      if (::MoveFileExW(w.target.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
        moved = ::MoveFileExW(w.tempPath.c_str(), w.target.c_str(), MOVEFILE_WRITE_THROUGH);
        const DWORD err = ::GetLastError();
        if (moved) {
          ::DeleteFileW(aside.c_str());
        } else {
          ::MoveFileExW(aside.c_str(), w.target.c_str(), MOVEFILE_WRITE_THROUGH);
          ::SetLastError(err);
        }
      }
    } else {
      moved = ::MoveFileExW(w.tempPath.c_str(), w.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    if (!moved) {
      code = FailureAt(w.target, true);
    } else {
      DisarmTemp(w.tempPath);
      w.tempPath.clear();
    }
  }
  Abandon();
  return code;
}

FileError DeleteRegularFile(const tchar* path) {
  std::wstring wide;
  std::string native;
  FileError code = FileError::none;
  if (!WidePath(path, wide, native, code)) return code;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ErrorAt(wide);
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return FileError::accessDenied;
  if (!::DeleteFileW(wide.c_str())) return ErrorAt(wide);
  return FileError::none;
}

}  // namespace vask
