#pragma once
// The chunks of a PNG file around pixel data compressed elsewhere: for the
// writers that compress the rows themselves (a sheet in bands on worker
// threads, the browser's own deflate), so the file's layout is written
// once. Nothing here compresses; the CRCs are computed here.
#include <cstdint>
#include <span>
#include <vector>

#include "pictures/png_layout.h"

namespace vask::pictures {

// The signature, IHDR, PLTE and tRNS when `layout` has a palette, the zlib
// stream in IDAT chunks of at most 1 MiB, and IEND.
std::vector<std::uint8_t> PngFileAround(const PngLayout& layout, int width, int height,
                                        std::span<const std::uint8_t> zlibStream);

}  // namespace vask::pictures
