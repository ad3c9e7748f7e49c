// The part of the file layer that is the same on every system: the steps of
// a read and of a replace and their order, the test seam's call points, the
// temporary files' names and the rules that turn a system error into the
// programs' code and cause. The system's own calls are in files_posix.cpp
// and files_win32.cpp (declared in files_internal.h).
#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "platform/files_internal.h"
#include "platform/files_testing.h"
#include "platform/textconv.h"

namespace vask {

namespace files_detail {

namespace {

// The hook is read by every step, also on the export's writer threads, and
// set by tests while those run: a step takes its own reference under the
// lock and calls the hook outside it, so a hook that blocks holds no one
// else up and one that is replaced meanwhile lives until the call returns.
struct HookSlot {
  std::mutex mutex;
  std::shared_ptr<const FileFaultHook> hook;
  std::atomic<bool> set{false};  // spares the lock while no test has set one
};

HookSlot& Hook() {
  static HookSlot slot;
  return slot;
}

}  // namespace

FileError Fault(const char* step, const std::string& nativePath) {
  HookSlot& slot = Hook();
  if (!slot.set.load(std::memory_order_acquire)) return FileError::none;
  std::shared_ptr<const FileFaultHook> hook;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    hook = slot.hook;
  }
  if (!hook) return FileError::none;
  return (*hook)(step, nativePath);
}

}  // namespace files_detail

void SetFileFaultHookForTesting(FileFaultHook hook) {
  files_detail::HookSlot& slot = files_detail::Hook();
  std::shared_ptr<const FileFaultHook> next;
  if (hook) next = std::make_shared<const FileFaultHook>(std::move(hook));
  std::shared_ptr<const FileFaultHook> previous;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    previous = std::exchange(slot.hook, next);
    slot.set.store(next != nullptr, std::memory_order_release);
  }
  // The old hook goes when its last caller is done, outside the lock.
}

bool ToNativePath(const tchar* path, std::string& native) {
  native.clear();
  if (path == nullptr) return false;
  return TextToLocalePath(tstring_view(path), native);
}

bool FromNativePath(const std::string& native, tstring& path) {
  path.clear();
  return LocalePathToText(native, path);
}

namespace files_detail {

namespace {

// Large writes go out in pieces so a failure (or a test) can stop the
// writer with part of the temporary file written.
constexpr std::size_t kWriteChunk = 64 * 1024;

// A temporary name keeps at most this many units of the target's name, so
// that the prefix and suffix never push it past the file system's limit.
constexpr std::size_t kTempNameKeep = 200;

// ".NAME.vask-PID-XXXXXX.tmp"
constexpr char kTempDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTempRandom = 6;
constexpr std::string_view kTempMark = ".vask-";
constexpr std::string_view kTempEnd = ".tmp";

SysPath Sys(std::string_view ascii) { return SysPath(ascii.begin(), ascii.end()); }

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::string TempSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x = Mix(TempEntropy() ^ Mix(counter.fetch_add(1)));
  std::string out(kTempRandom, 'a');
  for (char& c : out) {
    c = kTempDigits[x % 36];
    x /= 36;
  }
  return out;
}

bool IsTempDigit(SysPath::value_type c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The pid of the writer of the temporary `name`, or 0 when `name` is not
// one of our temporaries.
std::uint64_t TempWriterPid(const SysPath& name) {
  const SysPath mark = Sys(kTempMark), end = Sys(kTempEnd);
  if (name.size() < 2 || name[0] != '.') return 0;
  if (name.size() < end.size() || name.compare(name.size() - end.size(), end.size(), end) != 0) return 0;
  const std::size_t at = name.rfind(mark);
  if (at == SysPath::npos || at < 1) return 0;
  const SysPath tail = name.substr(at + mark.size(), name.size() - end.size() - at - mark.size());
  const std::size_t dash = tail.find('-');
  if (dash == SysPath::npos || dash == 0 || dash > 10 || tail.size() - dash - 1 != kTempRandom) return 0;
  std::uint64_t pid = 0;
  for (std::size_t i = 0; i < dash; ++i) {
    if (tail[i] < '0' || tail[i] > '9') return 0;
    pid = pid * 10 + static_cast<std::uint64_t>(tail[i] - '0');
  }
  for (std::size_t i = dash + 1; i < tail.size(); ++i)
    if (!IsTempDigit(tail[i])) return 0;
  return pid;
}

// Removes our temporaries in `folder` whose writer is gone, once per folder
// and process: a later write finds nothing new of its own making. A
// temporary is removed only when nobody holds it: its writer does for as
// long as it exists (also one on another machine or in another pid
// namespace).
void RemoveStaleTemps(const SysPath& folder) {
  static std::mutex mutex;
  static std::set<SysPath> done;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!done.insert(folder).second) return;
  }
  std::vector<SysPath> stale;
  ListTempCandidates(folder, [&](const SysPath& name) {
    const std::uint64_t pid = TempWriterPid(name);
    if (pid != 0 && WriterGone(pid)) stale.push_back(name);
  });
  for (const SysPath& name : stale) RemoveUnheld(JoinPath(folder, name));
}

