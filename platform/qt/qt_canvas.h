#pragma once
// Painting a canvas block: the block is a whole 24-bit BMP file in memory,
// read through its headers by ViewCanvasBlock (platform/canvas_block.h).
#include <cstdint>
#include <span>

#include <QImage>

namespace vask {

// The picture of a 24-bit BMP block, top row first, as a 32-bit image
// (QImage::Format_RGB32): what the window's backing store holds, so
// painting it copies pixels without converting them. `image` is reused
// when its size is the block's. False, with `image` null, when the headers
// do not describe a 24-bit picture that lies inside the block.
bool CanvasToImage(std::span<const std::uint8_t> block, QImage& image);
QImage CanvasToImage(std::span<const std::uint8_t> block);

}  // namespace vask
