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

// Draws with `isa` while it lives, then restores the variant used before.
struct RenderIsaScope {
  RenderIsa before;
  explicit RenderIsaScope(RenderIsa isa) : before(UseRenderIsa(isa)) {}
  ~RenderIsaScope() { UseRenderIsa(before); }
  RenderIsaScope(const RenderIsaScope&) = delete;
  RenderIsaScope& operator=(const RenderIsaScope&) = delete;
};

// Spreads translucent .eft frames as `spread` says while it lives.
struct EftSpreadScope {
  EftSpread before;
  explicit EftSpreadScope(EftSpread spread) : before(UseEftSpread(spread)) {}
  ~EftSpreadScope() { UseEftSpread(before); }
  EftSpreadScope(const EftSpreadScope&) = delete;
  EftSpreadScope& operator=(const EftSpreadScope&) = delete;
};

}  // namespace vask::testing