Created CreateTempBeside(WriteState& w, const WriteOptions& options) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const SysPath path = TempNameBeside(w.target);
    SysError err{};
    switch (TryCreateTemp(w, path, options, err)) {
      case TempTry::created: return {};
      case TempTry::nameTaken: continue;
      case TempTry::failed:
        return {ErrorAt(err, path), FailureAt(err, w.target, true).cause, RefusalOf(err) == Refusal::noPermission};
    }
  }
  return {FileError::general};
}

FileError WriteAllTo(NativeFile f, std::span<const std::uint8_t> data, const std::string& native) {
  std::size_t done = 0;
  while (done < data.size()) {
    if (const FileError injected = Fault("write", native); injected != FileError::none) return injected;
    const std::size_t want = std::min(kWriteChunk, data.size() - done);
    if (const FileError code = WriteAt(f, done, data.subspan(done, want)); code != FileError::none) return code;
    done += want;
  }
  return FileError::none;
}

// The folder refuses a new file but the target takes writes: it is written
// where it is, behind a journal of its old bytes.
FileResult PrepareInPlace(WriteState& w) {
  OwnedFile f;
  std::uint64_t size = 0;
  if (const FileResult opened = OpenInPlace(w, f, size); !opened.Ok()) return opened;
  FileInfo identity;
  if (!InfoOf(f.Get(), identity)) return {FileError::general};
  if (const FileResult journal = BeginJournal(w, f.Get(), identity, size); !journal.Ok()) return journal;
  w.temp.Reset(f.Release());
  w.inPlace = true;
  return {};
}

FileError WriteInPlace(WriteState& w) {
  const NativeFile f = w.temp.Get();
  FileError code = WriteAllTo(f, w.data, w.native);
  if (code == FileError::none) code = SetEnd(f, w.data.size());
  if (code == FileError::none) code = Fault("sync", w.native);
  if (code == FileError::none) code = Flush(f);
  // Either way the journal goes, the old bytes put back first on a failure.
  EndJournal(w, code == FileError::none);
  return code;
}

// The target as it stands: a file to replace (w.found.regular), nothing yet
// in a folder that exists, or a failure. A link is followed unless the
// options say to replace the link itself.
FileResult LookAtTarget(WriteState& w, const WriteOptions& options) {
  w.found = LookAt(w.target);
  if (!w.found.found) {
    if (ErrorOf(w.found.err) != FileError::fileNotFound || KindOf(ParentOf(w.target)) != PathKind::folder)
      return FailureAt(w.found.err, w.target, true);
    return {};
  }
  if (w.found.link && !options.replaceLink) {
    // Replace the file the link names and leave the link as it is; a link
    // to nowhere is refused rather than turned into a plain file.
    if (const FileResult r = ResolveLink(w); !r.Ok()) return r;
    w.found = LookAt(w.target);
    if (!w.found.found) return FailureAt(w.found.err, w.target, true);
  }
  if (w.found.link) {
    // The link itself is replaced: there is no file yet.
    w.found = Look{};
    return {};
  }
  if (w.found.folder) return {FolderInTheWayError(), FileCause::folderInTheWay};
  if (!w.found.regular) return {FileError::notRegularFile, FileCause::notRegularFile};
  return {};
}

}  // namespace

