/*
 * Reads only as much of a container as drawing one frame takes. OpenFrameReader must come first:
 * it leaves the open file, the checked head and the frame index in the reader, and ReadFrameBytes
 * uses them to find a frame in the head or fetch it from disk. MakeBmpBlock stands apart and
 * supplies a canvas to draw on.
 */
#include "core/frame_read.h"

#include "core/canvas.h"

namespace vask {

namespace {

ProbeResult Failed(OpenFailure f, FileError code) {
  ProbeResult r;
  r.failure = f;
  r.errorCode = code;
  return r;
}

}  // namespace

ProbeResult OpenFrameReader(const tchar* path, SpriteKind kind, int frameLimit, ContainerFrameReader& reader) {
  FileError err = FileError::none;
  reader.kind = kind;
  reader.file = InputFile::Open(path, &err);
  if (!reader.file.IsOpen()) return Failed(OpenFailureFor(err), err);
  std::uint64_t size = 0;
  if (!reader.file.Size(size, &err)) return Failed(OpenFailure::readFailed, err);
  if (size > kMaxFileSize) return Failed(OpenFailure::tooLarge, FileError::none);
  // ProbeContainerHead below works out the same minimum from the same limit, so both calls must
  // get the same frameLimit or the head may be refused as too short.
  const auto headBytes = static_cast<std::size_t>(ContainerHeadBytes(kind, size, frameLimit));
  reader.head = PageBlock::Allocate(headBytes);
  // A block of another size means the memory could not be had; it is reported as tooLarge without
  // a system code.
  if (reader.head.size() != headBytes) return Failed(OpenFailure::tooLarge, FileError::none);
  if (!reader.file.ReadRange(0, reader.head.Bytes(), &err)) return Failed(OpenFailure::readFailed, err);
  reader.probe = ProbeContainerHead(kind, reader.head.Bytes(), size, frameLimit);
  return reader.probe;
}

bool ReadFrameBytes(ContainerFrameReader& reader, int frame, PageBlock& buffer, std::span<const std::uint8_t>& bytes,
                    FileError* error) {
  const ProbeResult& p = reader.probe;
  if (p.failure != OpenFailure::none || frame < 0 || frame >= p.header.frameCount) {
    if (error != nullptr) *error = FileError::general;
    return false;
  }
  // The index holds one boundary more than there are frames: with entries 1000 and 1400, the frame
  // is the 400 bytes from 1000 on.
  const std::uint32_t begin = p.index[static_cast<std::size_t>(frame)];
  const std::uint32_t end = p.index[static_cast<std::size_t>(frame) + 1];
  const std::size_t n = end - begin;
  // The bytes then point into reader.head and `buffer` stays untouched; otherwise they point into
  // `buffer`. Both must therefore outlive the use of `bytes`. An eft's head is the whole file, so
  // its frames are served from here.
  if (end <= reader.head.size()) {
    bytes = reader.head.Bytes().subspan(begin, n);
    return true;
  }
  buffer = PageBlock::Allocate(n);
  if (buffer.size() != n) {
    if (error != nullptr) *error = FileError::general;
    return false;
  }
  if (!reader.file.ReadRange(begin, buffer.Bytes(), error)) return false;
  bytes = buffer.Bytes();
  return true;
}

PageBlock MakeBmpBlock(const CanvasGeometry& g) {
  if (g.imageBytes < 0) return {};
  PageBlock block = PageBlock::Allocate(kBmpHeaderBytes + static_cast<std::size_t>(g.imageBytes));
  if (block.empty()) return block;
  // The file header takes 14 bytes and the info header 40, so the pixels start at byte 54.
  FillFileHeader(block.Bytes().first(14), g.imageBytes);
  FillInfoHeader(block.Bytes().subspan(14, 40), g.imageBytes, g.width, g.height);
  return block;
}

}  // namespace vask
