#pragma once
// What every vask command ends with: its exit code; and the version all of
// them report. The plumbing they share lives by job beside this: arguments.h,
// paths.h, messages.h, json.h, and container_arg.h for the container a
// command reads.

namespace vask::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;  // refused input, or a problem found
inline constexpr int kExitUsage = 2;

// CMake's project version, the one every package and resource carries.
inline constexpr const char* kVersion = VASK_VERSION;

}  // namespace vask::cli
