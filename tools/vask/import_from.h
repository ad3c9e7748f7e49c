#pragma once
// `vask import CONTAINER --from DIR`: the pictures in a folder that export's
// names give for the container's frames, the exact inverse of `vask export`
// with the same --name.
#include <string>
#include <vector>

#include "tools/vask/import_picture.h"
#include "tools/vask/naming.h"

namespace vask::cli {

// The pictures in `dir` whose names `pattern` gives (for the stem `stem`,
// .bmp or .png) to frames 1..`frames`, in frame order; the other frames are
// left as they are. A picture whose name has the pattern's form but for no
// frame of the container, two pictures for one frame, a folder that cannot
// be read or one that holds no picture for any frame are refused (printed)
// and give false.
bool PicturesFrom(const std::string& dir, const NamePattern& pattern, const std::string& stem, int frames,
                  std::vector<Pair>& pairs);

}  // namespace vask::cli
