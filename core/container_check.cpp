/*
 * Turns the findings of VisitContainerIssues into a bounded list of Problem entries in plain
 * English. CheckContainerBytes refuses an oversized file at once; otherwise it words each finding
 * with Say and hands it to a Findings collector, which puts the frame and layer in front and holds
 * back what goes past the limit. The collector lives for one check and gives up its list through
 * Take, so nothing is shared between calls. AnyError and ProblemCodeName work on the finished
 * entries alone.
 */
#include "core/container_check.h"

#include <cstdio>
#include <string>

#include "core/open.h"
#include "format/container.h"

namespace vask {

namespace {

std::string N(std::uint64_t v) { return std::to_string(v); }

// Counts every problem but stores at most limit_ of them. With a limit of 1000 and 1003 calls of
// Add, Take returns 1001 entries: the 1000 stored ones and "... and 3 more problems".
class Findings {
 public:
  explicit Findings(std::size_t limit) : limit_(limit) {}
  void Add(ContainerIssue issue, CheckFault own, int frame, int layer, std::int64_t byte, const std::string& text,
           bool warning = false) {
    ++total_;
    if (list_.size() >= limit_) {
      // Remembers that an error, not just warnings, was left out. Take gives the summary line that
      // severity, so AnyError answers the same for the shortened list as it would for the full
      // one.
      anyErrorLeftOut_ = anyErrorLeftOut_ || !warning;
      return;
    }
    std::string where;
    // Frame 0 stands for the container as a whole and gets no prefix; a layer is named only
    // together with a frame. Frames count from 1 and layers from 0, so frame 7 with layer 0 reads
    // "frame 7 layer 0: ".
    if (frame > 0)
      where = "frame " + std::to_string(frame) + (layer >= 0 ? " layer " + std::to_string(layer) : "") + ": ";
    list_.push_back({issue, own, frame, layer, byte, where + (warning ? "warning: " : "") + text, warning});
  }
  std::vector<Problem> Take() {
    // Meant as the last call on the collector: the list is moved out but total_ keeps its value,
    // so a second call would count the problems already handed over as left out.
    if (total_ > list_.size())
      list_.push_back({ContainerIssue::none, CheckFault::moreProblems, 0, -1, -1,
                       "... and " + N(total_ - list_.size()) + " more problems", !anyErrorLeftOut_});
    return std::move(list_);
  }

