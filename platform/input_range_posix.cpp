// A read of part of a held file, at a position: what a caller that needs a
// few pieces of a large file reads instead of all of it.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/files.h"
#include "platform/files_internal.h"

namespace vask {

bool InputFile::ReadRange(std::uint64_t offset, std::span<std::uint8_t> dst, FileError* error) {
  using files_detail::SetError;
  if (fd_ < 0) {
    SetError(error, ErrorFromErrno(EBADF));
    return false;
  }
  if (const FileError injected = files_detail::Fault("read", nativePath_); injected != FileError::none) {
    SetError(error, injected);
    return false;
  }
  std::size_t done = 0;
  while (done < dst.size()) {
    const std::size_t piece = std::min<std::size_t>(dst.size() - done, SSIZE_MAX);
    const ssize_t n = ::pread(static_cast<int>(fd_), dst.data() + done, piece, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, ErrorFromErrno(errno));
      return false;
    }
    if (n == 0) {
      // The file ended before the bytes asked for.
      SetError(error, FileError::general);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  SetError(error, FileError::none);
  return true;
}

}  // namespace vask
