#pragma once
// What the file layer's common part shares with its POSIX and Win32 parts.
#include <string>

#include "platform/files.h"

namespace vask::files_detail {

// The test seam (SetFileFaultHookForTesting): 0, or the code a test wants
// the step to fail with.
FileError Fault(const char* step, const std::string& nativePath);

inline void SetError(FileError* error, FileError code) {
  if (error != nullptr) *error = code;
}

inline void SetResult(FileResult* result, FileResult r) {
  if (result != nullptr) *result = r;
}

}  // namespace vask::files_detail
