// The part of the file layer that is the same on every system; the system's
// own calls are in files_posix.cpp and files_win32.cpp.
#include "platform/files.h"

#include <utility>

#include "platform/files_internal.h"
#include "platform/textconv.h"

namespace vask {

namespace files_detail {

namespace {

FileFaultHook& FaultHook() {
  static FileFaultHook hook;
  return hook;
}

}  // namespace

int Fault(const char* step, const std::string& nativePath) {
  FileFaultHook& hook = FaultHook();
  if (!hook) return 0;
  return hook(step, nativePath);
}

}  // namespace files_detail

void SetFileFaultHookForTesting(FileFaultHook hook) { files_detail::FaultHook() = std::move(hook); }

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

int WriteFileAtomic(const tchar* path, std::span<const std::uint8_t> data, const WriteOptions& options) {
  int error = kErrorNone;
  PendingWrite w = PendingWrite::Prepare(path, data, options, &error);
  if (!w.IsReady()) return error;
  return w.Commit();
}

}  // namespace vask
