#include "format/container.h"

#include <optional>

#include "format/bytes.h"

namespace vask {

std::uint32_t HeaderSize(SpriteKind kind, int frameCount) {
  return kind == SpriteKind::eft ? kEftHeaderSize : kSprHeaderFixed + 4u * static_cast<std::uint32_t>(frameCount);
}

namespace {

// The opening's verdict on an issue, with its detail for a caller that asked.
ContainerFault Refuse(ContainerFinding* finding, const ContainerFinding& detail) {
  if (finding) *finding = detail;
  return FaultOf(detail.issue);
}

// Where the frame count and canvas size lie, and their widths in bytes:
// spr/gra a u8 count at 5 and u16 sizes at 11/13, eft u32 each from 0.
struct HeaderFields {
  std::uint64_t count;
  int countSize;
  std::uint64_t width, height;
  int sizeSize;
};
constexpr HeaderFields kSprFields{5, 1, 11, 13, 2};
constexpr HeaderFields kEftFields{0, 4, 4, 8, 4};

// Inlined: the opening reads its header with it.
[[gnu::always_inline]] inline std::optional<std::uint32_t> ReadField(std::span<const std::uint8_t> bytes,
                                                                     std::uint64_t at, int size) {
  if (size == 1) return ReadU8(bytes, at);
  if (size == 2) return ReadU16(bytes, at);
  return ReadU32(bytes, at);
}

}  // namespace

HeaderResult ParseContainerHeader(SpriteKind kind, std::span<const std::uint8_t> bytes, int frameLimit,
                                  ContainerFinding* finding) {
  HeaderResult r;
  const std::uint64_t size = bytes.size();
  auto fail = [&](const ContainerFinding& detail) {
    r.fault = Refuse(finding, detail);
    return r;
  };
  auto cut = [&](std::uint64_t need) {
    return fail({.issue = ContainerIssue::shortHeader, .at = size, .length = size, .need = need});
  };
  if (kind != SpriteKind::eft) {
    // eft has no signature: any first bytes will do if count, size and
    // layers agree.
    if (!InRange(bytes, 0, 4)) return cut(4);
    if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1 || bytes[3] != 1)
      return fail({.issue = ContainerIssue::badSignature,
                   .at = 0,
                   .length = size,
                   .signature = {bytes[0], bytes[1], bytes[2], bytes[3]}});
  }
  const HeaderFields& at = kind == SpriteKind::eft ? kEftFields : kSprFields;
  const auto count = ReadField(bytes, at.count, at.countSize);
  if (!count) return cut(at.count + at.countSize);
  const auto limit = static_cast<std::uint64_t>(frameLimit);
  if (*count == 0 || *count > limit)
    return fail(
        {.issue = ContainerIssue::badFrameCount, .at = at.count, .length = size, .value = *count, .limit = limit});
  const auto w = ReadField(bytes, at.width, at.sizeSize);
  const auto h = ReadField(bytes, at.height, at.sizeSize);
  if (!w || !h) return cut(at.height + at.sizeSize);
  if (*w == 0 || *w > kMaxCanvasWidth || *h == 0 || *h > kMaxCanvasHeight)
    return fail({.issue = ContainerIssue::badCanvasSize, .at = at.width, .length = size, .width = *w, .height = *h});
  r.header = {static_cast<int>(*count), static_cast<int>(*w), static_cast<int>(*h)};
  return r;
}

ContainerFault BuildFrameIndex(SpriteKind kind, std::span<const std::uint8_t> bytes, int frameCount, FrameIndex& index,
                               ContainerFinding* finding) {
  return BuildFrameIndex(kind, bytes, bytes.size(), frameCount, index, finding);
}

