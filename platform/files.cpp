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

FileError WriteFileAtomic(const tchar* path, std::span<const std::uint8_t> data, const WriteOptions& options) {
  FileError error = FileError::none;
  PendingWrite w = PendingWrite::Prepare(path, data, options, &error);
  if (!w.IsReady()) return error;
  return w.Commit();
}

}  // namespace vask
