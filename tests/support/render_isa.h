#pragma once
// Every renderer loop variant, for tests that draw with each in turn, and
// the number of threads a large .eft frame is spread over.
#include "core/render_kernels.h"

namespace vask::testing {

constexpr RenderIsa kAllRenderIsas[] = {RenderIsa::scalar, RenderIsa::ssse3, RenderIsa::avx2, RenderIsa::avx512};

inline const char* RenderIsaName(RenderIsa isa) {
  switch (isa) {
    case RenderIsa::scalar:
      return "scalar";
    case RenderIsa::ssse3:
      return "ssse3";
    case RenderIsa::avx2:
      return "avx2";
    case RenderIsa::avx512:
      return "avx512";
  }
  return "?";
}

// Sets a renderer switch while it lives (Use returns the setting it
// replaces), then puts the one before back.
template <typename Setting, Setting (*Use)(Setting)>
struct UseScope {
  Setting before;
  explicit UseScope(Setting s) : before(Use(s)) {}
  ~UseScope() { Use(before); }
  UseScope(const UseScope&) = delete;
  UseScope& operator=(const UseScope&) = delete;
};

// Draws with one loop variant; spreads translucent .eft frames as told.
using RenderIsaScope = UseScope<RenderIsa, UseRenderIsa>;
using EftSpreadScope = UseScope<EftSpread, UseEftSpread>;

}  // namespace vask::testing