void WriteState::Drop() {
  // A write in place that was made ready but never done has changed
  // nothing: its journal goes.
  if (journal.Valid()) EndJournal(*this, true);
  temp.Reset();
  if (!tempPath.empty()) RemoveTemp(tempPath);
  DisarmTemp(*this);
  tempPath.clear();
  lock.Reset();
}

FileError ErrorAt(SysError err, const SysPath& path) {
  const FileError code = ErrorOf(err);
  if (code == FileError::fileNotFound && KindOf(ParentOf(path)) != PathKind::folder) return FileError::pathNotFound;
  return code;
}

SysPath TempNameBeside(const SysPath& target) {
  SysPath name = NameOf(target);
  if (name.size() > kTempNameKeep) name.resize(kTempNameKeep);
  const std::string tail =
      std::string(kTempMark) + std::to_string(ProcessId()) + "-" + TempSuffix() + std::string(kTempEnd);
  return JoinPath(ParentOf(target), Sys(".") + name + Sys(tail));
}

FileResult FailureAt(SysError err, const SysPath& path, bool onFolder) {
  FileCause cause = FileCause::none;
  switch (RefusalOf(err)) {
    case Refusal::readOnlyFileSystem: cause = FileCause::readOnlyFileSystem; break;
    case Refusal::noPermission: cause = onFolder ? FileCause::noPermissionFolder : FileCause::noPermissionFile; break;
    case Refusal::missing:
      cause = KindOf(ParentOf(path)) == PathKind::other ? FileCause::notAFolder : FileCause::folderMissing;
      break;
    case Refusal::other: break;
  }
  return {ErrorAt(err, path), cause};
}

}  // namespace files_detail

using files_detail::Fault;
using files_detail::NowMilliseconds;
using files_detail::OwnedFile;
using files_detail::SetError;
using files_detail::SetResult;
using files_detail::SysPath;
using files_detail::SysPathOf;

FileError ErrorFromErrno(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:  // a folder where a file is wanted is refused like a locked one
      return FileError::accessDenied;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return FileError::diskFull;
    case ENOENT: return FileError::fileNotFound;
    case ENOTDIR: return FileError::pathNotFound;
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN:
    case ETXTBSY: return FileError::sharingViolation;
    case ENAMETOOLONG:
    case ELOOP:
    case EILSEQ: return FileError::badPathName;
    case 0: return FileError::general;  // a failure without a cause is still a failure
    default: return FileError{kErrnoErrorBase + err};
  }
}

FileError PathInfo(const tchar* path, bool followLink, FileInfo& info) {
  SysPath sys;
  std::string native;
  if (const FileError code = SysPathOf(path, sys, native); code != FileError::none) return code;
  return files_detail::InfoAt(sys, followLink, info);
}

FileError DeleteRegularFile(const tchar* path) {
  SysPath sys;
  std::string native;
  if (const FileError code = SysPathOf(path, sys, native); code != FileError::none) return code;
  return files_detail::DeleteIfRegular(sys);
}

// ---------------------------------------------------------------------------

namespace {

// What comes before a step on an open file: the file is open, and the test
// seam lets the step go on.
bool StepAllowed(std::intptr_t fd, const char* step, const std::string& nativePath, FileError* error) {
  const FileError code = fd < 0 ? files_detail::NotOpenError() : Fault(step, nativePath);
  if (code == FileError::none) return true;
  SetError(error, code);
  return false;
}

}  // namespace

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
  if (fd_ >= 0) files_detail::CloseFile(fd_);
  fd_ = -1;
  nativePath_.clear();
}

