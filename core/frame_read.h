#pragma once
// One frame of a container for a caller that draws it and nothing else (the
// command line's render): the open's checks on the header and frame table,
// then the bytes of that frame alone, each read into memory nobody clears
// first. A file is refused exactly as an open of the whole file refuses it.
#include <cstdint>
#include <span>

#include "core/open.h"
#include "format/canvas_geometry.h"
#include "platform/files.h"
#include "platform/page_block.h"

namespace vask {

struct ContainerFrameReader {
  InputFile file;  // held until the reader goes
  SpriteKind kind = SpriteKind::spr;
  ProbeResult probe;
  PageBlock head;  // the first bytes of the file (an eft's all of them)
};

// Opens `path` and reads and checks its head: the failure (and code) that
// ProbeContainerFile gives for the same file and limit.
ProbeResult OpenFrameReader(const tchar* path, SpriteKind kind, int frameLimit, ContainerFrameReader& reader);

// The bytes of frame `frame` (0-based, below the frame count): inside the
// head when it holds them, otherwise read into `buffer`. False (with *error)
// when the read fails.
bool ReadFrameBytes(ContainerFrameReader& reader, int frame, PageBlock& buffer, std::span<const std::uint8_t>& bytes,
                    FileError* error);

// A canvas of its own for a caller without a pane: the two BMP headers
// filled and g.imageBytes of pixels to be drawn (not cleared). Empty when
// there is no memory for it.
PageBlock MakeBmpBlock(const CanvasGeometry& g);

}  // namespace vask
