#pragma once
// The browser build's GIF writer: the picture library plans the file
// (pictures/gif_plan.h: tables, indices, delays) and this writes it as
// GIF89a lays it out, with its own LZW coder, since the page has no giflib.
#include <cstdint>
#include <span>
#include <vector>

#include "pictures/gif_plan.h"

namespace vask {

class GifStreamWriter : public pictures::GifFrameSink {
 public:
  explicit GifStreamWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  bool Begin(int width, int height, const pictures::GifPalette* global) override;
  bool Frame(const pictures::GifPalette& palette, bool local, int delay,
             std::span<const std::uint8_t> indices) override;
  // The trailer; the file is complete after it.
  void End();

 private:
  std::vector<std::uint8_t>& out_;
  int width_ = 0;
  int height_ = 0;
};

// `indices` (each below 2^minCodeSize) as LZW codes packed into bytes, the
// first code a clear code and the last the end code, without the sub-block
// lengths.
std::vector<std::uint8_t> GifLzw(std::span<const std::uint8_t> indices, int minCodeSize);

}  // namespace vask
