#pragma once
// File access with the semantics the programs rely on, on Linux.
//
// - Opening for reading "without sharing" takes an exclusive, non-blocking
//   advisory lock (flock); a file that another of our programs holds counts
//   as one that cannot be opened.
// - Writing never truncates the target first: WriteFileAtomic writes a
//   temporary file in the same folder, flushes it and renames it over the
//   target, keeping the target's permission bits. On any failure the target
//   is exactly as it was and the temporary file is gone.
// - Failures are reported as the system error codes the programs show texts
//   for: 5 access denied (EACCES, EPERM, EROFS, a target whose permission
//   bits grant nobody write access, a target that is not a regular file),
//   112 disk full (ENOSPC, EDQUOT), and other codes for the rest.
// - Paths arrive in the build's text type and are converted to the file
//   system's encoding (the locale's) here. A path that cannot be converted
//   is a file that cannot be opened or created.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/text.h"

namespace vask {

inline constexpr int kErrorNone = 0;
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorGeneral = 31;   // a device attached to the system is not functioning
inline constexpr int kErrorSharingViolation = 32;
inline constexpr int kErrorDiskFull = 112;
inline constexpr int kErrorBadPathName = 161;

// Maps an errno value to one of the codes above.
int ErrorFromErrno(int err);

// A file opened for reading without sharing. Closing releases the lock.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path` and takes the exclusive lock; on failure *error gets the code.
  static InputFile Open(const tchar* path, int* error);

  bool IsOpen() const { return fd_ >= 0; }
  // Size in bytes; false (with *error) when it cannot be asked.
  bool Size(std::uint64_t& size, int* error) const;
  // Reads `size` bytes from position 0 into `dst` in one go. Fails when
  // `size` exceeds dst or the file yields fewer bytes.
  bool ReadAll(std::span<std::uint8_t> dst, std::uint64_t size, int* error);
  void Close();

 private:
  int fd_ = -1;
  std::string nativePath_;  // for the test seam's step reports
};

// Replaces (or creates) `path` with `data` atomically. Returns 0 or an error code.
// A target that one of our programs holds open (or that another writer is
// replacing) is refused with 32; a link is followed and stays a link.
int WriteFileAtomic(const tchar* path, std::span<const std::uint8_t> data);

// Deletes `path` if it is a regular file. Returns 0 or an error code.
int DeleteRegularFile(const tchar* path);

// Path conversion at the edge: the build's text to the locale's bytes and back.
bool ToNativePath(const tchar* path, std::string& native);
bool FromNativePath(const std::string& native, tstring& path);

// Test seam: when set, called at each named step ("open", "size", "read",
// "create", "write", "sync", "rename"); a non-zero return fails that step with
// that error code. A test may also block inside it to hold a writer mid-way.
using FileFaultHook = std::function<int(const char* step, const std::string& nativePath)>;
void SetFileFaultHookForTesting(FileFaultHook hook);

}  // namespace vask
