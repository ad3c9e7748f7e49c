#pragma once
// The bytes of an animated GIF (GIF89a) for the plan of gif_plan.h, in
// every build: the blocks as the format lays them out and an LZW coder of
// our own, so every system writes the same file of the same frames, and
// the plan measures its choices with the coder that writes them.
#include <cstdint>
#include <span>
#include <vector>

#include "pictures/gif_plan.h"

namespace vask::pictures {

class GifStreamWriter : public GifFrameSink {
 public:
  explicit GifStreamWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  bool Begin(int width, int height, const GifPalette* global) override;
  bool Frame(const GifFrame& frame) override;
  // The trailer; the file is complete after it.
  void End();

 private:
  std::vector<std::uint8_t>& out_;
};

// `indices` (each below 2^minCodeSize) as LZW codes packed into bytes, the
// first code a clear code and the last the end code, without the sub-block
// lengths; `filled` (when given) says whether the string table filled.
std::vector<std::uint8_t> GifLzw(std::span<const std::uint8_t> indices, int minCodeSize,
                                 GifLzwFull whenFull = GifLzwFull::clear, bool* filled = nullptr);

}  // namespace vask::pictures
