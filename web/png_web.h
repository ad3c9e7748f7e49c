#pragma once
// The browser build's PNG writer: the picture library decides what the file
// holds (pictures/png_layout.h); the browser's own deflate (the page's
// CompressionStream) compresses the rows, and pictures/png_chunks.h puts the
// chunks around them. So the page needs no zlib of its own.
#include <cstdint>
#include <span>
#include <vector>

#include "pictures/png_layout.h"

namespace vask {

struct PngDraft {
  int width = 0;
  int height = 0;
  pictures::PngLayout layout;
  // The rows as the IDAT chunk holds them before compression: a filter
  // byte, then the row.
  std::vector<std::uint8_t> scanlines;
};

// `rows`: top-down RGB (or RGBA with `alpha`) of width × height pixels.
// False when they do not hold such a picture.
bool DraftPng(std::span<const std::uint8_t> rows, int width, int height, bool alpha, PngDraft& draft);

// The whole file from a draft and its scanlines compressed as a zlib stream.
std::vector<std::uint8_t> FinishPng(const PngDraft& draft, std::span<const std::uint8_t> zlibData);

}  // namespace vask
