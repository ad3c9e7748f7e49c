/*
 * Sizes each program's big buffers, zero-filled, and gives its panes fresh records owned by the
 * main window; the view, paths and frame table keep whatever they held.
 */
#include "core/program.h"

namespace vask {

void ViewerState::Create(WindowId main) {
  mainWindow = main;
  file.bytes.assign(kContainerBufferSize, 0);
  probeBytes.assign(kContainerBufferSize, 0);
  pane = ImagePane{};
  pane.ownerWindow = main;
}

void EditorState::Create(WindowId main) {
  mainWindow = main;
  file.bytes.assign(kContainerBufferSize, 0);
  probeBytes.assign(kContainerBufferSize, 0);
  encoded.runs.assign(kRunsBufferSize, 0);
  bmpBuffer.assign(kBmpBufferSize, 0);
  for (ImagePane& p : panes) {
    p = ImagePane{};
    p.ownerWindow = main;
  }
}

}  // namespace vask
