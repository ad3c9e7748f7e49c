// Opening a 2 MiB container of 124 frames the way the viewer does it (one
// locked read into the probe buffer, the header and frame-table checks,
// the commit), against memcpy of 2 MiB and against reading the file alone.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "core/open.h"
#include "viewer/open.h"
#include "platform/textconv.h"

namespace vask::bench {
namespace {

constexpr int kFrames = kViewerFrameLimit;

// A gra container of 124 frames filling 2 MiB but for its odd last byte
// (the header is odd, frames are whole words). A small canvas keeps the
// first render, which the open ends with, out of the figure.
std::vector<std::uint8_t> BigContainer() {
  const std::size_t header = kSprHeaderFixed + 4 * kFrames;
  const std::size_t frameWords = (kContainerBufferSize - header) / 2 / kFrames;
  std::vector<std::uint8_t> b(header + 2 * frameWords * kFrames, 0);
  b[2] = 1, b[3] = 1, b[5] = kFrames;
  b[11] = 16, b[13] = 16;
  for (std::size_t i = 0; i < kFrames; ++i) {
    const std::uint32_t end = static_cast<std::uint32_t>((i + 1) * frameWords);
    for (int k = 0; k < 4; ++k) b[kSprHeaderFixed + 4 * i + k] = static_cast<std::uint8_t>(end >> (8 * k));
    std::uint8_t* f = &b[header + 2 * frameWords * i];
    const std::uint16_t count = static_cast<std::uint16_t>(frameWords - 3);
    f[4] = static_cast<std::uint8_t>(count), f[5] = static_cast<std::uint8_t>(count >> 8);
    for (std::size_t k = 6; k < 2 * frameWords; ++k) f[k] = static_cast<std::uint8_t>(k + i);
  }
  return b;
}

// The file sits in the temporary folder, written once and then read from
// the page cache on every run (no disk is involved): what the viewer meets
// when it opens a file again or one just saved. (A tmpfs such as /dev/shm
// hands reads out in 4 KiB pages, and its page lookups would outweigh
// everything the program does.) BM_ReadFile2MiB is the floor: the same
// file opened, read whole and closed, nothing else.
struct ContainerFile {
  std::string path;
  explicit ContainerFile(const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    path = (ec ? std::filesystem::path("/tmp") : dir) / ("vask_open_bench_" + std::to_string(getpid()) + ".gra");
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  ~ContainerFile() { std::remove(path.c_str()); }
};

void BM_Memcpy2MiB(benchmark::State& state) {
  TimeAgainst(state, MemcpyOf(kContainerBufferSize), MemcpyOf(kContainerBufferSize));
}

void BM_ReadFile2MiB(benchmark::State& state) {
  const ContainerFile file(BigContainer());
  std::vector<std::uint8_t> buf(kContainerBufferSize);
  ssize_t got = 0;
  TimeAgainst(state, MemcpyOf(kContainerBufferSize), [&] {
    const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    got = fd < 0 ? -1 : read(fd, buf.data(), buf.size());
    if (fd >= 0) close(fd);
    benchmark::ClobberMemory();
  });
  if (got <= 0) state.SkipWithError("read failed");
}

void BM_OpenContainerFile(benchmark::State& state) {
  const ContainerFile file(BigContainer());
  const tstring path = FromUtf8Lossy(file.path);
  ViewerState s;
  s.Create();
  NullUi ui;
  ProbeResult r;
  TimeAgainst(state, MemcpyOf(kContainerBufferSize), [&] {
    r = LoadViewerContainer(s, ui, path.c_str(), SpriteKind::gra);
    benchmark::ClobberMemory();
  });
  if (r.failure != OpenFailure::none || s.file.frameCount != kFrames) state.SkipWithError("open refused");
  state.counters["bytes"] = static_cast<double>(r.length);
}

// The checks alone on bytes already read, and the commit (the probe buffer
// becomes the container buffer).
void BM_ProbeAndCommitBytes(benchmark::State& state) {
  const auto bytes = BigContainer();
  SpriteFile file;
  file.bytes.assign(kContainerBufferSize, 0);
  std::vector<std::uint8_t> probe(kContainerBufferSize);
  std::copy(bytes.begin(), bytes.end(), probe.begin());
  ProbeResult r;
  TimeAgainst(state, MemcpyOf(kContainerBufferSize), [&] {
    r = ProbeContainerBytes(SpriteKind::gra, std::span(probe).first(bytes.size()), kViewerFrameLimit);
    std::swap(file.bytes, probe);
    file.length = r.length;
    file.frameIndex = r.index;
    benchmark::ClobberMemory();
    std::swap(file.bytes, probe);
  });
  if (r.failure != OpenFailure::none) state.SkipWithError("probe refused");
}

BENCHMARK(BM_Memcpy2MiB)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadFile2MiB)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenContainerFile)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProbeAndCommitBytes)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vask::bench

BENCHMARK_MAIN();
