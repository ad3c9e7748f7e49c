#pragma once
// The structural lint of a container (vask check, scripts): the issues VisitContainerIssues
// finds (what the opening refuses, in the order it checks, and what it lets
// through: frames that do not end on a record boundary, runs outside the
// canvas, bytes behind the last frame), in words.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/container.h"

namespace vask {

// The check's own problems, besides the issues the container layer finds.
enum class CheckFault : std::uint8_t {
  none,
  unknownKind,   // the name ends in none of the kinds' extensions
  cannotRead,    // the file cannot be opened or read
  tooLarge,      // larger than the programs open
  moreProblems,  // the count of problems past the limit
};

struct Problem {
  ContainerIssue issue = ContainerIssue::none;  // one the container layer found, or
  CheckFault own = CheckFault::none;            // one of the check's own
  int frame = 0;                                // 1-based; 0 when the problem is not in one frame
  int layer = -1;                               // eft layer 0-7, or -1
  std::int64_t byte = -1;                       // position in the file, or -1
  std::string message;                          // "frame 7: run at byte 1234 leaves the canvas (x 790 + 20 > 800)"
  bool warning = false;                         // breaks a rule of the format but changes nothing drawn
};

// True when any of `problems` is more than a warning.
bool AnyError(const std::vector<Problem>& problems);

// The problem's code in JSON: the issue's or the check's own name
// ("recordOverrun", "cannotRead").
const char* ProblemCodeName(const Problem& problem);

// "the file is N bytes, more than the 2097152 the programs open".
std::string TooLargeText(std::uint64_t size);

// Every problem of a container already read, up to `limit` lines (then one
// moreProblems line counting the rest). A fault the opening refuses ends the
// check there: nothing behind it can be trusted.
std::vector<Problem> CheckContainerBytes(SpriteKind kind, std::span<const std::uint8_t> bytes,
                                         std::size_t limit = 1000);

}  // namespace vask
