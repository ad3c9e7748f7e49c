// The editor's round trip on any container: open it, encode a frame,
// splice it in place of a frame the input picks, then splice an empty frame
// into another; after each step the frame table keeps its four invariants
// and every other frame keeps its bytes. The result is written out as it
// would be saved, opened again, and compared frame by frame.
//
// Input: byte 0 and 1 pick the two frames, byte 2 the kind (bit 0) and the
// transparent palette entry (the rest); the container follows.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/container.h"
#include "core/open.h"
#include "editor/encoder.h"
#include "editor/replace.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace vask;

constexpr int kMaxEncodedPixels = 65536;

std::vector<std::vector<std::uint8_t>> FramesOf(const SpriteFile& f) {
  std::vector<std::vector<std::uint8_t>> out;
  for (int i = 0; i < f.frameCount; ++i)
    out.emplace_back(f.bytes.begin() + f.frameRecords[i].offset, f.bytes.begin() + f.frameRecords[i + 1].offset);
  return out;
}

// A frame as the editor makes one: an 8-bit picture of the canvas's size
// whose pixels are the container's own bytes, one palette entry transparent.
// A canvas too large to encode quickly gets a slice of the bytes instead.
std::vector<std::uint8_t> NewFrame(std::span<const std::uint8_t> container, int width, int height, std::uint8_t key) {
  if (width * height > kMaxEncodedPixels) {
    const std::size_t n = std::min<std::size_t>(container.size(), static_cast<std::size_t>(key) * 6 + 6);
    return std::vector<std::uint8_t>(container.begin(), container.begin() + n);
  }
  const int stride = (width + 3) / 4 * 4;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * height);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = container[i % container.size()];
  BmpPalette palette;
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint32_t>(i * 0x0A0B0Cu) & 0xFFFFFF;
  static std::vector<std::uint8_t> runs(kRunsBufferSize);
  const EncodeResult r = EncodeRuns(rows, width, height, 8, palette, static_cast<std::int32_t>(palette[key]), runs);
  FUZZ_CHECK(r.complete);
  return std::vector<std::uint8_t>(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(r.end));
}

void Splice(SpriteFile& f, int frame, const std::vector<std::uint8_t>& newFrame) {
  const auto before = FramesOf(f);
  const std::uint32_t oldLength = f.length;
  const std::uint32_t framesEnd = f.frameRecords[f.frameCount].offset;
  const std::vector<std::uint8_t> bytesBefore(f.bytes.begin(), f.bytes.begin() + oldLength);
  const FrameRecordTable recordsBefore = f.frameRecords;
  const std::int64_t d = static_cast<std::int64_t>(newFrame.size() / 2) - f.frameRecords[frame].wordCount;

  const SpliceResult r = SpliceFrame(f, frame, newFrame);
  FUZZ_CHECK(r != SpliceResult::badFrame);
  if (r == SpliceResult::tooLong) {
    FUZZ_CHECK(oldLength + 2 * d > static_cast<std::int64_t>(kContainerBufferSize));
    FUZZ_CHECK(f.length == oldLength);
    FUZZ_CHECK(std::equal(bytesBefore.begin(), bytesBefore.end(), f.bytes.begin()));
    for (int i = 0; i <= f.frameCount; ++i) FUZZ_CHECK(f.frameRecords[i].offset == recordsBefore[i].offset);
    return;
  }
  FUZZ_CHECK(CheckFrameRecords(f.bytes.data(), f.frameRecords, f.frameCount));
  FUZZ_CHECK(f.length == oldLength + 2 * d);
  // Reserved header bytes and whatever followed the last frame come along.
  FUZZ_CHECK(std::equal(bytesBefore.begin(), bytesBefore.begin() + kSprHeaderFixed, f.bytes.begin()));
  const std::uint32_t framesEndNow = f.frameRecords[f.frameCount].offset;
  FUZZ_CHECK(framesEndNow == framesEnd + 2 * d);
  FUZZ_CHECK(std::equal(bytesBefore.begin() + framesEnd, bytesBefore.end(), f.bytes.begin() + framesEndNow));
  const auto after = FramesOf(f);
  for (int i = 0; i < f.frameCount; ++i) {
    if (i != frame) {
      FUZZ_CHECK(after[i] == before[i]);
    } else {
      FUZZ_CHECK(after[i].size() == newFrame.size() / 2 * 2);
      FUZZ_CHECK(std::equal(after[i].begin(), after[i].end(), newFrame.begin()));
    }
  }
  for (int i = 0; i <= f.frameCount; ++i) FUZZ_CHECK(f.frameIndex[i] == f.frameRecords[i].offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t pick1 = bytes[0], pick2 = bytes[1], options = bytes[2];
  const std::span<const std::uint8_t> container(bytes + 3, size - 3);
  const SpriteKind kind = options & 1 ? SpriteKind::gra : SpriteKind::spr;

  const ProbeResult probe = ProbeContainerBytes(kind, container, kEditorFrameLimit);
  if (probe.failure != OpenFailure::none) return 0;

  // One 2 MiB buffer for the whole run, as in the program: what lies behind
  // the file is whatever an earlier one left there.
  static SpriteFile f;
  if (f.bytes.size() != kContainerBufferSize) f.bytes.assign(kContainerBufferSize, 0);
  std::copy(container.begin(), container.end(), f.bytes.begin());
  f.length = probe.length;
  f.kind = kind;
  f.frameCount = static_cast<std::uint8_t>(probe.header.frameCount);
  f.width = probe.header.width;
  f.height = probe.header.height;
  f.frameIndex = probe.index;
  BuildFrameRecords(f.bytes.data(), f.frameIndex, f.frameCount, f.frameRecords);
  FUZZ_CHECK(CheckFrameRecords(f.bytes.data(), f.frameRecords, f.frameCount));

  Splice(f, pick1 % f.frameCount, NewFrame(container, f.width, f.height, static_cast<std::uint8_t>(options >> 1)));
  // The frame with nothing opaque, as the editor stores it.
  Splice(f, pick2 % f.frameCount, std::vector<std::uint8_t>(6, 0));

  // Saved as it stands and opened again: the same frames, byte for byte.
  const std::vector<std::uint8_t> saved(f.bytes.begin(), f.bytes.begin() + f.length);
  const ProbeResult again = ProbeContainerBytes(kind, saved, kEditorFrameLimit);
  FUZZ_CHECK(again.failure == OpenFailure::none);
  FUZZ_CHECK(again.header.frameCount == f.frameCount && again.header.width == f.width &&
             again.header.height == f.height);
  const auto frames = FramesOf(f);
  for (int i = 0; i < f.frameCount; ++i) {
    FUZZ_CHECK(again.index[i + 1] - again.index[i] == frames[i].size());
    FUZZ_CHECK(std::equal(frames[i].begin(), frames[i].end(), saved.begin() + again.index[i]));
  }
  return 0;
}
