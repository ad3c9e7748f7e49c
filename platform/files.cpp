// The part of the file layer that is the same on every system; the system's
// own calls are in files_posix.cpp and files_win32.cpp.
#include "platform/files.h"

#include <atomic>
#include <memory>
#include <mutex>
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
    case FileError::cannotMake: return "the folder " + folder + " takes no new file (no permission to write in it)";
    case FileError::sharingViolation: return "another program has the file open";
    case FileError::badPathName: return "the name cannot be used (too long, or not in the locale's encoding)";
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
    default: return "error " + std::to_string(FileErrorCode(result.error));
  }
}

}  // namespace vask
