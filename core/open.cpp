/*
 * Opens containers in two steps, so that a refused file leaves the loaded one as it was. The probe
 * functions read into a buffer apart from the SpriteFile and end in ProbeContainerHead, which
 * checks the header and builds the frame index. Only after a probe without failure should
 * CommitProbe swap that buffer in. ProbeFollowedFile runs the same checks for a reload and tells a
 * file that is busy for the moment from one that is refused. The other functions handle paths,
 * extensions and failure texts.
 */
#include "core/open.h"

#include <algorithm>
#include <utility>

#include "core/program.h"
#include "platform/files.h"

namespace vask {

namespace {

// Must stay lower case and three characters long: ExtensionMatches and KindFromExtension fold only
// the path's side and compare three characters.
const tchar* KindExtension(SpriteKind kind) {
  switch (kind) {
    case SpriteKind::spr: return TX("spr");
    case SpriteKind::gra: return TX("gra");
    case SpriteKind::eft: return TX("eft");
  }
  return TX("");
}

}  // namespace

ProbeResult ProbeFailure(OpenFailure failure, FileError errorCode) {
  ProbeResult r;
  r.failure = failure;
  r.errorCode = errorCode;
  return r;
}

FileFilter KindFilter(SpriteKind kind) {
  switch (kind) {
    case SpriteKind::spr: return {TX("SPRファイル(*.spr)"), TX("*.spr")};
    case SpriteKind::gra: return {TX("GRAファイル(*.gra)"), TX("*.gra")};
    case SpriteKind::eft: return {TX("EFTファイル(*.eft)"), TX("*.eft")};
  }
  return {TX(""), TX("")};
}

ProbeResult ProbeOpenFile(InputFile& file, SpriteKind kind, int frameLimit, std::span<std::uint8_t> probe) {
  std::uint64_t size = 0;
  FileError err = FileError::none;
  if (!file.Size(size, &err)) return ProbeFailure(OpenFailure::readFailed, err);
  // Tested before the read, so a file that does not fit is refused and not cut short.
  if (size > kMaxFileSize || size > probe.size()) return ProbeFailure(OpenFailure::tooLarge);
  if (!file.ReadAll(probe, size, &err)) return ProbeFailure(OpenFailure::readFailed, err);
  // Only the first `size` bytes are checked, because a reused block can still hold the end of a
  // longer file behind them.
  return ProbeContainerBytes(kind, probe.first(static_cast<std::size_t>(size)), frameLimit);
}

// The programs read into the fixed block their window creation made; a
// caller that made none (the command line) gets one of the file's own size,
// so a small file costs no 2 MiB of zeroed memory.
ProbeResult ProbeOpenFileSized(InputFile& file, SpriteKind kind, int frameLimit, std::vector<std::uint8_t>& probe) {
  // A buffer that already has a size keeps it, and a file larger than that is refused as tooLarge.
  // To have it sized to the file, pass it empty.
  if (probe.empty()) {
    std::uint64_t size = 0;
    FileError err = FileError::none;
    if (!file.Size(size, &err)) return ProbeFailure(OpenFailure::readFailed, err);
    if (size > kMaxFileSize) return ProbeFailure(OpenFailure::tooLarge);
    probe.resize(static_cast<std::size_t>(size));
  }
  return ProbeOpenFile(file, kind, frameLimit, probe);
}

// Call it only with a result whose failure is none and with the buffer that result was read into,
// since neither is tested here. The path, its positions and frameRecords are not touched and
// remain the caller's to set.
void CommitProbe(SpriteFile& file, std::vector<std::uint8_t>& probe, const ProbeResult& r, SpriteKind kind) {
  // Swapped, not copied: the old container's bytes end up in `probe`, which can serve as the
  // buffer of the next open.
  std::swap(file.bytes, probe);
  file.length = r.length;
  // The count is kept in 8 bits, so a frameLimit above 255 would let counts through that are cut
  // here.
  file.frameCount = static_cast<std::uint8_t>(r.header.frameCount);
  file.width = r.header.width;
  file.height = r.header.height;
  file.frameIndex = r.index;
  file.kind = kind;
}

void SetPathFromArgument(SpriteFile& file, const tchar* path) {
  CopyText(file.containerPath, kPathCapacity, tstring_view(path, TextLength(path, kPathCapacity)));
  // The positions are worked out from the stored copy, which may have been cut to kPathCapacity,
  // so they always fit containerPath. For "dir/a.spr" the name is at 4 and the extension at 6.
  const tstring p(file.containerPath);
  const std::size_t slash = p.find_last_of(TX("/\\"));
  const std::size_t name = slash == tstring::npos ? 0 : slash + 1;
  const std::size_t dot = p.find_last_of('.');
  file.fileNamePosition = static_cast<int>(name);
  file.extensionPosition = (dot != tstring::npos && dot >= name) ? static_cast<int>(dot + 1) : 0;
}

bool ExtensionMatches(const tchar* path, int extensionPosition, SpriteKind kind) {
  if (path == nullptr || extensionPosition <= 0) return false;
  const std::size_t len = TextLength(path, kDialogPathCapacity);
  // Has to come before the length test below, where `len - extensionPosition` is unsigned and
  // would wrap for a position past the end.
  if (static_cast<std::size_t>(extensionPosition) > len) return false;
  const tchar* ext = path + extensionPosition;
  const tchar* want = KindExtension(kind);
  if (len - extensionPosition != 3) return false;
  for (int i = 0; i < 3; ++i)
    if (FoldAscii(ext[i]) != want[i]) return false;
  return true;
}

ProbeResult ProbeContainerBytes(SpriteKind kind, std::span<const std::uint8_t> bytes, int frameLimit) {
  return ProbeContainerHead(kind, bytes, bytes.size(), frameLimit);
}

// How much of a file ProbeContainerHead has to see. An eft is needed whole; for the other kinds it
// is the header size for frameLimit frames, or the whole file when that is shorter. A limit below
// 1 counts as 1.
std::uint64_t ContainerHeadBytes(SpriteKind kind, std::uint64_t length, int frameLimit) {
  if (kind == SpriteKind::eft) return length;
  return std::min<std::uint64_t>(length, HeaderSize(kind, std::max(frameLimit, 1)));
}

// `bytes` may be just the start of the file, while `length` is the size of all of it. That lets a
// caller with only the head in memory have the frame table checked against the real end of the
// file.
ProbeResult ProbeContainerHead(SpriteKind kind, std::span<const std::uint8_t> bytes, std::uint64_t length,
                               int frameLimit) {
  if (length > kMaxFileSize) return ProbeFailure(OpenFailure::tooLarge);
  // Too few bytes is reported as a failed read, as it says nothing about whether the container
  // itself is sound.
  if (bytes.size() > length || bytes.size() < ContainerHeadBytes(kind, length, frameLimit))
    return ProbeFailure(OpenFailure::readFailed);
  const HeaderResult h = ParseContainerHeader(kind, bytes, frameLimit);
  switch (h.fault) {
    case ContainerFault::none: break;
    case ContainerFault::badSignature: return ProbeFailure(OpenFailure::badSignature);
    case ContainerFault::badFrameCount: return ProbeFailure(OpenFailure::badFrameCount);
    case ContainerFault::badCanvasSize: return ProbeFailure(OpenFailure::badCanvasSize);
    case ContainerFault::badFrameOffsets: return ProbeFailure(OpenFailure::badFrameOffsets);
  }
  ProbeResult r;
  r.header = h.header;
  r.length = static_cast<std::uint32_t>(length);
  // Comes after the header check because it relies on the frame count found there.
  if (BuildFrameIndex(kind, bytes, length, h.header.frameCount, r.index) != ContainerFault::none)
    return ProbeFailure(OpenFailure::badFrameOffsets);
  return r;
}

ProbeResult ProbeContainerFile(const tchar* path, SpriteKind kind, int frameLimit, std::span<std::uint8_t> probe) {
  FileError err = FileError::none;
  InputFile file = InputFile::Open(path, &err);
  if (!file.IsOpen()) return ProbeFailure(OpenFailureFor(err), err);
  return ProbeOpenFile(file, kind, frameLimit, probe);
}

ProbeResult ProbeContainerFileSized(const tchar* path, SpriteKind kind, int frameLimit,
                                    std::vector<std::uint8_t>& probe) {
  FileError err = FileError::none;
  InputFile file = InputFile::Open(path, &err);
  if (!file.IsOpen()) return ProbeFailure(OpenFailureFor(err), err);
  return ProbeOpenFileSized(file, kind, frameLimit, probe);
}

// A missing file counts as held too: a writer that replaces a file may leave its name empty for a
// moment, so the reload is tried again instead of being refused.
bool HeldByWriter(FileError errorCode) {
  return errorCode == FileError::sharingViolation || errorCode == FileError::fileNotFound ||
         errorCode == FileError::pathNotFound;
}

// Leaves `file` open on return, so the caller can still ask about the very file that was read. `r`
// is written only once the file has been opened; when opening fails, the reason is in the returned
// ReloadResult alone.
ReloadResult ProbeFollowedFile(const tchar* path, SpriteKind kind, int frameLimit, std::span<std::uint8_t> probe,
                               InputFile& file, ProbeResult& r) {
  FileError err = FileError::none;
  file = InputFile::Open(path, &err);
  if (!file.IsOpen()) {
    if (HeldByWriter(err)) return {ReloadResult::held};
    return {ReloadResult::refused, OpenFailureFor(err)};
  }
  r = ProbeOpenFile(file, kind, frameLimit, probe);
  if (r.failure != OpenFailure::none) return {ReloadResult::refused, r.failure};
  return {ReloadResult::reloaded};
}

OpenFailure OpenFailureFor(FileError errorCode) {
  return errorCode == FileError::notRegularFile ? OpenFailure::notRegularFile : OpenFailure::cannotOpen;
}

const char16_t* OpenFailureInEnglish(OpenFailure failure) {
  switch (failure) {
    case OpenFailure::none: return u"";
    case OpenFailure::extension: return u"Only .spr, .gra and .eft files can be opened.";
    case OpenFailure::cannotOpen:
    case OpenFailure::readFailed: return u"The file could not be read.";
    case OpenFailure::tooLarge: return u"The file is larger than 2 MiB, more than any container holds.";
    case OpenFailure::badSignature:
      return u"This is not a container of the kind its name says, or of a version the viewer does not know.";
    case OpenFailure::badFrameCount: return u"The container says it holds no frames, or more than 124.";
    case OpenFailure::badCanvasSize: return u"The canvas size in the header is 0 or larger than 800 × 600.";
    case OpenFailure::badFrameOffsets:
      return u"The frame table points outside the file or runs backwards: the file is damaged.";
    case OpenFailure::pathTooLong: return u"The file name is too long.";
    case OpenFailure::notRegularFile: return u"This is not a file.";
  }
  return u"";
}

tstring NotRegularFileText(const tchar* path) {
  return Format(TX("%s は\n通常のファイルではないので開けません。\nnot a regular file"), {path});
}

tstring ReadFailedText(const tchar* path) { return Format(TX("%s の\nReadFile()関数の失敗"), {path}); }

// Finds the kind from the name alone, without opening the file. `kind` is written only when the
// result is true.
bool KindFromExtension(const tchar* path, SpriteKind& kind) {
  if (path == nullptr) return false;
  const tstring_view p(path, TextLength(path));
  const std::size_t slash = p.find_last_of(TX("/\\"));
  const std::size_t name = slash == tstring_view::npos ? 0 : slash + 1;
  const std::size_t dot = p.find_last_of('.');
  // The npos test must come first: npos + 1 wraps to 0, so a name that is just "spr", with no dot,
  // would pass the length test and match. For "x.SPR" the dot is at 1 and 5 - 2 leaves the 3
  // characters wanted.
  if (dot == tstring_view::npos || dot < name || p.size() - (dot + 1) != 3) return false;
  for (SpriteKind k : {SpriteKind::spr, SpriteKind::gra, SpriteKind::eft}) {
    bool same = true;
    for (std::size_t i = 0; i < 3; ++i)
      if (FoldAscii(p[dot + 1 + i]) != KindExtension(k)[i]) same = false;
    if (same) {
      kind = k;
      return true;
    }
  }
  return false;
}

}  // namespace vask
