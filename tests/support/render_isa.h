#pragma once
// Every renderer loop variant, for tests that draw with each in turn, and
// the options that draw with one of them on a number of threads.
#include "format/render.h"

namespace vask::testing {

constexpr RenderIsa kAllRenderIsas[] = {RenderIsa::scalar, RenderIsa::ssse3, RenderIsa::avx2, RenderIsa::avx512};

inline const char* RenderIsaName(RenderIsa isa) {
  switch (isa) {
    case RenderIsa::scalar: return "scalar";
    case RenderIsa::ssse3: return "ssse3";
    case RenderIsa::avx2: return "avx2";
    case RenderIsa::avx512: return "avx512";
  }
  return "?";
}

// Options that draw with one loop variant and spread a translucent .eft
// frame of any size over `threads` threads (unmeasured), on helper threads
// the test program keeps for the purpose.
inline RenderOptions OptionsFor(RenderIsa isa, int threads = 1) {
  static RenderThreads helpers;
  return {isa, {threads, 0, false}, &helpers};
}

}  // namespace vask::testing
