#pragma once
// The editor's refusal texts for a BMP that failed its checks (format/bmp.h
// holds the checks). No desktop calls here.
#include "format/bmp.h"
#include "text/text.h"

namespace vask {

// The refusal message for a failed check, "%s" filled with `path`. Empty for none.
tstring BitmapRefusalText(const BitmapCheck& check, const tchar* path, int leftWidth, int leftHeight);

}  // namespace vask
