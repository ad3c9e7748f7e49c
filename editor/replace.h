#pragma once
// Putting the encoded frame in place of the current frame (in memory only),
// and saving the whole container under a name the user gives.
#include <cstdint>
#include <span>

#include "core/container.h"
#include "core/program.h"
#include "platform/ui.h"

namespace vask {

enum class SpliceResult {
  done,
  tooLong,   // the container would grow past its 2 MiB buffer; nothing changed
  badFrame,  // no such frame, or a table that does not fit the bytes; nothing changed
};

// Replaces frame `frame` of `file` by `newFrame` (whole words; an odd last
// byte is ignored), in place: the bytes behind it, including any that lie
// behind the last frame, move by the difference, and frameEnds and the
// FrameRecord table are brought up to date so that every invariant holds.
SpliceResult SpliceFrame(SpriteFile& file, int frame, std::span<const std::uint8_t> newFrame);

// The refusal of a replacement that would make the container too long.
inline constexpr const tchar* kSpliceTooLongText =
    TX("置き換えるとファイルサイズが2MB(2097152バイト)を超えるので置換できません。\n"
       "the container would exceed 2097152 bytes");

// Command 40013: asks, then splices s.encoded into the current frame and
// enables "save as gra". Cancel changes nothing.
void ReplaceFrame(EditorState& s, Ui& ui);

// Command 40015: the container as it stands in memory, written in one go
// through the atomic writer. Only a successful save changes containerPath,
// its positions, dialogPath and the title. Saving onto the file the
// container came from asks first when another program has changed that file
// since. True when the container was written.
bool SaveContainer(EditorState& s, Ui& ui);

// Before the container on screen goes (closing, opening another): with
// unsaved replacements, asks whether to save them. Yes runs the save and
// goes on only if it wrote the file; No goes on and drops them; Cancel
// stays. True when the caller may go on.
bool SaveOrDropReplacements(EditorState& s, Ui& ui);

}  // namespace vask
