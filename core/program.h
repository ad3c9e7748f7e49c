#pragma once
// What each program keeps for its whole run, as plain structs. The program
// entry owns the one real instance; tests build as many as they like.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/canvas.h"
#include "core/container.h"
#include "format/bmp.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "text/text.h"

namespace vask {

inline constexpr std::size_t kDialogPathCapacity = 1024;
inline constexpr std::size_t kVersionCapacity = 128;
inline constexpr std::size_t kBmpBufferSize = 2097152;
inline constexpr std::size_t kRunsBufferSize = 2097152;

struct ViewState {
  int currentFrame = 0;
  int colouringIndex = 0;
  int blinkOn = 0;
  int blinkPhase = 0;
  std::uint8_t maskOn = 0;         // viewer only
  std::uint8_t translucentOn = 1;  // viewer only
};

struct ViewerState {
  SpriteFile file;
  std::vector<std::uint8_t> probeBytes;
  CanvasGeometry geometry;
  ViewState view;
  ImagePane pane;
  // One Open-dialog buffer per kind (spr, gra, eft).
  std::array<std::array<tchar, kPathCapacity>, 3> dialogPath{};
  tchar defaultBmpName[kDialogPathCapacity]{};
  tchar versionText[kVersionCapacity]{};
  WindowId mainWindow = kMainWindow;
  // The file at containerPath as it was read, so that a change of it on
  // disk can be told from an event that changed nothing.
  FileInfo diskIdentity;
  bool diskIdentityKnown = false;

  // The two 2 MiB blocks and the pane record, as the main window's creation makes them.
  void Create(WindowId main = kMainWindow);
};

// The frame encoded from the imported BMP.
struct EncodedFrame {
  std::vector<std::uint8_t> runs;  // 2 MiB, allocated once
  std::int32_t wordCount = 0;
  std::size_t end = 0;  // bytes used in runs
};

// The transparent-colour choice, kept for the whole run.
struct TransparentChoice {
  bool enabled = true;
  int red = 0;
  int green = 0;
  int blue = 0;
};

struct EditorState {
  SpriteFile file;
  std::vector<std::uint8_t> probeBytes;
  CanvasGeometry left;   // geometry of the loaded container's canvas
  CanvasGeometry right;  // geometry of the imported BMP's canvas
  ViewState view;
  std::array<ImagePane, 2> panes;           // 0 left, 1 right
  tchar dialogPath[kDialogPathCapacity]{};  // shared by spr and gra
  EncodedFrame encoded;
  BmpPalette palette{};
  tchar bmpPath[kDialogPathCapacity]{};
  std::vector<std::uint8_t> bmpBuffer;
  TransparentChoice transparent;
  tchar versionText[kVersionCapacity]{};
  WindowId mainWindow = kMainWindow;
  // A replacement made since the container was opened or last saved.
  bool unsavedReplacements = false;
  // A replacement made since the container was opened (a save keeps it).
  bool replacedSinceOpen = false;
  // The file at containerPath as it was read or last written, so that a
  // save onto it can tell whether another program changed it meanwhile.
  FileInfo diskIdentity;
  bool diskIdentityKnown = false;
  // The BMP the right pane shows, as it was read: its path (bmpPath is the
  // dialog's, which keeps a refused choice too) and its state on disk.
  tstring shownBmpPath;
  FileInfo bmpIdentity;
  bool bmpIdentityKnown = false;

  // The four 2 MiB blocks and both pane records.
  void Create(WindowId main = kMainWindow);
};

}  // namespace vask
