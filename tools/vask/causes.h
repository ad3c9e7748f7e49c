#pragma once
// Why vask refused a file, in English words for scripts and their authors:
// the line "vask: FILE: CAUSE" that comes before the program's own text.
// The programs' texts fold causes together (Vaskview's "in use, or too
// large" stands for a missing file too); these name the one that applies.
#include <string>

#include "core/open.h"
#include "format/bmp.h"
#include "platform/files.h"

namespace vask::cli {

// A container at `path` the opening refused. `frameLimit` is the frame
// count the refusing program opens at most, `errorCode` what the file layer
// said.
std::string OpenFailureCause(OpenFailure failure, FileError errorCode, int frameLimit, const std::string& path);

// A file at `path` that could not be opened or read, the system's cause in
// words ("no such file", "permission denied", "it is a folder, not a file").
std::string ReadCause(const std::string& path, FileError errorCode);

// A BMP that failed Vaskmend's checks against a canvas of w x h.
std::string BitmapFaultCause(const BitmapCheck& check, int w, int h);

}  // namespace vask::cli
