#include "core/render.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "core/colouring.h"

namespace vask {

namespace {

struct ExpandTables {
  std::array<std::uint32_t, 32> red{};
  std::array<std::uint32_t, 64> green{};
  std::array<std::uint32_t, 32> blue{};
  constexpr ExpandTables() {
    for (unsigned v = 0; v < 32; ++v) {
      red[v] = ((v << 3) | (v >> 2)) << 16;
      blue[v] = (v << 3) | (v >> 2);
    }
    for (unsigned v = 0; v < 64; ++v) green[v] = ((v << 2) | (v >> 4)) << 8;
  }
};
constexpr ExpandTables kExpand;

// The three tables summed once for every RGB565 value: one load per pixel
// in the hot loops instead of three.
struct ExpandAll {
  std::array<std::uint32_t, 65536> colour{};
  ExpandAll() {
    for (unsigned p = 0; p < 65536; ++p) colour[p] = kExpand.red[p >> 11] + kExpand.green[(p >> 5) & 63] + kExpand.blue[p & 31];
  }
};
const ExpandAll& ExpandTable() {
  static const ExpandAll table;
  return table;
}

inline std::uint32_t Expand(std::uint16_t p) {
  return kExpand.red[p >> 11] + kExpand.green[(p >> 5) & 63] + kExpand.blue[p & 31];
}

// Exact x / 255 for every x in 0 … 255 × 255 (checked exhaustively in the tests).
inline std::uint32_t Div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

inline std::uint16_t LoadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline void Store3(std::uint8_t* dst, std::uint32_t c) {
  dst[0] = static_cast<std::uint8_t>(c);
  dst[1] = static_cast<std::uint8_t>(c >> 8);
  dst[2] = static_cast<std::uint8_t>(c >> 16);
}

// Stores a run of opaque colours: every pixel but the last with one 4-byte
// store (its fourth byte is overwritten by the next pixel), the last with
// three, so the pixel behind the run keeps its bytes.
template <typename ColourOf>
inline void StoreRun(std::uint8_t* dst, const std::uint8_t* src, int n, ColourOf colourOf) {
  int k = 0;
  // Four pixels are twelve bytes: three 4-byte stores.
  for (; k + 4 <= n; k += 4) {
    const std::uint32_t c0 = colourOf(LoadU16(src + 2 * k));
    const std::uint32_t c1 = colourOf(LoadU16(src + 2 * k + 2));
    const std::uint32_t c2 = colourOf(LoadU16(src + 2 * k + 4));
    const std::uint32_t c3 = colourOf(LoadU16(src + 2 * k + 6));
    const std::uint32_t w0 = c0 | (c1 << 24);
    const std::uint32_t w1 = (c1 >> 8) | (c2 << 16);
    const std::uint32_t w2 = (c2 >> 16) | (c3 << 8);
    std::memcpy(dst + 3 * k, &w0, 4);
    std::memcpy(dst + 3 * k + 4, &w1, 4);
    std::memcpy(dst + 3 * k + 8, &w2, 4);
  }
  for (; k < n; ++k) Store3(dst + 3 * k, colourOf(LoadU16(src + 2 * k)));
}

// Walks the records of one run list in [begin, end) of `data`. For each run
// that lies at least partly inside the canvas, calls draw(rowStart, pixels, n)
// with the clipped pixel count. Stops at a record that would overrun `end`.
template <typename DrawRun>
void WalkRuns(const std::uint8_t* data, std::size_t begin, std::size_t end, const CanvasGeometry& g,
              std::uint8_t* pixels, DrawRun draw) {
  std::size_t p = begin;
  while (p < end) {
    if (end - p < 6) return;
    const unsigned x = LoadU16(data + p);
    const unsigned y = LoadU16(data + p + 2);
    const std::size_t count = LoadU16(data + p + 4);
    if (2 * count > end - p - 6) return;
    const std::uint8_t* src = data + p + 6;
    p += 6 + 2 * count;
    if (count == 0 || y >= static_cast<unsigned>(g.height) || x >= static_cast<unsigned>(g.width)) continue;
    const int n = static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(g.width) - x));
    std::uint8_t* dst =
        pixels + static_cast<std::size_t>(g.height - 1 - static_cast<int>(y)) * g.rowStride + 3 * static_cast<std::size_t>(x);
    draw(dst, src, n);
  }
}

}  // namespace

std::uint32_t ExpandRgb565(std::uint16_t pixel) { return Expand(pixel); }

const LayerAlphaTable kLayerAlphaTable = {
    {0, 24, 49, 74, 99, 132, 156, 198},
    {4, 28, 52, 77, 101, 134, 158, 199},
};

std::uint32_t BlendLayerPixel(std::uint32_t below, std::uint32_t layer, int i) {
  const std::uint32_t wrb = kLayerAlphaTable.redBlueWeight[i];
  const std::uint32_t wg = kLayerAlphaTable.greenWeight[i];
  const std::uint32_t r = ((255 - wrb) * ((below >> 16) & 255) + wrb * ((layer >> 16) & 255)) / 255;
  const std::uint32_t gr = ((255 - wg) * ((below >> 8) & 255) + wg * ((layer >> 8) & 255)) / 255;
  const std::uint32_t b = ((255 - wrb) * (below & 255) + wrb * (layer & 255)) / 255;
  return (r << 16) | (gr << 8) | b;
}