InputFile InputFile::Open(const tchar* path, FileError* error, int waitMilliseconds) {
  InputFile file;
  SysPath sys;
  std::string native;
  if (const FileError code = SysPathOf(path, sys, native); code != FileError::none) {
    SetError(error, code);
    return file;
  }
  if (const FileError injected = Fault("open", native); injected != FileError::none) {
    SetError(error, injected);
    return file;
  }
  if (files_detail::NamesDevice(sys)) {
    SetError(error, FileError::deviceName);
    return file;
  }
  const std::int64_t deadline = NowMilliseconds() + std::max(waitMilliseconds, 0);
  int moves = 0;
  int rollbacks = 0;
  for (;;) {
    OwnedFile f;
    const files_detail::OpenTry tried = files_detail::OpenUnshared(sys, f);
    FileInfo identity;
    if (tried.error == FileError::none && files_detail::InfoOf(f.Get(), identity) &&
        files_detail::MayHaveJournal(identity) && ++rollbacks < 100) {
      // A write in place of this file did not finish: the old bytes go back
      // before anyone reads it. The rollback takes the file for itself.
      f.Reset();
      const FileError code = files_detail::RollBackUnfinished(sys, native, identity);
      if (code == FileError::none) continue;
      if (code != FileError::sharingViolation || NowMilliseconds() >= deadline) {
        SetError(error, code);
        return file;
      }
      files_detail::PauseBeforeRetry();
      continue;
    }
    if (tried.error == FileError::none) {
      file.fd_ = f.Release();
      file.nativePath_ = std::move(native);
      SetError(error, FileError::none);
      return file;
    }
    // A name replaced again and again is still a name in use.
    if (tried.moved && ++moves < 100) continue;
    if ((tried.busy || tried.moved) && NowMilliseconds() < deadline) {
      files_detail::PauseBeforeRetry();
      continue;
    }
    SetError(error, tried.error);
    return file;
  }
}

bool InputFile::Info(FileInfo& info) const { return fd_ >= 0 && files_detail::InfoOf(fd_, info); }

bool InputFile::Size(std::uint64_t& size, FileError* error) const {
  if (!StepAllowed(fd_, "size", nativePath_, error)) return false;
  const FileError code = files_detail::SizeOf(fd_, size);
  SetError(error, code);
  return code == FileError::none;
}

bool InputFile::ReadAll(std::span<std::uint8_t> dst, std::uint64_t size, FileError* error) {
  if (fd_ >= 0 && size > dst.size()) {
    SetError(error, FileError::general);
    return false;
  }
  return ReadRange(0, dst.first(static_cast<std::size_t>(std::min<std::uint64_t>(size, dst.size()))), error);
}

bool InputFile::ReadRange(std::uint64_t offset, std::span<std::uint8_t> dst, FileError* error) {
  if (!StepAllowed(fd_, "read", nativePath_, error)) return false;
  const FileError code = files_detail::ReadAt(fd_, offset, dst);
  SetError(error, code);
  return code == FileError::none;
}

// ---------------------------------------------------------------------------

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

PendingWrite PendingWrite::Prepare(const tchar* path, std::span<const std::uint8_t> data, const WriteOptions& options,
                                   FileResult* result) {
  using namespace files_detail;
  auto fail = [&](FileResult r) {
    SetResult(result, r);
    return PendingWrite();
  };
  auto ready = [&](std::unique_ptr<State> w) {
    PendingWrite out;
    out.state_ = w.release();
    SetResult(result, {});
    return out;
  };
  auto w = std::make_unique<State>();
  w->data = data;
  if (const FileError code = SysPathOf(path, w->target, w->native); code != FileError::none) return fail(code);
  if (NamesDevice(w->target)) return fail({FileError::deviceName});
  if (const FileResult r = LookAtTarget(*w, options); !r.Ok()) return fail(r);
  if (NameOf(w->target).empty()) return fail({FileError::badPathName});
  const bool exists = w->found.found;
  if (exists) {
    // No write permission for anyone means read-only, root included.
    if (w->found.readOnly) return fail({FileError::accessDenied, FileCause::readOnlyFile});
    if (const FileResult r = MayReplace(*w, options); !r.Ok()) return fail(r);
    // An unfinished write in place of the target is undone first, also when
    // a rename is about to replace it: the journal names this very file. A
    // target the caller holds was looked at when it was opened.
    FileInfo identity;
    if (!w->targetHeld && InfoAt(w->target, true, identity) == FileError::none && MayHaveJournal(identity)) {
      w->lock.Reset();  // the rollback takes the file for itself
      if (const FileError code = RollBackUnfinished(w->target, w->native, identity); code != FileError::none)
        return fail(code);
      if (const FileResult r = MayReplace(*w, options); !r.Ok()) return fail(r);
    }
  }

  InstallCleanup();
  RemoveStaleTemps(ParentOf(w->target));
  Created created;
  if (const FileError injected = Fault("create", w->native); injected != FileError::none)
    created = {injected, FileCause::none, injected == FileError::accessDenied};
  else
    created = CreateTempBeside(*w, options);
  if (created.error != FileError::none) {
    if (!created.folderRefuses) return fail({created.error, created.cause});
    // The folder takes no new file. A writable target can still be written
    // where it is; a new file cannot be made at all.
    if (!exists) return fail({FileError::cannotMake, FileCause::noPermissionFolder});
    if (const FileResult inPlace = PrepareInPlace(*w); !inPlace.Ok()) return fail(inPlace);
    return ready(std::move(w));
  }

  if (const FileError code = WriteAllTo(w->temp.Get(), data, w->native); code != FileError::none) return fail(code);
  if (const FileError injected = Fault("sync", w->native); injected != FileError::none) return fail(injected);
  if (const FileError code = Flush(w->temp.Get()); code != FileError::none) return fail(code);
  if (const FileError code = FinishTemp(*w, options); code != FileError::none) return fail(code);
  return ready(std::move(w));
}

