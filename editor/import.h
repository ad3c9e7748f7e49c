#pragma once
// "open bmp": a BMP of the left canvas's size becomes the right pane's frame.
#include "core/open.h"
#include "core/program.h"
#include "platform/ui.h"

namespace vask {

// The refusal of a BMP larger than its buffer, "%s" filled with `path`. A
// BMP that cannot be read gets the openings' ReadFailedText (core/open.h).
tstring ImportTooLargeText(const tchar* path);

// The extension test of the import: the text behind the last dot (at most
// 259 units), folded A-Z to a-z, must be exactly "bmp".
bool IsBmpExtension(const tchar* path, int extensionPosition);

// The whole command. Blinking is off while it runs and comes back only when
// the import succeeds. Until every check has passed, nothing but bmpPath and
// bmpBuffer changes. With `givenPath` (a dropped file) the Open dialog is
// skipped and that path is taken as if it had been chosen there.
void ImportBitmap(EditorState& s, Ui& ui, const tchar* givenPath = nullptr);

// The picture the right pane shows (shownBmpPath), read again because it
// changed on disk: the import's checks against the left canvas and the
// transparent colour chosen last, with no dialog and no box; `words` gets
// the encoder's outcome or the refusal as its box would say it, the file
// named by its name alone. A refusal
// leaves the right pane and the encoded frame as they were.
ReloadResult ReloadBitmap(EditorState& s, Ui& ui, tstring& words);

}  // namespace vask