std::uint32_t LayerMaskColour(int i) {
  const std::uint32_t rb = kLayerAlphaTable.redBlueWeight[i];
  const std::uint32_t g = kLayerAlphaTable.greenWeight[i];
  return (rb << 16) | (g << 8) | rb;
}

void DrawFrame(std::span<std::uint8_t> pixelSpan, const CanvasGeometry& g, std::span<const std::uint8_t> frame,
               const DrawMode& mode) {
  if (g.width <= 0 || g.height <= 0 || g.rowStride != RowStride(g.width) ||
      static_cast<std::size_t>(g.imageBytes) != static_cast<std::size_t>(g.rowStride) * g.height ||
      pixelSpan.size() < static_cast<std::size_t>(g.imageBytes))
    return;
  std::uint8_t* pixels = pixelSpan.data();
  std::memset(pixels, BackgroundByte(mode.maskOn, mode.blinkPhase), static_cast<std::size_t>(g.imageBytes));
  const int pad = g.width % 4;
  if (mode.zeroPadding && pad != 0)
    for (int row = 0; row < g.height; ++row)
      std::memset(pixels + static_cast<std::size_t>(row) * g.rowStride + 3 * g.width, 0, pad);

  const std::uint8_t* data = frame.data();
  const std::size_t size = frame.size();
  if (size == 0) return;

  if (mode.kind != SpriteKind::eft) {
    if (mode.maskOn) {
      WalkRuns(data, 0, size, g, pixels, [](std::uint8_t* dst, const std::uint8_t* src, int n) {
        StoreRun(dst, src, n, [](std::uint16_t) { return 0xFFFFFFu; });
      });
    } else if (mode.kind == SpriteKind::gra && mode.colouringIndex > 0 && mode.colouringIndex <= kSchemeCount) {
      const std::uint8_t* slots = GreySlotMap().data();
      const std::uint32_t* scheme = kSchemeTable.data() + kGreySlots * (mode.colouringIndex - 1);
      const std::uint32_t* colour = ExpandTable().colour.data();
      WalkRuns(data, 0, size, g, pixels, [slots, scheme, colour](std::uint8_t* dst, const std::uint8_t* src, int n) {
        StoreRun(dst, src, n, [slots, scheme, colour](std::uint16_t p) {
          const unsigned s = slots[p];
          return s != 0 ? scheme[s - 1] : colour[p];
        });
      });
    } else {
      const std::uint32_t* colour = ExpandTable().colour.data();
      WalkRuns(data, 0, size, g, pixels, [colour](std::uint8_t* dst, const std::uint8_t* src, int n) {
        StoreRun(dst, src, n, [colour](std::uint16_t p) { return colour[p]; });
      });
    }
    return;
  }

  // .eft: eight layers of runs, each pixel blended over what lies below.
  std::size_t p = 0;
  for (int layer = 0; layer < kEftLayers && p < size; ++layer) {
    if (size - p < 4) return;
    const std::uint64_t words = static_cast<std::uint64_t>(LoadU16(data + p)) | (static_cast<std::uint64_t>(LoadU16(data + p + 2)) << 16);
    const std::size_t begin = p + 4;
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(begin + 2 * words, size));
    if (mode.maskOn) {
      const std::uint32_t c = LayerMaskColour(layer);
      WalkRuns(data, begin, end, g, pixels, [c](std::uint8_t* dst, const std::uint8_t*, int n) {
        for (int k = 0; k < n; ++k) Store3(dst + 3 * k, c);
      });
    } else if (mode.translucentOn) {
      const std::uint32_t wrb = kLayerAlphaTable.redBlueWeight[layer];
      const std::uint32_t wg = kLayerAlphaTable.greenWeight[layer];
      const std::uint32_t* colour = ExpandTable().colour.data();
      WalkRuns(data, begin, end, g, pixels, [wrb, wg, colour](std::uint8_t* dst, const std::uint8_t* src, int n) {
        for (int k = 0; k < n; ++k) {
          const std::uint32_t c = colour[LoadU16(src + 2 * k)];
          std::uint8_t* d = dst + 3 * k;
          d[0] = static_cast<std::uint8_t>(Div255((255 - wrb) * d[0] + wrb * (c & 255)));
          d[1] = static_cast<std::uint8_t>(Div255((255 - wg) * d[1] + wg * ((c >> 8) & 255)));
          d[2] = static_cast<std::uint8_t>(Div255((255 - wrb) * d[2] + wrb * ((c >> 16) & 255)));
        }
      });
    } else {
      const std::uint32_t* colour = ExpandTable().colour.data();
      WalkRuns(data, begin, end, g, pixels, [colour](std::uint8_t* dst, const std::uint8_t* src, int n) {
        StoreRun(dst, src, n, [colour](std::uint16_t v) { return colour[v]; });
      });
    }
    if (begin + 2 * words > size) return;
    p = end;
  }
}

