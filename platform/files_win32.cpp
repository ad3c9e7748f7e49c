// The file layer's system calls on Windows. A file is read through a handle
// that shares nothing but deletion, so a second open of it (ours or anyone's)
// fails with the sharing violation the programs report, while a replace of
// the held file can still move the new one into its name. The temporary file
// is moved over the target with MoveFileEx (replace, write-through); a
// target the caller holds is moved aside first. Failures are the system's
// own codes from GetLastError: they are the codes the programs show texts
// for. The steps that use these calls are in files.cpp.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/textconv.h"
#include "platform/win32_text.h"

namespace vask::files_detail {

namespace {

// Only a replace of the held file may happen while we read it.
constexpr DWORD kReadShare = FILE_SHARE_DELETE;
// What a look at a file's identity shares: it takes no access, so an open
// that shares nothing does not refuse it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE H(NativeFile f) { return reinterpret_cast<HANDLE>(f); }
NativeFile Stored(HANDLE h) { return reinterpret_cast<NativeFile>(h); }

OwnedFile Create(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  return OwnedFile(Stored(::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr)));
}

FileError LastError() { return ErrorOf(::GetLastError()); }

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

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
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

void RemoveTempsNow() {
  // Called while the process is ending, perhaps with the lock held by the
  // thread that failed: never wait for it.
  std::unique_lock<std::mutex> lock(g_tempMutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  for (const std::wstring& path : TempsInFlight()) ::DeleteFileW(path.c_str());
}

void ArmTemp(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(g_tempMutex);
  TempsInFlight().insert(path);
}

bool ProcessRuns(unsigned long pid) {
  HANDLE p = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (p == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;  // someone else's, alive
  const bool running = ::WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
  ::CloseHandle(p);
  return running;
}

// The file a link names, for a replace that leaves the link in place.
bool LinkTarget(const std::wstring& link, std::wstring& out, FileError& code) {
  OwnedFile h = Create(link, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (!h.Valid()) {
    code = ErrorAt(LastSysError(), link);
    return false;
  }
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(H(h.Get()), buf.data(), static_cast<DWORD>(buf.size()),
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

}  // namespace

void InstallCleanup() {
  static std::once_flag once;
  std::call_once(once, [] { ::SetConsoleCtrlHandler(RemoveTempsOnConsoleEvent, TRUE); });
}

// MoveFileEx writes the folder through (MOVEFILE_WRITE_THROUGH); there is
// nothing to flush on its own.
void SyncFolder(const SysPath&) {}

FileError JournalFolder(SysPath& folder, bool make) {
  const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (n == 0) return FileError::pathNotFound;
  std::wstring base(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), n);
  if (got == 0 || got >= n) return FileError::pathNotFound;
  base.resize(got);
  folder = base + L"\\Vask";
  if (make && !::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
    return LastError();
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return FileError::pathNotFound;
  return FileError::none;
}

bool Exists(const SysPath& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A journal is open with no sharing at all while its writer lives: that
// handle is the hold a later opener finds busy.
FileError CreateJournal(const SysPath& path, OwnedFile& out) {
  out.Reset(Create(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL).Release());
  return out.Valid() ? FileError::none : LastError();
}

JournalOpen OpenJournal(const SysPath& path, OwnedFile& out) {
  out.Reset(Create(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL).Release());
  if (out.Valid()) return JournalOpen::opened;
  return ::GetLastError() == ERROR_SHARING_VIOLATION ? JournalOpen::busy : JournalOpen::missing;
}

// Deleted through the handle that holds it, so nobody opens it in between.
void RemoveJournal(const SysPath&, NativeFile f) {
  FILE_DISPOSITION_INFO gone{};
  gone.DeleteFile = TRUE;
  (void)::SetFileInformationByHandle(H(f), FileDispositionInfo, &gone, sizeof gone);
}

void NextData(NativeFile, std::uint64_t from, std::uint64_t end, std::uint64_t& start, std::uint64_t& stop) {
  start = from;
  stop = end;
}

FileError OpenForRollback(const SysPath& path, const FileInfo& identity, OwnedFile& out) {
  OwnedFile h = Create(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (!h.Valid()) return LastError();
  FileInfo now;
  if (!HandleInfo(H(h.Get()), now) || !now.SameFile(identity)) return FileError::sharingViolation;
  out.Reset(h.Release());
  return FileError::none;
}

SysPath AbsolutePath(const SysPath& path) {
  const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD got = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return path;
  full.resize(got);
  return full;
}

std::string NativeOf(const SysPath& path) { return win32::WideToWtf8(path); }

SysPath SysOf(const std::string& native) {
  std::wstring wide;
  return win32::Wtf8ToWide(native, wide) ? wide : std::wstring();
}

void DisarmTemp(WriteState& w) {
  std::lock_guard<std::mutex> lock(g_tempMutex);
  TempsInFlight().erase(w.tempPath);
}

void RemoveTemp(const SysPath& path) { ::DeleteFileW(path.c_str()); }

void CloseFile(NativeFile f) { ::CloseHandle(H(f)); }

FileError SysPathOf(const tchar* path, SysPath& sys, std::string& native) {
  if (path == nullptr || !win32::TextToWide(tstring_view(path), sys) || !ToNativePath(path, native))
    return FileError::badPathName;
  if (sys.empty()) return FileError::pathNotFound;
  // A name with a NUL inside names another file.
  if (sys.find(L'\0') != std::wstring::npos) return FileError::badPathName;
  return FileError::none;
}

namespace {
std::size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/"); }
}  // namespace

SysPath ParentOf(const SysPath& path) {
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

SysPath NameOf(const SysPath& path) {
  const std::size_t sep = LastSeparator(path);
  if (sep == std::wstring::npos) return path.size() >= 2 && path[1] == L':' ? path.substr(2) : path;
  return path.substr(sep + 1);
}

SysPath JoinPath(const SysPath& folder, const SysPath& name) {
  if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/' || folder.back() == L':'))
    return folder + name;
  return folder + L"\\" + name;
}

PathKind KindOf(const SysPath& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return PathKind::missing;
  return (a & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::other;
}

SysError LastSysError() { return ::GetLastError(); }

// A failure without a cause is still a failure.
FileError ErrorOf(SysError err) { return err == ERROR_SUCCESS ? FileError::general : FileError{static_cast<int>(err)}; }

Refusal RefusalOf(SysError err) {
  switch (err) {
    case ERROR_WRITE_PROTECT: return Refusal::readOnlyFileSystem;
    case ERROR_ACCESS_DENIED: return Refusal::noPermission;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return Refusal::missing;
    default: return Refusal::other;
  }
}

FileError NotOpenError() { return FileError{ERROR_INVALID_HANDLE}; }

// Only a disk file counts: a folder is refused by CreateFile itself, a
// device or pipe here.
OpenTry OpenUnshared(const SysPath& path, OwnedFile& out) {
  OwnedFile h = Create(path, GENERIC_READ, kReadShare, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (!h.Valid()) {
    const FileError code = ErrorAt(LastSysError(), path);
    return {code, code == FileError::sharingViolation, false};
  }
  if (::GetFileType(H(h.Get())) != FILE_TYPE_DISK) return {FileError::notRegularFile};
  out.Reset(h.Release());
  return {};
}

std::int64_t NowMilliseconds() { return static_cast<std::int64_t>(::GetTickCount64()); }

void PauseBeforeRetry() { ::Sleep(20); }

bool InfoOf(NativeFile f, FileInfo& info) { return HandleInfo(H(f), info); }

FileError InfoAt(const SysPath& path, bool followLink, FileInfo& info) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  OwnedFile h = Create(path, 0, kShareAll, OPEN_EXISTING, flags);
  if (!h.Valid()) return ErrorAt(LastSysError(), path);
  if (!HandleInfo(H(h.Get()), info)) return LastError();
  return FileError::none;
}

FileError SizeOf(NativeFile f, std::uint64_t& size) {
  LARGE_INTEGER s{};
  if (!::GetFileSizeEx(H(f), &s)) return LastError();
  size = static_cast<std::uint64_t>(s.QuadPart);
  return FileError::none;
}

FileError DeleteIfRegular(const SysPath& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ErrorAt(LastSysError(), path);
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return FileError::accessDenied;
  if (!::DeleteFileW(path.c_str())) return ErrorAt(LastSysError(), path);
  return FileError::none;
}

FileError ReadAt(NativeFile f, std::uint64_t offset, std::span<std::uint8_t> dst) {
  std::size_t done = 0;
  while (done < dst.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(dst.size() - done, 1u << 30));
    OVERLAPPED at = At(offset + done);
    DWORD n = 0;
    if (!::ReadFile(H(f), dst.data() + done, want, &n, &at)) {
      const DWORD e = ::GetLastError();
      return e == ERROR_HANDLE_EOF ? FileError::general : ErrorOf(e);
    }
    // The file ended before the bytes asked for.
    if (n == 0) return FileError::general;
    done += n;
  }
  return FileError::none;
}

FileError WriteAt(NativeFile f, std::uint64_t offset, std::span<const std::uint8_t> src) {
  std::size_t done = 0;
  while (done < src.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(src.size() - done, 1u << 30));
    OVERLAPPED at = At(offset + done);
    DWORD n = 0;
    if (!::WriteFile(H(f), src.data() + done, want, &n, &at)) return LastError();
    if (n == 0) return FileError::diskFull;
    done += n;
  }
  return FileError::none;
}

FileError SetEnd(NativeFile f, std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return ::SetFileInformationByHandle(H(f), FileEndOfFileInfo, &end, sizeof end) ? FileError::none : LastError();
}

FileError Flush(NativeFile f) { return ::FlushFileBuffers(H(f)) ? FileError::none : LastError(); }

Look LookAt(const SysPath& path) {
  Look look;
  const DWORD a = ::GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    look.err = LastSysError();
    return look;
  }
  look.found = true;
  look.link = (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  look.folder = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A device or pipe shows when the target is opened (MayReplace).
  look.regular = !look.folder;
  // The read-only attribute is Windows' own "no": access denied.
  look.readOnly = (a & FILE_ATTRIBUTE_READONLY) != 0;
  look.bits = a;
  return look;
}

// A folder in the way is refused as Windows refuses writing one.
FileError FolderInTheWayError() { return FileError::accessDenied; }

// Windows turns a device's name into the device's own path (\\.\NUL) when
// it makes a path whole, by whatever rules the system has.
bool NamesDevice(const SysPath& path) {
  std::wstring whole(path.size() + 16, L'\0');
  DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(whole.size()), whole.data(), nullptr);
  if (n >= whole.size()) {
    whole.assign(n + 1, L'\0');
    n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(whole.size()), whole.data(), nullptr);
  }
  if (n == 0 || n >= whole.size()) return false;
  return std::wstring_view(whole.data(), n).starts_with(L"\\\\.\\");
}

std::uint64_t ProcessId() { return ::GetCurrentProcessId(); }

std::uint64_t TempEntropy() {
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  return static_cast<std::uint64_t>(now.QuadPart) ^ (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 40);
}

bool WriterGone(std::uint64_t pid) { return pid <= 0xFFFFFFFFull && !ProcessRuns(static_cast<unsigned long>(pid)); }

void ListTempCandidates(const SysPath& folder, const std::function<void(const SysPath&)>& see) {
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileW(JoinPath(folder, L".*.tmp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
    see(found.cFileName);
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
}

// Sharing nothing, the open fails while the writer holds the file.
void RemoveUnheld(const SysPath& path) {
  OwnedFile h = Create(path, DELETE, 0, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT);
}

FileResult ResolveLink(WriteState& w) {
  std::wstring real;
  FileError code = FileError::none;
  if (!LinkTarget(w.target, real, code)) return code;
  w.target = real;
  return {};
}

FileResult MayReplace(WriteState& w, const WriteOptions& options) {
  // While one of our programs holds the file, it is not replaced; and
  // while we replace it, none of them opens it. The caller's own hold is
  // that lock already.
  FileInfo held, target;
  if (options.held != nullptr && options.held->Info(held)) {
    OwnedFile h = Create(w.target, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    w.targetHeld = h.Valid() && HandleInfo(H(h.Get()), target) && held.SameFile(target);
  }
  if (w.targetHeld) return {};
  w.lock.Reset(Create(w.target, GENERIC_READ, kReadShare, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL).Release());
  if (!w.lock.Valid()) {
    const FileError err = LastError();
    if (err == FileError::sharingViolation || err == FileError::accessDenied) return err;
  } else if (::GetFileType(H(w.lock.Get())) != FILE_TYPE_DISK) {
    return {FileError::notRegularFile, FileCause::notRegularFile};
  }
  return {};
}

TempTry TryCreateTemp(WriteState& w, const SysPath& path, const WriteOptions&, SysError& err) {
  // Held for as long as it exists, so that no other writer takes it for a
  // stale one; deletion is shared so that it can be moved into place.
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    w.temp.Reset(Stored(h));
    w.tempPath = path;
    ArmTemp(path);
    return TempTry::created;
  }
  err = LastSysError();
  return err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS ? TempTry::nameTaken : TempTry::failed;
}

FileResult OpenInPlace(WriteState& w, OwnedFile& out, std::uint64_t& size) {
  // Our hold on the target becomes the handle that writes it.
  w.lock.Reset();
  OwnedFile h = Create(w.target, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (!h.Valid()) return FailureAt(LastSysError(), w.target, false);
  if (const FileError code = SizeOf(h.Get(), size); code != FileError::none) return code;
  out.Reset(h.Release());
  return {};
}

// The new file keeps the old one's attributes (hidden, system, archive).
FileError FinishTemp(WriteState& w, const WriteOptions&) {
  if (!w.found.found) return FileError::none;
  const HANDLE h = H(w.temp.Get());
  FILE_BASIC_INFO basic{};
  if (::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
    basic.FileAttributes = w.found.bits & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    (void)::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
  }
  return FileError::none;
}

FileResult MoveIntoPlace(WriteState& w) {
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
  if (!moved) return FailureAt(LastSysError(), w.target, true);
  return {};
}

}  // namespace vask::files_detail

namespace vask {

// The file layer opens handles, never the C runtime's descriptors, so a
// closed standard stream cannot be mixed into a file; and a window program
// has no standard handles by design (its --help looks for them).
void PrepareProcess() { files_detail::InstallCleanup(); }

void RemoveTemporariesInFlight() { files_detail::RemoveTempsNow(); }

// A console event runs its handler on a thread of its own: workers need no
// mask.
void StartWithoutEndingSignals(const std::function<void()>& start) { start(); }

}  // namespace vask
