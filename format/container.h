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

// Header rules in order: signature (spr/gra), frame count, canvas size. A
// file too short to hold the field being checked is refused as
// badFrameOffsets, since nothing past the bytes read is ever looked at.
HeaderResult ParseContainerHeader(SpriteKind kind, std::span<const std::uint8_t> bytes, int frameLimit);

// frameCount + 1 positions, or badFrameOffsets when the table is shorter
// than the file claims, when an entry decreases, when the last frame ends
// past the file, or when the eft layer walk leaves the file.
ContainerFault BuildFrameIndex(SpriteKind kind, std::span<const std::uint8_t> bytes, int frameCount, FrameIndex& index);

// The same checks against a file of `length` bytes of which `head` holds the
// first: for spr/gra at least min(length, HeaderSize(kind, frameCount)),
// for eft all of them (its layer walk crosses the whole file). A reader of a
// single frame reads no more than that before it knows where the frame lies.
ContainerFault BuildFrameIndex(SpriteKind kind, std::span<const std::uint8_t> head, std::uint64_t length,
                               int frameCount, FrameIndex& index);

// Fills the FrameRecord table from a checked index (spr/gra only).
void BuildFrameRecords(std::uint8_t* bytes, const FrameIndex& index, int frameCount, FrameRecordTable& records);

// True when the four invariants of the table hold against `bytes`.
bool CheckFrameRecords(const std::uint8_t* bytes, const FrameRecordTable& records, int frameCount);

// Header size: 19 + 4n for spr/gra, 12 for eft.
std::uint32_t HeaderSize(SpriteKind kind, int frameCount);

}  // namespace vask
