#pragma once
// Every renderer loop variant, for tests that draw with each in turn, and
// the options that draw with one of them on a number of threads.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "format/render_isa.h"

namespace vask::testing {

constexpr RenderIsa kAllRenderIsas[] = {RenderIsa::scalar, RenderIsa::ssse3, RenderIsa::avx2, RenderIsa::avx512bw,
                                        RenderIsa::avx512};

inline const char* RenderIsaName(RenderIsa isa) {
  switch (isa) {
    case RenderIsa::scalar: return "portable";
    case RenderIsa::ssse3: return "ssse3";
    case RenderIsa::avx2: return "avx2";
    case RenderIsa::avx512bw: return "avx512bw";
    case RenderIsa::avx512: return "avx512";
  }
  return "?";
}

// Options that draw with one loop variant and spread a translucent .eft
// frame of any size over `threads` threads (unmeasured), on helper threads
// the test program keeps for the purpose.
inline RenderOptions OptionsFor(RenderIsa isa, int threads = 1) {
  static RenderThreads helpers;
  return {LoopsOf(isa), {threads, 0, false}, &helpers};
}

// A test that runs once for each variant (TEST_P with GetParam() the
// variant), instantiated by VASK_FOR_EVERY_RENDER_ISA. On a processor that
// lacks a variant its run is skipped and says which, so a machine that
// cannot check some loops is seen not to.
class RenderIsaTest : public ::testing::TestWithParam<RenderIsa> {
 protected:
  void SetUp() override {
    if (!RenderIsaAvailable(GetParam()))
      GTEST_SKIP() << "this processor lacks what the " << RenderIsaName(GetParam()) << " loops need";
  }
  RenderIsa Isa() const { return GetParam(); }
};

inline std::string RenderIsaTestName(const ::testing::TestParamInfo<RenderIsa>& info) {
  return RenderIsaName(info.param);
}

}  // namespace vask::testing

namespace vask {
// How a failed test names the variant it ran.
inline void PrintTo(RenderIsa isa, std::ostream* os) { *os << testing::RenderIsaName(isa); }
}  // namespace vask

#define VASK_FOR_EVERY_RENDER_ISA(suite)                                                       \
  INSTANTIATE_TEST_SUITE_P(Loops, suite, ::testing::ValuesIn(::vask::testing::kAllRenderIsas), \
                           ::vask::testing::RenderIsaTestName)
