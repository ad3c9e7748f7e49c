#pragma once
// A slow renderer written pixel by pixel from the rules, with none of the
// renderer's tables or vector loops: what the fuzzers hold DrawFrame to.
// Runs are clipped to the canvas; a record (or layer) that would run past
// its frame ends the frame (or layer) there. Compiled without coverage
// feedback: its loops say nothing about the code under test.
#include <cstdint>
#include <span>
#include <vector>

#include "core/render.h"

namespace vask::fuzzing {

// Draws into `img`, which it sizes to the pixel area.
void ReferenceRender(std::span<const std::uint8_t> frame, int w, int h, const DrawMode& m,
                     std::vector<std::uint8_t>& img);

}  // namespace vask::fuzzing