void MakeDefaultBmpName(tchar* dst, std::size_t capacity, const tchar* containerPath, int extensionPosition,
                        int currentFrame) {
  if (capacity == 0) return;
  CopyText(dst, capacity, tstring_view(containerPath, TextLength(containerPath, kPathCapacity)));
  std::size_t at = TextLength(dst, capacity);
  if (extensionPosition > 0 && static_cast<std::size_t>(extensionPosition) <= at) at = static_cast<std::size_t>(extensionPosition) - 1;
  if (at >= capacity) return;
  FormatText(dst + at, capacity - at, TX("_%2.2d.bmp"), {currentFrame + 1});
}

void WriteViewerStatus(const ViewerState& s, Ui& ui) {
  tchar buf[256];
  FormatText(buf, std::size(buf), TX("画像枚数 %2d/%2d"), {s.view.currentFrame + 1, s.file.frameCount});
  ui.SetStatusText(0, buf);
  FormatText(buf, std::size(buf), TX("キャンバスサイズ %dx%d"), {s.file.width, s.file.height});
  ui.SetStatusText(1, buf);
  FormatSchemeStatus(buf, std::size(buf), s.view.colouringIndex);
  ui.SetStatusText(3, buf);
  ui.SetStatusText(4, s.view.blinkOn ? TX("blink") : (s.view.maskOn ? TX("mask") : TX("")));
  ui.SetStatusText(5, s.view.translucentOn ? TX("eft半透明") : TX(""));
}

void WriteEditorStatus(const EditorState& s, Ui& ui) {
  tchar buf[256];
  FormatText(buf, std::size(buf), TX("画像枚数 %2d/%2d"), {s.view.currentFrame + 1, s.file.frameCount});
  ui.SetStatusText(0, buf);
  FormatText(buf, std::size(buf), TX("キャンバスサイズ %dx%d"), {s.left.width, s.left.height});
  ui.SetStatusText(1, buf);
  FormatSchemeStatus(buf, std::size(buf), s.view.colouringIndex);
  ui.SetStatusText(3, buf);
}

void RenderFrame(ViewerState& s, Ui& ui, int blinkPhase) {
  if (!s.pane.HasCanvas()) return;
  DrawMode mode;
  mode.kind = s.file.kind;
  mode.blinkPhase = blinkPhase;
  mode.maskOn = s.view.maskOn != 0;
  mode.translucentOn = s.view.translucentOn != 0;
  mode.colouringIndex = s.view.colouringIndex;
  mode.zeroPadding = true;
  DrawFrame(std::span(s.pane.canvas).subspan(kBmpHeaderBytes), s.geometry, FrameBytes(s.file, s.view.currentFrame),
            mode);
  WriteViewerStatus(s, ui);
  MakeDefaultBmpName(s.defaultBmpName, std::size(s.defaultBmpName), s.file.containerPath, s.file.extensionPosition,
                     s.view.currentFrame);
}

std::span<const std::uint8_t> EditorFrameBytes(const EditorState& s, int frame) {
  if (frame < 0 || frame >= s.file.frameCount) return {};
  const FrameRecord& a = s.file.frameRecords[frame];
  const FrameRecord& b = s.file.frameRecords[frame + 1];
  if (a.start == nullptr || b.start == nullptr || b.offset < a.offset || b.offset > s.file.length) return {};
  return {a.start, static_cast<std::size_t>(b.offset - a.offset)};
}

void RenderRuns(EditorState& s, std::span<const std::uint8_t> runs, int paneIndex, int blinkPhase, int imageBytes,
                int width, int height) {
  if (paneIndex < 0 || paneIndex > 1) return;
  ImagePane& pane = s.panes[paneIndex];
  if (!pane.HasCanvas()) return;
  const CanvasGeometry g = MakeCanvasGeometry(width, height);
  if (g.imageBytes != imageBytes || kBmpHeaderBytes + static_cast<std::size_t>(imageBytes) > pane.canvas.size()) return;
  DrawMode mode;
  mode.kind = s.file.kind == SpriteKind::gra ? SpriteKind::gra : SpriteKind::spr;
  mode.blinkPhase = blinkPhase;
  mode.colouringIndex = s.view.colouringIndex;
  mode.zeroPadding = false;
  DrawFrame(std::span(pane.canvas).subspan(kBmpHeaderBytes), g, runs, mode);
}

void RenderLeftPane(EditorState& s, Ui& ui, int blinkPhase) {
  if (!s.panes[0].HasCanvas()) return;
  RenderRuns(s, EditorFrameBytes(s, s.view.currentFrame), 0, blinkPhase, s.left.imageBytes, s.left.width,
             s.left.height);
  WriteEditorStatus(s, ui);
}

void RenderRightPane(EditorState& s, int blinkPhase) {
  const ImagePane& pane = s.panes[1];
  if (!pane.HasCanvas()) return;
  const std::size_t end = std::min(s.encoded.end, s.encoded.runs.size());
  RenderRuns(s, std::span<const std::uint8_t>(s.encoded.runs.data(), end), 1, blinkPhase, pane.InfoImageBytes(),
             pane.InfoWidth(), pane.InfoHeight());
}

}  // namespace vask
