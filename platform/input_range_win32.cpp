// A read of part of a held file, at a position: what a caller that needs a
// few pieces of a large file reads instead of all of it.
#include <windows.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/files_internal.h"

namespace vask {

bool InputFile::ReadRange(std::uint64_t offset, std::span<std::uint8_t> dst, FileError* error) {
  using files_detail::SetError;
  if (fd_ < 0) {
    SetError(error, FileError{ERROR_INVALID_HANDLE});
    return false;
  }
  if (const FileError injected = files_detail::Fault("read", nativePath_); injected != FileError::none) {
    SetError(error, injected);
    return false;
  }
  const HANDLE h = reinterpret_cast<HANDLE>(fd_);
  std::size_t done = 0;
  while (done < dst.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(dst.size() - done, 1u << 30));
    const std::uint64_t at = offset + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD n = 0;
    if (!::ReadFile(h, dst.data() + done, want, &n, &where)) {
      const DWORD e = ::GetLastError();
      SetError(error,
               e == ERROR_HANDLE_EOF || e == ERROR_SUCCESS ? FileError::general : FileError{static_cast<int>(e)});
      return false;
    }
    if (n == 0) {
      // The file ended before the bytes asked for.
      SetError(error, FileError::general);
      return false;
    }
    done += n;
  }
  SetError(error, FileError::none);
  return true;
}

}  // namespace vask
