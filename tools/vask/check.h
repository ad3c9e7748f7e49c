#pragma once
// The structural lint of `vask check`: the issues VisitContainerIssues
// finds (what the opening refuses, in the order it checks, and what it lets
// through: frames that do not end on a record boundary, runs outside the
// canvas, bytes behind the last frame), in words.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/container.h"

namespace vask::cli {

enum class ProblemCode {
  unknownKind,
  cannotRead,
  tooLarge,
  shortHeader,
  badSignature,
  badFrameCount,
  badCanvasSize,
  frameTableBeyondFile,
  frameEndsBeforeStart,
  frameBeyondFile,
  layerBeyondFile,
  recordOverrun,
  runOutsideCanvas,
  emptyRecordOutsideCanvas,  // a warning: count 0 draws nothing
  trailingBytes,
  moreProblems,
};

struct Problem {
  ProblemCode code;
  int frame = 0;           // 1-based; 0 when the problem is not in one frame
  int layer = -1;          // eft layer 0-7, or -1
  std::int64_t byte = -1;  // position in the file, or -1
  std::string message;     // "frame 7: run at byte 1234 leaves the canvas (x 790 + 20 > 800)"
  bool warning = false;    // breaks a rule of the format but changes nothing drawn
};

// True when any of `problems` is more than a warning.
bool AnyError(const std::vector<Problem>& problems);

const char* ProblemCodeName(ProblemCode code);

// "the file is N bytes, more than the 2097152 the programs open".
std::string TooLargeText(std::uint64_t size);

// Every problem of a container already read, up to `limit` lines (then one
// moreProblems line counting the rest). A fault the opening refuses ends the
// check there: nothing behind it can be trusted.
std::vector<Problem> CheckContainerBytes(SpriteKind kind, std::span<const std::uint8_t> bytes,
                                         std::size_t limit = 1000);

}  // namespace vask::cli