FileResult PendingWrite::Commit() {
  if (state_ == nullptr) return {FileError::general};
  State& w = *state_;
  FileResult code;
  if (w.inPlace) {
    code = files_detail::WriteInPlace(w);
  } else if ((code = Fault("rename", w.native)) == FileError::none) {
    code = files_detail::MoveIntoPlace(w);
    if (code.Ok()) {
      files_detail::DisarmTemp(w);
      w.tempPath.clear();
    }
  }
  // The temporary is closed only now, so its lock lasted until its name
  // was in place; its bytes were flushed before the move.
  Abandon();
  return code;
}

FileResult WriteFileAtomic(const tchar* path, std::span<const std::uint8_t> data, const WriteOptions& options) {
  FileResult result;
  PendingWrite w = PendingWrite::Prepare(path, data, options, &result);
  if (!w.IsReady()) return result;
  return w.Commit();
}

std::string FileErrorMessage(FileResult result, const std::string& folder) {
  if (result.cause == FileCause::folderInTheWay) return "a folder of that name is in the way";
  if (result.cause == FileCause::notRegularFile) return "it is not a regular file";
  switch (result.error) {
    case FileError::diskFull: return "the disk is full";
    case FileError::notRegularFile: return "it is not a regular file";
    case FileError::cannotMake:
      if (result.cause == FileCause::noJournal)
        return "the folder " + folder +
               " takes no new file, and no rollback journal for a write in place can be made in " +
               files_detail::JournalFolderText();
      return "the folder " + folder + " takes no new file (no permission to write in it)";
    case FileError::sharingViolation: return "another program has the file open";
    case FileError::badPathName: return "the name cannot be used (too long, or not in the locale's encoding)";
    case FileError::deviceName: return "it is a device name (NUL, CON, COM1...), not a file";
    case FileError::fileNotFound:
    case FileError::pathNotFound:
      if (result.cause == FileCause::notAFolder) return folder + " is not a folder";
      return "the folder " + folder + " does not exist";
    case FileError::accessDenied:
      switch (result.cause) {
        case FileCause::readOnlyFile: return "the file is read-only";
        case FileCause::readOnlyFileSystem: return "the file system is read-only";
        case FileCause::noPermissionFile: return "no permission to write the file";
        case FileCause::noPermissionFolder: return "no permission to write in the folder " + folder;
        default: return "access denied";
      }
    default: return FileErrorText(result.error);
  }
}

std::string FileErrorText(FileError error) {
  switch (error) {
    case FileError::none: return "no error";
    case FileError::fileNotFound: return "no such file";
    case FileError::pathNotFound: return "a folder of its path does not exist";
    case FileError::accessDenied: return "permission denied";
    case FileError::general: return "the system could not read or write it";
    case FileError::sharingViolation: return "another program has the file open";
    case FileError::cannotMake: return "the folder takes no new file";
    case FileError::diskFull: return "the disk is full";
    case FileError::badPathName: return "the name cannot be used (too long, or not in the locale's encoding)";
    case FileError::deviceName: return "it is a device name (NUL, CON, COM1...), not a file";
    case FileError::notRegularFile: return "it is not a regular file (a folder, a device...)";
  }
  const int code = FileErrorCode(error);
  if (code > kErrnoErrorBase) return std::strerror(code - kErrnoErrorBase);
  return "error " + std::to_string(code);
}

}  // namespace vask
