// The editor's two heavy steps against the memory work they cannot avoid:
// encoding an 800 × 600 BMP (against memcpy of its pixel rows) and putting
// a frame into a 2 MiB container (against memmove of the bytes it moves).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_util.h"
#include "core/container.h"
#include "format/encode.h"
#include "editor/replace.h"

namespace vask::bench {
namespace {

constexpr int kW = 800, kH = 600;
constexpr int kStride = kW * 3;  // 800 × 3 is already a multiple of 4
constexpr std::uint32_t kKey = 0xFF00FF;

// Rows of a 24-bit BMP in which every other pixel is the transparent key,
// so every opaque pixel is a run of its own: the encoder's worst case.
std::vector<std::uint8_t> CheckeredPixels() {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kStride) * kH);
  for (int row = 0; row < kH; ++row)
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t c =
          (x + row) % 2 == 0 ? kKey : static_cast<std::uint32_t>(x * 2654435761u + row * 40503u) & 0xFFFFFF;
      std::uint8_t* p = &px[static_cast<std::size_t>(row) * kStride + 3 * static_cast<std::size_t>(x)];
      p[0] = static_cast<std::uint8_t>(c);
      p[1] = static_cast<std::uint8_t>(c >> 8);
      p[2] = static_cast<std::uint8_t>(c >> 16);
    }
  return px;
}

void BM_MemcpyBmpRows(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(kStride) * kH;
  TimeAgainst(state, MemcpyOf(bytes), MemcpyOf(bytes));
}

void EncodeCheckered(benchmark::State& state, EncodeIsa isa) {
  const auto pixels = CheckeredPixels();
  const BmpPalette palette{};
  std::vector<std::uint8_t> runs(kRunsBufferSize);
  EncodeResult r;
  const EncodeOptions options{isa};
  TimeAgainst(state, MemcpyOf(pixels.size()), [&] {
    r = EncodeRuns(pixels, kW, kH, 24, palette, static_cast<std::int32_t>(kKey), runs, options);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  });
  if (!r.complete || r.transparentPixels != kW * kH / 2) state.SkipWithError("unexpected encoding");
}

// With the best loops this processor has, and with the portable ones.
void BM_EncodeBitmapCheckered(benchmark::State& state) { EncodeCheckered(state, BestEncodeIsa()); }
void BM_EncodeBitmapCheckeredPortable(benchmark::State& state) { EncodeCheckered(state, EncodeIsa::scalar); }
// The AVX2 loops, which processors without AVX-512 take.
void BM_EncodeBitmapCheckeredAvx2(benchmark::State& state) {
  if (!EncodeIsaAvailable(EncodeIsa::avx2)) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  EncodeCheckered(state, EncodeIsa::avx2);
}

// A gra container of 49 frames (the editor's limit) just under 2 MiB: the
// header, then frames of one long run each.
constexpr std::size_t kFrames = kEditorFrameLimit;
constexpr std::size_t kShift = 4000;  // bytes by which frame 0 grows and shrinks

SpriteFile MakeBigContainer() {
  SpriteFile f;
  f.bytes.assign(kContainerBufferSize, 0);
  const std::size_t header = kSprHeaderFixed + 4 * kFrames;
  const std::size_t frameWords = (kContainerBufferSize - header - kShift) / 2 / kFrames;
  std::uint8_t* b = f.bytes.data();
  b[2] = 1, b[3] = 1, b[5] = static_cast<std::uint8_t>(kFrames);
  b[11] = kW & 255, b[12] = kW >> 8, b[13] = kH & 255, b[14] = kH >> 8;
  std::size_t at = header;
  for (std::size_t i = 0; i < kFrames; ++i) {
    const std::uint32_t end = static_cast<std::uint32_t>((i + 1) * frameWords);
    for (int k = 0; k < 4; ++k) b[kSprHeaderFixed + 4 * i + k] = static_cast<std::uint8_t>(end >> (8 * k));
    // x 0, y i, count = the rest of the frame's words
    const std::uint16_t count = static_cast<std::uint16_t>(frameWords - 3);
    b[at + 2] = static_cast<std::uint8_t>(i), b[at + 4] = static_cast<std::uint8_t>(count),
           b[at + 5] = static_cast<std::uint8_t>(count >> 8);
    for (std::size_t k = 6; k < 2 * frameWords; ++k) b[at + k] = static_cast<std::uint8_t>(k * 7 + i);
    at += 2 * frameWords;
  }
  f.length = static_cast<std::uint32_t>(at);
  f.kind = SpriteKind::gra;
  f.frameCount = static_cast<std::uint8_t>(kFrames);
  f.width = kW;
  f.height = kH;
  BuildFrameIndex(f.kind, std::span<const std::uint8_t>(b, f.length), static_cast<int>(kFrames), f.frameIndex);
  BuildFrameRecords(b, f.frameIndex, static_cast<int>(kFrames), f.frameRecords);
  return f;
}

// Frame 0 alternates between its own length and kShift bytes more, so each
// call moves the other 48 frames (almost all of the 2 MiB) one way or back.
void BM_SpliceFrameIn2MiB(benchmark::State& state) {
  SpriteFile f = MakeBigContainer();
  const std::size_t words0 = f.frameRecords[0].wordCount;
  std::vector<std::uint8_t> small(2 * words0, 0x11), large(2 * words0 + kShift, 0x22);
  const std::size_t moved = f.length - f.frameRecords[1].offset;
  bool grow = true;
  TimeAgainst(state, MemmoveOf(moved, kShift), [&] {
    const SpliceResult r = SpliceFrame(f, 0, grow ? large : small);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
    grow = !grow;
  });
  state.counters["moved_bytes"] = static_cast<double>(moved);
  if (!CheckFrameRecords(f.bytes.data(), f.frameRecords, f.frameCount)) state.SkipWithError("table broken");
}

void BM_MemmoveContainerTail(benchmark::State& state) {
  SpriteFile f = MakeBigContainer();
  const std::size_t moved = f.length - f.frameRecords[1].offset;
  TimeAgainst(state, MemmoveOf(moved, kShift), MemmoveOf(moved, kShift));
}

BENCHMARK(BM_MemcpyBmpRows)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeBitmapCheckered)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeBitmapCheckeredPortable)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeBitmapCheckeredAvx2)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemmoveContainerTail)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpliceFrameIn2MiB)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vask::bench

BENCHMARK_MAIN();
