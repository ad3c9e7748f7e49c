// Container bytes as they come off a disk: opened as each kind with the
// viewer's and the editor's frame limits, and every frame of an accepted
// file drawn in every mode by every renderer variant, compared byte for
// byte with the slow reference, inside guard bytes, each frame read from
// a copy of exactly its own length; an eft frame on one to three threads.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/canvas.h"
#include "core/colouring.h"
#include "core/container.h"
#include "core/open.h"
#include "core/render.h"
#include "format/render_isa.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/reference_render.h"

namespace {

using namespace vask;

constexpr std::size_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA7;
// Canvas bytes drawn per kind at most: small canvases get every frame in
// every mode, the largest one frame in one mode, chosen by the input.
constexpr std::uint64_t kRenderBudget = 1u << 20;

// The modes that draw differently, per kind: spr plain and under the mask
// (gra draws the same way there), gra under schemes 1 and 40, eft blended,
// opaque and masked; each in both blink phases. Whether the row padding is
// cleared (viewer) or keeps the background (editor) alternates.
std::vector<DrawMode> ModesFor(SpriteKind kind) {
  std::vector<DrawMode> out;
  for (int phase : {0, 1}) {
    if (kind == SpriteKind::spr) {
      out.push_back({kind, phase, false, true, nullptr, true});
      out.push_back({kind, phase, true, true, nullptr, false});
    } else if (kind == SpriteKind::gra) {
      out.push_back({kind, phase, false, true, SchemeColours(1), false});
      out.push_back({kind, phase, false, true, SchemeColours(40), true});
    } else {
      out.push_back({kind, phase, false, true, nullptr, phase == 0});
      out.push_back({kind, phase, false, false, nullptr, phase == 1});
      out.push_back({kind, phase, true, true, nullptr, true});
    }
  }
  return out;
}

std::vector<RenderIsa> AvailableIsas() {
  std::vector<RenderIsa> out;
  for (RenderIsa isa : {RenderIsa::scalar, RenderIsa::ssse3, RenderIsa::avx2, RenderIsa::avx512bw, RenderIsa::avx512})
    if (RenderIsaAvailable(isa)) out.push_back(isa);
  return out;
}

void DrawAndCompare(std::span<const std::uint8_t> frame, const CanvasGeometry& g, const DrawMode& m,
                    const RenderOptions& options) {
  static std::vector<std::uint8_t> buf;
  const std::size_t bytes = static_cast<std::size_t>(g.imageBytes);
  buf.resize(bytes + 2 * kGuard);
  std::fill_n(buf.begin(), kGuard, kGuardByte);
  std::fill_n(buf.begin() + kGuard + bytes, kGuard, kGuardByte);
  DrawFrame(std::span(buf).subspan(kGuard, bytes), g, frame, m, options);
  for (std::size_t i = 0; i < kGuard; ++i) {
    FUZZ_CHECK(buf[i] == kGuardByte);
    FUZZ_CHECK(buf[kGuard + bytes + i] == kGuardByte);
  }
  static std::vector<std::uint8_t> want;
  fuzzing::ReferenceRender(frame, g.width, g.height, m, want);
  FUZZ_CHECK(want.size() == bytes);
  FUZZ_CHECK(std::memcmp(want.data(), buf.data() + kGuard, bytes) == 0);
}

// The viewer's canvas block for the size: header, pixel area, spare bytes.
// (Checked once per size in a row: the block is up to 1.4 MB of fresh pages.)
void CheckCanvasBlock(const CanvasGeometry& g) {
  static CanvasGeometry last;
  if (g.width == last.width && g.height == last.height) return;
  last = g;
  FUZZ_CHECK(g.rowStride == 3 * g.width + g.width % 4);
  FUZZ_CHECK(g.rowStride % 4 == 0 && g.rowStride >= 3 * g.width && g.rowStride < 3 * g.width + 4);
  FUZZ_CHECK(g.imageBytes == g.rowStride * g.height);
  ImagePane pane;
  FUZZ_CHECK(MakeCanvas(pane, g, kViewerSpareBytes));
  FUZZ_CHECK(pane.canvas.size() == kBmpHeaderBytes + static_cast<std::size_t>(g.imageBytes) + kViewerSpareBytes);
  FUZZ_CHECK(pane.canvas[0] == 'B' && pane.canvas[1] == 'M');
  FUZZ_CHECK(pane.InfoWidth() == g.width && pane.InfoHeight() == g.height && pane.InfoImageBytes() == g.imageBytes);
}

void DrawEveryFrame(std::span<const std::uint8_t> data, SpriteKind kind, const ProbeResult& r) {
  const CanvasGeometry g = MakeCanvasGeometry(r.header.width, r.header.height);
  const auto modes = ModesFor(kind);
  static const auto isas = AvailableIsas();
  const std::uint64_t pairs = static_cast<std::uint64_t>(r.header.frameCount) * modes.size();
  const std::uint64_t picks = std::max<std::uint64_t>(1, kRenderBudget / static_cast<std::uint64_t>(g.imageBytes));
  const std::uint64_t seed = data.empty() ? 0 : data[data.size() / 2] * 131u + data.size();
  const std::uint64_t count = std::min(pairs, picks);
  int lastFrame = -1;
  std::vector<std::uint8_t> frame;
  for (std::uint64_t j = 0; j < count; ++j) {
    const std::uint64_t at = count == pairs ? j : (seed + j * pairs / count) % pairs;
    const int f = static_cast<int>(at / modes.size());
    const DrawMode& m = modes[at % modes.size()];
    if (f != lastFrame) {
      // A copy of exactly the frame's bytes: a read past its end is caught.
      frame.assign(data.begin() + r.index[f], data.begin() + r.index[f + 1]);
      frame.shrink_to_fit();
      lastFrame = f;
    }
    // Large frames' bands are spread over threads; here any frame is, over
    // one to three.
    static RenderThreads threads;
    const RenderOptions options{
        LoopsOf(isas[(at + seed) % isas.size()]), {static_cast<int>(1 + (at + seed) % 3), 0}, &threads};
    DrawAndCompare(frame, g, m, options);
  }
}

void CheckAccepted(std::span<const std::uint8_t> data, SpriteKind kind, int limit, const ProbeResult& r) {
  const int n = r.header.frameCount;
  FUZZ_CHECK(n >= 1 && n <= limit);
  FUZZ_CHECK(r.header.width >= 1 && r.header.width <= kMaxCanvasWidth);
  FUZZ_CHECK(r.header.height >= 1 && r.header.height <= kMaxCanvasHeight);
  FUZZ_CHECK(r.length == data.size());
  const std::uint32_t headerSize = kind == SpriteKind::eft ? kEftHeaderSize : kSprHeaderFixed + 4u * n;
  FUZZ_CHECK(r.index[0] == headerSize);
  for (int i = 0; i < n; ++i) FUZZ_CHECK(r.index[i] <= r.index[i + 1]);
  FUZZ_CHECK(r.index[n] <= data.size());
  if (kind == SpriteKind::eft) {
    // Every frame is exactly eight layers.
    for (int i = 0; i < n; ++i) {
      std::uint64_t p = r.index[i];
      for (int layer = 0; layer < kEftLayers; ++layer) {
        std::uint32_t words = 0;
        std::memcpy(&words, data.data() + p, 4);
        p += 4 + 2 * static_cast<std::uint64_t>(words);
      }
      FUZZ_CHECK(p == r.index[i + 1]);
    }
  } else if (limit == kEditorFrameLimit) {
    // The editor's table, built on its own copy, keeps its four invariants.
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    FrameRecordTable records{};
    BuildFrameRecords(bytes.data(), r.index, n, records);
    FUZZ_CHECK(CheckFrameRecords(bytes.data(), records, n));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::span<const std::uint8_t> data(bytes, size);
  for (SpriteKind kind : {SpriteKind::spr, SpriteKind::gra, SpriteKind::eft}) {
    const ProbeResult viewer = ProbeContainerBytes(kind, data, kViewerFrameLimit);
    const ProbeResult editor = ProbeContainerBytes(kind, data, kEditorFrameLimit);
    for (const ProbeResult* r : {&viewer, &editor}) {
      const int limit = r == &viewer ? kViewerFrameLimit : kEditorFrameLimit;
      // The checks on the file's first bytes and its length (a reader of one
      // frame) give the same answer.
      const ProbeResult head = ProbeContainerHead(
          kind, data.first(static_cast<std::size_t>(ContainerHeadBytes(kind, size, limit))), size, limit);
      FUZZ_CHECK(head.failure == r->failure);
      FUZZ_CHECK(head.failure != OpenFailure::none ||
                 (head.length == r->length && head.header.frameCount == r->header.frameCount &&
                  head.header.width == r->header.width && head.header.height == r->header.height &&
                  head.index == r->index));
      if (r->failure == OpenFailure::none) {
        CheckAccepted(data, kind, limit, *r);
      } else {
        FUZZ_CHECK(r->failure == OpenFailure::badSignature || r->failure == OpenFailure::badFrameCount ||
                   r->failure == OpenFailure::badCanvasSize || r->failure == OpenFailure::badFrameOffsets ||
                   (r->failure == OpenFailure::tooLarge && size > kMaxFileSize));
      }
    }
    // The two limits differ only in the frame count they take.
    if (editor.failure == OpenFailure::none) {
      FUZZ_CHECK(viewer.failure == OpenFailure::none);
      FUZZ_CHECK(
          std::equal(editor.index.begin(), editor.index.begin() + editor.header.frameCount + 1, viewer.index.begin()));
    } else if (editor.failure != OpenFailure::badFrameCount) {
      FUZZ_CHECK(viewer.failure == editor.failure);
    }
    if (viewer.failure == OpenFailure::none) {
      if (kind != SpriteKind::gra) CheckCanvasBlock(MakeCanvasGeometry(viewer.header.width, viewer.header.height));
      DrawEveryFrame(data, kind, viewer);
    }
  }
  return 0;
}
