#pragma once
// What both programs' openings share: the kind's dialog filter and
// extension rule, every check on a probe copy, and the all-or-nothing commit.
// Each program's own open (its dialog, boxes, panes and title) lives in
// viewer/open.h and editor/open.h.
#include <cstdint>
#include <span>
#include <vector>

#include "core/container.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace vask {

inline constexpr std::size_t kMaxFileSize = 2097152;

// Why a file was refused, in the order the checks run.
enum class OpenFailure {
  none,
  extension,
  cannotOpen,
  tooLarge,
  readFailed,
  badSignature,
  badFrameCount,
  badCanvasSize,
  badFrameOffsets,
  pathTooLong,     // editor: a path its 260-unit fields cannot hold
  notRegularFile,  // a folder, fifo, device or socket: nothing to read as a file
};

// The failure for a file that could not be opened, from the file layer's code.
OpenFailure OpenFailureFor(FileError errorCode);

// Why a file was refused, in one English sentence, for readers who do not
// read the programs' Japanese ("" for none). The same in every text build.
const char16_t* OpenFailureInEnglish(OpenFailure failure);

// Both programs' refusal of a name that is no regular file.
tstring NotRegularFileText(const tchar* path);

// Both programs' refusal of a file whose bytes could not be read (or that
// could not be opened at all, where a program says so), "%s" filled with
// `path`.
tstring ReadFailedText(const tchar* path);

struct ProbeResult {
  OpenFailure failure = OpenFailure::none;
  FileError errorCode = FileError::none;  // for cannotOpen / readFailed
  ContainerHeader header;
  FrameIndex index{};
  std::uint32_t length = 0;
};

// A refused probe.
ProbeResult ProbeFailure(OpenFailure failure, FileError errorCode = FileError::none);

// How reading a followed file again went (viewer/open.h, editor/open.h).
struct ReloadResult {
  enum Outcome {
    reloaded,
    held,     // another program holds the file (a writer not done): try again later
    refused,  // `failure` says why
  } outcome = refused;
  OpenFailure failure = OpenFailure::none;
};

// Whether a file could not be opened only because a writer is not done
// with it yet: it holds the file, or has just taken the name away to put
// another file there. A followed file is then simply tried again later.
bool HeldByWriter(FileError errorCode);

// A followed container's first steps of being read again: opened without
// waiting and checked on the probe buffer as the open checks it. `reloaded`
// means it passed: `file` is held and `r` describes the probe, ready for
// the caller's commit.
ReloadResult ProbeFollowedFile(const tchar* path, SpriteKind kind, int frameLimit, std::span<std::uint8_t> probe,
                               InputFile& file, ProbeResult& r);

// The Open dialog's filter for a kind ("SPRファイル(*.spr)", "*.spr").
FileFilter KindFilter(SpriteKind kind);

// The extension rule: the text from extensionPosition to the end, folded
// A-Z to a-z, must be exactly "spr", "gra" or "eft" for the kind.
bool ExtensionMatches(const tchar* path, int extensionPosition, SpriteKind kind);

// Checks of the header and frame table on bytes already read.
ProbeResult ProbeContainerBytes(SpriteKind kind, std::span<const std::uint8_t> bytes, int frameLimit);

// The same checks, with the same result, on the first bytes of a file of
// `length` bytes: `head` holds at least ContainerHeadBytes(kind, length,
// frameLimit) of them. For a reader that needs one frame, not the file.
ProbeResult ProbeContainerHead(SpriteKind kind, std::span<const std::uint8_t> head, std::uint64_t length,
                               int frameLimit);

// How many first bytes the checks look at: the header and the longest frame
// table the limit allows (all of an eft, whose layers are walked).
std::uint64_t ContainerHeadBytes(SpriteKind kind, std::uint64_t length, int frameLimit);

// Opens, sizes and reads `path` into `probe` (one read), then checks it.
ProbeResult ProbeContainerFile(const tchar* path, SpriteKind kind, int frameLimit, std::span<std::uint8_t> probe);

// The same into `probe`; an empty `probe` is first sized to the file.
ProbeResult ProbeContainerFileSized(const tchar* path, SpriteKind kind, int frameLimit,
                                    std::vector<std::uint8_t>& probe);

// Sizes and reads the open `file` into `probe` (one read), then checks it.
ProbeResult ProbeOpenFile(InputFile& file, SpriteKind kind, int frameLimit, std::span<std::uint8_t> probe);

// The same into `probe`; an empty `probe` is first sized to the file.
ProbeResult ProbeOpenFileSized(InputFile& file, SpriteKind kind, int frameLimit, std::vector<std::uint8_t>& probe);

// Puts a checked probe in place of the shown container: the probe buffer
// becomes the container buffer (and the old one the next probe's), so
// nothing is read twice and a refusal never leaves the container half
// overwritten. The path and its positions are the caller's.
void CommitProbe(SpriteFile& file, std::vector<std::uint8_t>& probe, const ProbeResult& r, SpriteKind kind);

// A path given without a dialog (the command line, a test) kept as the
// container's path, with the positions a dialog would report for it.
void SetPathFromArgument(SpriteFile& file, const tchar* path);

// The kind a path's extension names (".spr", ".gra", ".eft", letters folded);
// false when it names none.
bool KindFromExtension(const tchar* path, SpriteKind& kind);

}  // namespace vask
