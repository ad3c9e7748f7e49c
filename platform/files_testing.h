#pragma once
// The file layer's test seam: a hook called at each named step of a read or
// a write ("open", "size", "read", "create", "write", "sync", "rename") with
// the file's path in the file system's bytes. A non-zero return fails that
// step with that error (accessDenied at "create" stands for a folder that refuses
// the temporary file). A test may also block inside it to hold a writer
// mid-way.
//
// Setting or clearing the hook is safe while other threads read or write:
// each step calls the hook that was set when the step began, and a hook
// that is replaced stays alive until the last step that called it returns.
// The hook itself may be called from several threads at once.
#include <functional>
#include <string>

#include "platform/files.h"

namespace vask {

using FileFaultHook = std::function<FileError(const char* step, const std::string& nativePath)>;
void SetFileFaultHookForTesting(FileFaultHook hook);

}  // namespace vask