ContainerFault BuildFrameIndex(SpriteKind kind, std::span<const std::uint8_t> bytes, std::uint64_t length,
                               int frameCount, FrameIndex& index, ContainerFinding* finding) {
  if (frameCount < 1 || frameCount > kViewerFrameLimit)
    return Refuse(finding, {.issue = ContainerIssue::badFrameCount,
                            .length = length,
                            .value = static_cast<std::uint64_t>(frameCount),
                            .limit = kViewerFrameLimit});
  if (bytes.size() > length || (kind == SpriteKind::eft && bytes.size() != length))
    return Refuse(finding,
                  {.issue = ContainerIssue::shortHeader, .at = bytes.size(), .length = length, .need = length});
  FrameIndex out{};
  if (kind == SpriteKind::eft) {
    std::uint64_t p = kEftHeaderSize;
    out[0] = kEftHeaderSize;
    for (int i = 0; i < frameCount; ++i) {
      for (int layer = 0; layer < kEftLayers; ++layer) {
        const auto words = ReadU32(bytes, p);
        if (!words) [[unlikely]]
          return Refuse(finding, {.issue = ContainerIssue::layerCountBeyondFile,
                                  .frame = i + 1,
                                  .layer = layer,
                                  .at = p,
                                  .length = length});
        const std::uint64_t end = p + 4 + 2 * static_cast<std::uint64_t>(*words);
        if (end > length) [[unlikely]]
          return Refuse(finding, {.issue = ContainerIssue::layerBeyondFile,
                                  .frame = i + 1,
                                  .layer = layer,
                                  .at = p,
                                  .length = length,
                                  .value = *words,
                                  .end = end});
        p = end;
      }
      out[i + 1] = static_cast<std::uint32_t>(p);
    }
  } else {
    const std::uint64_t h = kSprHeaderFixed + 4 * static_cast<std::uint64_t>(frameCount);
    if (h > length)
      return Refuse(finding, {.issue = ContainerIssue::frameTableBeyondFile,
                              .at = kSprHeaderFixed,
                              .length = length,
                              .value = static_cast<std::uint64_t>(frameCount),
                              .end = h});
    out[0] = static_cast<std::uint32_t>(h);
    std::uint64_t previous = h;
    for (int i = 0; i < frameCount; ++i) {
      const std::uint64_t at = kSprHeaderFixed + 4u * i;
      const auto entry = ReadU32(bytes, at);
      if (!entry) [[unlikely]]  // a head shorter than the table
        return Refuse(finding, {.issue = ContainerIssue::shortHeader, .at = bytes.size(), .length = length, .need = h});
      const std::uint64_t end = h + 2 * static_cast<std::uint64_t>(*entry);
      if (end < previous) [[unlikely]]
        return Refuse(finding, {.issue = ContainerIssue::frameEndsBeforeStart,
                                .frame = i + 1,
                                .at = at,
                                .length = length,
                                .value = *entry,
                                .start = previous,
                                .end = end});
      if (end > length) [[unlikely]]
        return Refuse(finding, {.issue = ContainerIssue::frameBeyondFile,
                                .frame = i + 1,
                                .at = at,
                                .length = length,
                                .value = *entry,
                                .end = end});
      out[i + 1] = static_cast<std::uint32_t>(end);
      previous = end;
    }
  }
  index = out;
  return ContainerFault::none;
}

namespace {

// The records of one list [begin, end) of `bytes` on a width × height
// canvas: a run that leaves it, a record of count 0 that lies outside it
// (every record lies inside the canvas, the empty ones too, with x at most
// the width, though nothing is drawn for them), and a list that does not
// end on a record boundary.
void VisitRecords(const std::function<void(const ContainerFinding&)>& visit, std::span<const std::uint8_t> bytes,
                  std::size_t begin, std::size_t end, const ContainerHeader& canvas, int frame, int layer) {
  const auto width = static_cast<std::uint32_t>(canvas.width);
  const auto height = static_cast<std::uint32_t>(canvas.height);
  RecordCursor c(bytes, begin, end);
  for (; !c.done(); c.Next()) {
    const Record& r = c.record();
    const bool below = r.y >= height;
    const bool outside = below || (r.count == 0 ? r.x > width : std::uint64_t{r.x} + r.count > width);
    if (outside)
      visit({.issue = r.count == 0 ? ContainerIssue::emptyRecordOutsideCanvas : ContainerIssue::runOutsideCanvas,
             .frame = frame,
             .layer = layer,
             .at = r.at,
             .length = bytes.size(),
             .width = width,
             .height = height,
             .record = r,
             .below = below});
  }
  const RecordStop stop = c.stop();
  if (stop.overrun)
    visit({.issue = ContainerIssue::recordOverrun,
           .frame = frame,
           .layer = layer,
           .at = stop.at,
           .length = bytes.size(),
           .stop = stop});
}

}  // namespace

ContainerFault VisitContainerIssues(SpriteKind kind, std::span<const std::uint8_t> bytes, int frameLimit,
                                    const std::function<void(const ContainerFinding&)>& visit) {
  ContainerFinding refusal;
  const HeaderResult h = ParseContainerHeader(kind, bytes, frameLimit, &refusal);
  FrameIndex index{};
  if (h.fault == ContainerFault::none) BuildFrameIndex(kind, bytes, h.header.frameCount, index, &refusal);
  if (refusal.issue != ContainerIssue::none) {
    visit(refusal);
    return FaultOf(refusal.issue);
  }
  const int n = h.header.frameCount;
  for (int i = 0; i < n; ++i) {
    if (kind != SpriteKind::eft) {
      VisitRecords(visit, bytes, index[i], index[i + 1], h.header, i + 1, -1);
      continue;
    }
    const EftLayers layers = CutEftLayers(bytes.subspan(index[i], index[i + 1] - index[i]));
    for (int k = 0; k < layers.count; ++k)
      VisitRecords(visit, bytes, index[i] + layers.layer[k].begin, index[i] + layers.layer[k].end, h.header, i + 1, k);
  }
  if (index[n] < bytes.size()) visit({.issue = ContainerIssue::trailingBytes, .at = index[n], .length = bytes.size()});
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
