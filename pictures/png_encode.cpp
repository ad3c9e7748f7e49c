// EncodePng on Linux: the layout png_layout.h chooses, rows filtered as
// png_filter.h chooses, compressed by png_deflate.h and put in a file by
// png_chunks.h. (libspng reads PNG here, png_spng.cpp; its writer has only
// zlib behind it.)
#include <new>

#include "pictures/png.h"
#include "pictures/png_chunks.h"
#include "pictures/png_deflate.h"
#include "pictures/png_filter.h"
#include "pictures/png_layout.h"

namespace vask::pictures {

PngReport EncodePng(std::span<const std::uint8_t> rows, int width, int height, bool alpha,
                    std::vector<std::uint8_t>& out) {
  if (!CheckPngRows(rows, width, height, alpha)) return PngFault::noPicture;
  try {
    const PngLayout layout = ChoosePngLayout(rows, width, height, alpha);
    const auto h = static_cast<std::size_t>(height);
    std::vector<std::uint8_t> lines;
    std::size_t rowBytes = layout.rowBytes;
    if (layout.Indexed()) {
      UnfilteredPngRows(layout.indices, rowBytes, h, lines);
    } else {
      const std::size_t channels = alpha ? 4 : 3;
      rowBytes = static_cast<std::size_t>(width) * channels;
      FilterPngRows(rows, rowBytes, channels, h, lines);
    }
    std::vector<std::uint8_t> stream;
    if (!DeflateScanlines(lines, rowBytes + 1, stream)) return PngFault::outOfMemory;
    out = PngFileAround(layout, width, height, stream);
  } catch (const std::bad_alloc&) {
    return PngFault::outOfMemory;
  }
  return {};
}

}  // namespace vask::pictures
