#pragma once
// The renderer's inner loops exist once per instruction set: a portable one
// and vector ones for x86 processors that have them. The best the processor
// offers is picked on first use. Every variant must write the same bytes;
// tests and the fuzzer force each one in turn to prove it.
#include <cstddef>
#include <cstdint>
#include <span>

namespace vask {

enum class RenderIsa { scalar, ssse3, avx2, avx512 };

bool RenderIsaAvailable(RenderIsa isa);
RenderIsa BestRenderIsa();

// Which variant DrawFrame uses from now on; returns the one it used before.
// An unavailable variant is not taken (the previous one stays). For tests
// and fuzzing only: not safe while another thread renders.
RenderIsa UseRenderIsa(RenderIsa isa);
RenderIsa CurrentRenderIsa();

// A translucent .eft frame of at least `minFrameBytes` bytes is drawn by up
// to `threads` threads, each over its own rows; the bytes are the same for
// any count. The default takes the processor's cores, at most four, for
// frames of 512 KiB and more (below that, waking a helper thread costs
// about what it saves), and only while spreading is measured to pay
// (`measured`): on a busy machine one thread alone is faster.
struct EftSpread {
  int threads = 1;
  std::size_t minFrameBytes = 0;
  bool measured = false;
};
EftSpread DefaultEftSpread();

// The spread DrawFrame uses from now on; returns the one before. For tests,
// benchmarks and fuzzing only: not safe while another thread renders.
EftSpread UseEftSpread(EftSpread spread);

// The blend's division by 255 exactly as `isa`'s lanes compute it, over
// `in` (values 0 … 65025); out[i] receives in[i] / 255.
void DivideBy255ForTesting(RenderIsa isa, std::span<const std::uint16_t> in, std::span<std::uint16_t> out);

// One translucent .eft run as `isa` draws it: `src` holds pixels.size() / 3
// little-endian RGB565 words, blended over the bytes of `pixels` with
// layer `layer`'s weights.
void BlendRunForTesting(RenderIsa isa, std::span<std::uint8_t> pixels, std::span<const std::uint8_t> src, int layer);

}  // namespace vask
