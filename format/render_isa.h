#pragma once
// The renderer's loop sets by instruction set, for what holds them to each
// other or times them (the tests, the fuzz targets, the benchmarks). The
// programs draw with DefaultRenderOptions(), which takes the best.
#include "format/render.h"

namespace vask {

enum class RenderIsa { scalar, ssse3, avx2, avx512bw, avx512 };

// Whether the build has the loops of `isa` and the processor runs them.
bool RenderIsaAvailable(RenderIsa isa);
RenderIsa BestRenderIsa();

// The loops of `isa` for RenderOptions::loops: the portable ones where the
// processor (or the build) lacks them.
const RenderKernels* LoopsOf(RenderIsa isa);

}  // namespace vask
