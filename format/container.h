#pragma once
// The three container kinds, their headers and frame tables, as bytes:
// no text and nothing of the programs' state.
//
// spr/gra: 00 00 01 01, count (u8 at 5), width/height (u16 at 11/13),
//          frameEnds (u32 × n at 19, in words from the frame data), frames.
// eft:     count, width, height (u32 × 3), then frames of eight layers, each
//          a u32 word count and that many words of runs.
// A frame is runs: x, y, count (u16 each) and count RGB565 pixels.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "format/records.h"

namespace vask {

enum class ContainerFault { none, badSignature, badFrameCount, badCanvasSize, badFrameOffsets };

inline constexpr std::size_t kContainerBufferSize = 2097152;
inline constexpr int kViewerFrameLimit = 124;
inline constexpr int kEditorFrameLimit = 49;
inline constexpr int kMaxCanvasWidth = 800;
inline constexpr int kMaxCanvasHeight = 600;
inline constexpr std::uint32_t kSprHeaderFixed = 19;  // bytes before frameEnds
inline constexpr std::uint32_t kEftHeaderSize = 12;

struct ContainerHeader {
  int frameCount = 0;
  int width = 0;
  int height = 0;
};

struct HeaderResult {
  ContainerFault fault = ContainerFault::none;
  ContainerHeader header;
};

// Byte positions of frame starts, plus the end of the last frame. Vaskview
// holds 124 frames at most, so 125 entries; Vaskmend uses the first 50.
using FrameIndex = std::array<std::uint32_t, kViewerFrameLimit + 1>;

// Vaskmend's richer frame table; see the invariants in CheckFrameRecords.
// Vaskmend fills 50 entries at most; the command line edits containers of
// as many frames as the viewer shows.
struct FrameRecord {
  std::uint8_t* start = nullptr;    // bytes + offset
  std::uint32_t wordCount = 0;      // frame length in words
  std::uint32_t offset = 0;         // byte position of the frame
  std::uint32_t endEntry = 0;       // copy of the header's frameEnds[i]
  std::uint8_t* entryAt = nullptr;  // where frameEnds[i] sits in bytes
};
using FrameRecordTable = std::array<FrameRecord, kViewerFrameLimit + 1>;

// What breaks a rule of the layout, and where. The opening refuses the
// first of the kinds down to layerBeyondFile it meets (each is one of the
// ContainerFault refusals, see FaultOf); it lets the others through.
enum class ContainerIssue : std::uint8_t {
  none,
  shortHeader,               // the file ends inside the header field read next
  badSignature,              // spr/gra: not 00 00 01 01
  badFrameCount,             // outside 1 to the limit
  badCanvasSize,             // outside 1-800 x 1-600
  frameTableBeyondFile,      // spr/gra: frameEnds does not fit in the file
  frameEndsBeforeStart,      // spr/gra: a frameEnds entry smaller than the one before
  frameBeyondFile,           // spr/gra: a frame ends past the end of the file
  layerCountBeyondFile,      // eft: the file ends inside a layer's word count
  layerBeyondFile,           // eft: a layer ends past the end of the file
  recordOverrun,             // a frame or eft layer does not end on a record boundary
  runOutsideCanvas,          // a run starts below the canvas or passes its right edge
  emptyRecordOutsideCanvas,  // a record of count 0 below the canvas or right of it
  trailingBytes,             // bytes behind the last frame
};

// The opening's refusal for an issue; none for those it lets through.
constexpr ContainerFault FaultOf(ContainerIssue issue) {
  switch (issue) {
    case ContainerIssue::badSignature: return ContainerFault::badSignature;
    case ContainerIssue::badFrameCount: return ContainerFault::badFrameCount;
    case ContainerIssue::badCanvasSize: return ContainerFault::badCanvasSize;
    case ContainerIssue::shortHeader:
    case ContainerIssue::frameTableBeyondFile:
    case ContainerIssue::frameEndsBeforeStart:
    case ContainerIssue::frameBeyondFile:
    case ContainerIssue::layerCountBeyondFile:
    case ContainerIssue::layerBeyondFile: return ContainerFault::badFrameOffsets;
    case ContainerIssue::none:
    case ContainerIssue::recordOverrun:
    case ContainerIssue::runOutsideCanvas:
    case ContainerIssue::emptyRecordOutsideCanvas:
    case ContainerIssue::trailingBytes: break;
  }
  return ContainerFault::none;
}

// One issue with the fields that break the rule. Positions count from the
// start of the bytes given (the file, for all but a reader of a head).
struct ContainerFinding {
  ContainerIssue issue = ContainerIssue::none;
  int frame = 0;             // 1-based; 0 when the issue is not in one frame
  int layer = -1;            // eft layer 0-7, or -1
  std::uint64_t at = 0;      // the field, layer or record at fault; shortHeader: where the
                             // bytes end; trailingBytes: where the last frame ends
  std::uint64_t length = 0;  // the length of the file
  std::uint64_t need = 0;    // shortHeader: bytes the header needs up to the field
  std::uint64_t value = 0;   // the field as stored: frame count, frameEnds entry (words),
                             // layer word count
  std::uint64_t limit = 0;   // badFrameCount: the most frames allowed
  std::uint64_t start = 0;   // frameEndsBeforeStart: where the frame starts
  std::uint64_t end = 0;     // where the frame table, frame or layer would end
  std::uint32_t width = 0;   // badCanvasSize: as stored; run issues: the canvas
  std::uint32_t height = 0;
  std::array<std::uint8_t, 4> signature{};  // badSignature
  Record record{};                          // run issues: the record
  bool below = false;                       // run issues: it starts below the canvas (else it
                                            // passes the right edge)
  RecordStop stop{};                        // recordOverrun
};

// Header rules in order: signature (spr/gra), frame count, canvas size. A
// file too short to hold the field being checked is refused as
// badFrameOffsets, since nothing past the bytes read is ever looked at.
// On a refusal, `finding` (when given) says which rule and field.
HeaderResult ParseContainerHeader(SpriteKind kind, std::span<const std::uint8_t> bytes, int frameLimit,
                                  ContainerFinding* finding = nullptr);

// frameCount + 1 positions, or badFrameOffsets when the table is shorter
// than the file claims, when an entry decreases, when the last frame ends
// past the file, or when the eft layer walk leaves the file; `finding` as
// for the header.
ContainerFault BuildFrameIndex(SpriteKind kind, std::span<const std::uint8_t> bytes, int frameCount, FrameIndex& index,
                               ContainerFinding* finding = nullptr);

// The same checks against a file of `length` bytes of which `head` holds the
// first: for spr/gra at least min(length, HeaderSize(kind, frameCount)),
// for eft all of them (its layer walk crosses the whole file). A reader of a
// single frame reads no more than that before it knows where the frame lies.
// A head that does not match `length` so is refused as a shortHeader.
ContainerFault BuildFrameIndex(SpriteKind kind, std::span<const std::uint8_t> head, std::uint64_t length,
                               int frameCount, FrameIndex& index, ContainerFinding* finding = nullptr);

// Every issue of a whole file, in order: the header and frame table as
// ParseContainerHeader and BuildFrameIndex check them, stopping at the first
// refusal (nothing behind it can be trusted); then, file order, the records
// of each frame (of each eft layer, as CutEftLayers cuts it) and the bytes
// behind the last frame. Returns the opening's verdict. `frameLimit` is at
// most kViewerFrameLimit, the most frames a frame index holds.
ContainerFault VisitContainerIssues(SpriteKind kind, std::span<const std::uint8_t> bytes, int frameLimit,
                                    const std::function<void(const ContainerFinding&)>& visit);

// Fills the FrameRecord table from a checked index (spr/gra only).
void BuildFrameRecords(std::uint8_t* bytes, const FrameIndex& index, int frameCount, FrameRecordTable& records);

// True when the four invariants of the table hold against `bytes`.
bool CheckFrameRecords(const std::uint8_t* bytes, const FrameRecordTable& records, int frameCount);

// Header size: 19 + 4n for spr/gra, 12 for eft.
std::uint32_t HeaderSize(SpriteKind kind, int frameCount);

}  // namespace vask
