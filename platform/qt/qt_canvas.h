#pragma once
// Painting a canvas block: the block is a whole 24-bit BMP file in memory,
// read through its headers by ViewCanvasBlock (platform/canvas_block.h).
#include <cstdint>
#include <span>

#include <QImage>

namespace vask {

// The picture of a 24-bit BMP block, top row first; a null image when the
// headers do not describe a 24-bit picture that lies inside the block.
QImage CanvasToImage(std::span<const std::uint8_t> block);

}  // namespace vask
