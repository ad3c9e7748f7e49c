#pragma once
// Opening a container: Open dialog by kind, every check on a probe copy,
// then an all-or-nothing commit. A refusal shows one box and changes nothing.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/container.h"
#include "core/program.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace vask {

// Menu command ids shared by both programs.
inline constexpr int kCmdHelp = 40001;
inline constexpr int kCmdOpenSpr = 40011;
inline constexpr int kCmdOpenGra = 40012;
inline constexpr int kCmdOpenEft = 40013;    // viewer
inline constexpr int kCmdReplace = 40013;    // editor
inline constexpr int kCmdOpenBmp = 40014;    // editor
inline constexpr int kCmdSaveAsGra = 40015;  // editor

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

// Both programs' refusal of a name that is no regular file.
tstring NotRegularFileText(const tchar* path);

struct ProbeResult {
  OpenFailure failure = OpenFailure::none;
  FileError errorCode = FileError::none;  // for cannotOpen / readFailed
  ContainerHeader header;
  FrameIndex index{};
  std::uint32_t length = 0;
};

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

// Probe and commit without any window: what the command-line tool and
// tests use to load a container the way the programs do. On success the
// state holds the container, frame 0 is current and the canvas is drawn.
// A state whose Create() was not called gets buffers of the file's size.
ProbeResult LoadViewerContainer(ViewerState& s, Ui& ui, const tchar* path, SpriteKind kind);
ProbeResult LoadEditorContainer(EditorState& s, Ui& ui, const tchar* path, SpriteKind kind);
// The same from `file`, already open (and held) under `path`: for a caller
// that keeps the file held until it has replaced it.
// A frame limit above Vaskmend's (up to the viewer's) is for a caller that
// edits frames the program itself never opens.
ProbeResult LoadEditorContainer(EditorState& s, Ui& ui, const tchar* path, SpriteKind kind, InputFile& file,
                                int frameLimit = kEditorFrameLimit);

// The refusal text of each program for a failure, "%s" filled with `path`.
tstring ViewerRefusalText(OpenFailure failure, const tchar* path);
tstring EditorRefusalText(OpenFailure failure, const tchar* path);

// The kind a path's extension names (".spr", ".gra", ".eft", letters folded);
// false when it names none.
bool KindFromExtension(const tchar* path, SpriteKind& kind);

// Vaskview: the whole open for one kind. `createImageWindow` is the shell's
// operation that makes the pane's image window for the new canvas. With
// `givenPath` the Open dialog is skipped and that path is taken as if it had
// been chosen there (same buffer, same checks, same boxes).
void OpenContainer(ViewerState& s, Ui& ui, SpriteKind kind, const std::function<void()>& createImageWindow,
                   const tchar* givenPath = nullptr);

// Vaskmend: the whole open, with its blink handling, canvas-size comparison
// against the right pane and menu states. `mayReplace` is asked once the
// chosen file has passed every check, just before it replaces the container
// on screen; false ends the open there with nothing changed.
// Vaskview: a path from outside the dialogs (the command line, a drop) opened
// as the Open command of the kind its extension names; a path that names no
// kind gets the wrong-extension box, a null one the box for a name the
// build's text cannot carry.
void OpenContainerAt(ViewerState& s, Ui& ui, const tchar* path, const std::function<void()>& createImageWindow);

// `givenPath` as for the viewer.
void OpenContainer(EditorState& s, Ui& ui, SpriteKind kind, const std::function<bool()>& mayReplace = {},
                   const tchar* givenPath = nullptr);

// Vaskmend's pane windows.
void CreateLeftPaneWindow(EditorState& s, Ui& ui);
void CreateRightPaneWindow(EditorState& s, Ui& ui);

// Vaskmend's menu: every item's state follows from the state, here and
// nowhere else. The openings and Help can always be chosen; open bmp once a
// container is drawn in the left pane; replace while the right pane shows a
// picture of the left canvas's size; save once a frame of the container
// opened last has been replaced. An item the state cannot judge yet (open
// bmp before a canvas, replace before a picture) keeps what it shows, which
// the menu's layout starts grayed. Called wherever one of those changes.
void UpdateEditorMenus(const EditorState& s, Ui& ui);

// "path - Vaskview version 0.14" / "path - Vaskmend version 0.04[俺専ver]".
void SetViewerTitle(const ViewerState& s, Ui& ui);
void SetEditorTitle(const EditorState& s, Ui& ui);

}  // namespace vask
