#include "format/container.h"

#include "format/bytes.h"

namespace vask {

std::uint32_t HeaderSize(SpriteKind kind, int frameCount) {
  return kind == SpriteKind::eft ? kEftHeaderSize : kSprHeaderFixed + 4u * static_cast<std::uint32_t>(frameCount);
}

HeaderResult ParseContainerHeader(SpriteKind kind, std::span<const std::uint8_t> bytes, int frameLimit) {
  HeaderResult r;
  auto fail = [&r](ContainerFault f) {
    r.fault = f;
    return r;
  };
  if (kind == SpriteKind::eft) {
    // No signature: any first bytes will do if count, size and layers agree.
    const auto count = ReadU32(bytes, 0);
    if (!count) return fail(ContainerFault::badFrameOffsets);
    if (*count == 0 || *count > static_cast<std::uint32_t>(frameLimit)) return fail(ContainerFault::badFrameCount);
    const auto w = ReadU32(bytes, 4);
    const auto h = ReadU32(bytes, 8);
    if (!w || !h) return fail(ContainerFault::badFrameOffsets);
    if (*w == 0 || *w > kMaxCanvasWidth || *h == 0 || *h > kMaxCanvasHeight) return fail(ContainerFault::badCanvasSize);
    r.header = {static_cast<int>(*count), static_cast<int>(*w), static_cast<int>(*h)};
    return r;
  }
  if (!InRange(bytes, 0, 4)) return fail(ContainerFault::badFrameOffsets);
  if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1 || bytes[3] != 1) return fail(ContainerFault::badSignature);
  const auto count = ReadU8(bytes, 5);
  if (!count) return fail(ContainerFault::badFrameOffsets);
  if (*count == 0 || *count > frameLimit) return fail(ContainerFault::badFrameCount);
  const auto w = ReadU16(bytes, 11);
  const auto h = ReadU16(bytes, 13);
  if (!w || !h) return fail(ContainerFault::badFrameOffsets);
  if (*w == 0 || *w > kMaxCanvasWidth || *h == 0 || *h > kMaxCanvasHeight) return fail(ContainerFault::badCanvasSize);
  r.header = {*count, *w, *h};
  return r;
}

ContainerFault BuildFrameIndex(SpriteKind kind, std::span<const std::uint8_t> bytes, int frameCount,
                               FrameIndex& index) {
  return BuildFrameIndex(kind, bytes, bytes.size(), frameCount, index);
}

ContainerFault BuildFrameIndex(SpriteKind kind, std::span<const std::uint8_t> bytes, std::uint64_t length,
                               int frameCount, FrameIndex& index) {
  if (frameCount < 1 || frameCount > kViewerFrameLimit) return ContainerFault::badFrameCount;
  if (bytes.size() > length || (kind == SpriteKind::eft && bytes.size() != length))
    return ContainerFault::badFrameOffsets;
  FrameIndex out{};
  if (kind == SpriteKind::eft) {
    std::uint64_t p = kEftHeaderSize;
    out[0] = kEftHeaderSize;
    for (int i = 0; i < frameCount; ++i) {
      for (int layer = 0; layer < kEftLayers; ++layer) {
        const auto words = ReadU32(bytes, p);
        if (!words) return ContainerFault::badFrameOffsets;
        p += 4 + 2 * static_cast<std::uint64_t>(*words);
        if (p > length) return ContainerFault::badFrameOffsets;
      }
      out[i + 1] = static_cast<std::uint32_t>(p);
    }
  } else {
    const std::uint64_t h = kSprHeaderFixed + 4 * static_cast<std::uint64_t>(frameCount);
    if (h > length) return ContainerFault::badFrameOffsets;
    out[0] = static_cast<std::uint32_t>(h);
    std::uint64_t previous = h;
    for (int i = 0; i < frameCount; ++i) {
      const auto entry = ReadU32(bytes, kSprHeaderFixed + 4u * i);
      if (!entry) return ContainerFault::badFrameOffsets;  // a head shorter than the table
      const std::uint64_t end = h + 2 * static_cast<std::uint64_t>(*entry);
      if (end < previous) return ContainerFault::badFrameOffsets;
      if (end > length) return ContainerFault::badFrameOffsets;
      out[i + 1] = static_cast<std::uint32_t>(end);
      previous = end;
    }
  }
  index = out;
  return ContainerFault::none;
}

void BuildFrameRecords(std::uint8_t* bytes, const FrameIndex& index, int frameCount, FrameRecordTable& records) {
  const std::span<const std::uint8_t> header(bytes, kSprHeaderFixed + 4u * frameCount);
  for (int i = 0; i <= frameCount; ++i) {
    records[i].offset = index[i];
    records[i].start = bytes + index[i];
  }
  for (int i = 0; i < frameCount; ++i) {
    records[i].entryAt = bytes + kSprHeaderFixed + 4 * i;
    records[i].endEntry = *ReadU32(header, kSprHeaderFixed + 4u * i);
    records[i].wordCount = i == 0 ? records[i].endEntry : records[i].endEntry - records[i - 1].endEntry;
  }
}

bool CheckFrameRecords(const std::uint8_t* bytes, const FrameRecordTable& records, int frameCount) {
  const std::uint32_t h = kSprHeaderFixed + 4u * frameCount;
  if (records[0].offset != h) return false;
  for (int i = 0; i <= frameCount; ++i)
    if (records[i].start != bytes + records[i].offset) return false;
  for (int i = 0; i < frameCount; ++i) {
    const FrameRecord& r = records[i];
    if (records[i + 1].offset - r.offset != 2 * r.wordCount) return false;
    if (r.endEntry != (records[i + 1].offset - records[0].offset) / 2) return false;
    if (r.entryAt != bytes + kSprHeaderFixed + 4 * i) return false;
    const std::span<const std::uint8_t> entry(r.entryAt, 4);
    if (*ReadU32(entry, 0) != r.endEntry) return false;
  }
  return true;
}

}  // namespace vask