 private:
  std::size_t limit_;
  std::size_t total_ = 0;
  bool anyErrorLeftOut_ = false;
  std::vector<Problem> list_;
};

// Which edge a record crosses: its row below the canvas, or its end (for
// an empty record its start) past the right edge.
std::string Edge(const ContainerFinding& f) {
  // The row is tested first, so a record that is both below the canvas and past its right edge is
  // explained by its row. A run is measured by its end: x 795 with count 10 on a width of 800
  // gives "x 795 + 10 > 800". The caller must pass a finding that does cross an edge, as that is
  // not tested here.
  const Record& r = f.record;
  if (f.below) return "y " + N(r.y) + " >= " + N(f.height);
  if (r.count == 0) return "x " + N(r.x) + " > " + N(f.width);
  return "x " + N(r.x) + " + " + N(r.count) + " > " + N(f.width);
}

// One issue in words; Findings puts the frame and layer in front.
std::string Say(const ContainerFinding& f) {
  // The switch has no default, so a compiler that warns about unhandled enumerators points at a
  // new issue that has no words yet. ContainerIssue::none ends in the empty string.
  const std::string ofFile = "the end of the file (" + N(f.length) + " bytes)";
  switch (f.issue) {
    case ContainerIssue::none: break;
    case ContainerIssue::shortHeader:
      return "the file ends at byte " + N(f.at) + ", inside the header (" + N(f.need) + " bytes needed)";
    case ContainerIssue::badSignature: {
      // Four bytes of two hex digits, three blanks and the terminator take 12 of the 16
      // characters.
      char sig[16];
      std::snprintf(sig, sizeof sig, "%02X %02X %02X %02X", f.signature[0], f.signature[1], f.signature[2],
                    f.signature[3]);
      return std::string("the signature is ") + sig + ", not 00 00 01 01";
    }
    case ContainerIssue::badFrameCount: return "frame count " + N(f.value) + " is outside 1-" + N(f.limit);
    case ContainerIssue::badCanvasSize:
      return "the canvas " + N(f.width) + "x" + N(f.height) + " is outside 1-" + N(kMaxCanvasWidth) + " x 1-" +
             N(kMaxCanvasHeight);
    case ContainerIssue::frameTableBeyondFile:
      return "the frame table of " + N(f.value) + " entries ends at byte " + N(f.end) + ", beyond " + ofFile;
    // The table entry is quoted in words, as the table counts, while start and end are byte
    // positions.
    case ContainerIssue::frameEndsBeforeStart:
      return "ends at byte " + N(f.end) + ", before it starts at byte " + N(f.start) + " (frame table entry " +
             N(f.value) + " words)";
    case ContainerIssue::frameBeyondFile: return "ends at byte " + N(f.end) + ", beyond " + ofFile;
    case ContainerIssue::layerCountBeyondFile:
      return "the layer's word count at byte " + N(f.at) + " lies beyond " + ofFile;
    case ContainerIssue::layerBeyondFile:
      return "the layer at byte " + N(f.at) + " of " + N(f.value) + " words ends at byte " + N(f.end) + ", beyond " +
             ofFile;
    case ContainerIssue::recordOverrun:
      // A layer below 0 means the frame is not split into layers, so the frame is then named as
      // the unit the record runs out of.
      return "does not end on a record boundary: the record at byte " + N(f.stop.at) + " needs " + N(f.stop.need) +
             " bytes, " + N(f.stop.left) + " are left in the " + (f.layer >= 0 ? "layer" : "frame");
    case ContainerIssue::runOutsideCanvas: return "run at byte " + N(f.at) + " leaves the canvas (" + Edge(f) + ")";
    case ContainerIssue::emptyRecordOutsideCanvas:
      return "record of count 0 at byte " + N(f.at) + " lies outside the canvas (" + Edge(f) + "); it draws nothing";
    case ContainerIssue::trailingBytes:
      // Here `at` is the first byte behind the last frame: a file of 1000 bytes whose last frame
      // ends at 990 has 10 bytes left over.
      return N(f.length - f.at) + " bytes behind the last frame (from byte " + N(f.at) + ")";
  }
  return {};
}

}  // namespace

// The container layer's issue is looked at first, and the check's own fault decides only when the
// issue is none. The strings are output that scripts may compare, so renaming an enumerator should
// not change them. A Problem with neither set gives "?".
const char* ProblemCodeName(const Problem& p) {
  switch (p.issue) {
    case ContainerIssue::none: break;
    case ContainerIssue::shortHeader: return "shortHeader";
    case ContainerIssue::badSignature: return "badSignature";
    case ContainerIssue::badFrameCount: return "badFrameCount";
    case ContainerIssue::badCanvasSize: return "badCanvasSize";
    case ContainerIssue::frameTableBeyondFile: return "frameTableBeyondFile";
    case ContainerIssue::frameEndsBeforeStart: return "frameEndsBeforeStart";
    case ContainerIssue::frameBeyondFile: return "frameBeyondFile";
    case ContainerIssue::layerCountBeyondFile: return "layerCountBeyondFile";
    case ContainerIssue::layerBeyondFile: return "layerBeyondFile";
    case ContainerIssue::recordOverrun: return "recordOverrun";
    case ContainerIssue::runOutsideCanvas: return "runOutsideCanvas";
    case ContainerIssue::emptyRecordOutsideCanvas: return "emptyRecordOutsideCanvas";
    case ContainerIssue::trailingBytes: return "trailingBytes";
  }
  switch (p.own) {
    case CheckFault::none: break;
    case CheckFault::unknownKind: return "unknownKind";
    case CheckFault::cannotRead: return "cannotRead";
    case CheckFault::tooLarge: return "tooLarge";
    case CheckFault::moreProblems: return "moreProblems";
  }
  return "?";
}

// An empty list has no error, so a container without findings and one with warnings alone both
// give false.
bool AnyError(const std::vector<Problem>& problems) {
  for (const Problem& p : problems)
    if (!p.warning) return true;
  return false;
}

std::string TooLargeText(std::uint64_t size) {
  return "the file is " + N(size) + " bytes, more than the " + N(kMaxFileSize) + " the programs open";
}

// The size is tested before anything else, so an oversized file gives the one tooLarge problem and
// its content is not looked at. With a limit of 0 only the moreProblems line comes back, still as
// an error if one of the findings was one.
std::vector<Problem> CheckContainerBytes(SpriteKind kind, std::span<const std::uint8_t> bytes, std::size_t limit) {
  Findings f(limit);
  if (bytes.size() > kMaxFileSize) {
    f.Add(ContainerIssue::none, CheckFault::tooLarge, 0, -1, -1, TooLargeText(bytes.size()));
    return f.Take();
  }
  // Only a record of count 0 outside the canvas is a warning: it breaks the
  // layout's rule but draws nothing.
  VisitContainerIssues(kind, bytes, kViewerFrameLimit, [&f](const ContainerFinding& issue) {
    // The position becomes signed because Problem::byte uses -1 for "no position".
    f.Add(issue.issue, CheckFault::none, issue.frame, issue.layer, static_cast<std::int64_t>(issue.at), Say(issue),
          issue.issue == ContainerIssue::emptyRecordOutsideCanvas);
  });
  return f.Take();
}

}  // namespace vask
