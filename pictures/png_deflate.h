#pragma once
// The zlib stream of a PNG's scanlines (png_filter.h), packed harder than
// zlib's own levels manage in the same time: libdeflate's near-optimal
// parser where the rows hold something, and its quick levels over stretches
// of rows that hold nothing new (all zero after their filter byte: the
// empty canvas around a sprite). Those would otherwise take most of the
// slow parser's time, for bytes it cannot pack any better. Each stretch is
// compressed on its own and the pieces are spliced, bit for bit, into one
// deflate stream.
//
// libdeflate does the compressing (zlib finds where its pieces' last blocks
// start), so this is built where both are (Linux).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vask::pictures {

// Scanlines of `lineBytes` bytes each (the filter byte and the row) as one
// zlib stream (RFC 1950) in `out`. False when memory runs out.
bool DeflateScanlines(std::span<const std::uint8_t> scanlines, std::size_t lineBytes, std::vector<std::uint8_t>& out);

}  // namespace vask::pictures
