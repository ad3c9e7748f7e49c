#pragma once
// Walking a frame's records and an eft frame's layers the way the renderer
// does: a record that would run past the end of its list stops the list, an
// eft layer that runs past its frame stops the frame after what fits. The
// lint reports where those stops happen; the alpha export draws with them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/container.h"

namespace vask::cli {

inline std::uint16_t LoadWord(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

struct RecordView {
  std::size_t at = 0;  // byte position of the record in the walked data
  unsigned x = 0;
  unsigned y = 0;
  unsigned count = 0;
  const std::uint8_t* pixels = nullptr;  // count RGB565 words
};

// Where a walk ended early: the record at `at` needs `need` bytes, `left` remain.
struct WalkStop {
  bool overrun = false;
  std::size_t at = 0;
  std::size_t need = 0;
  std::size_t left = 0;
};

// Every whole record in [begin, end) of `data`, in file order.
template <typename OnRecord>
WalkStop WalkRecords(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end, OnRecord onRecord) {
  end = std::min(end, data.size());
  std::size_t p = begin;
  while (p < end) {
    const std::size_t left = end - p;
    if (left < 6) return {true, p, 6, left};
    const std::uint8_t* r = data.data() + p;
    RecordView v{p, LoadWord(r), LoadWord(r + 2), LoadWord(r + 4), r + 6};
    const std::size_t size = 6 + 2 * static_cast<std::size_t>(v.count);
    if (size > left) return {true, p, size, left};
    onRecord(v);
    p += size;
  }
  return {};
}

struct LayerView {
  int index = 0;
  std::size_t at = 0;     // position of the layer's word count in the frame
  std::uint64_t words = 0;
  std::size_t begin = 0;  // its runs, clipped to the frame
  std::size_t end = 0;
  bool pastFrame = false;  // the layer claims more words than the frame holds
};

// The eight layers of an eft frame, as far as the frame's bytes reach.
template <typename OnLayer>
void WalkLayers(std::span<const std::uint8_t> frame, OnLayer onLayer) {
  const std::size_t size = frame.size();
  std::size_t p = 0;
  for (int layer = 0; layer < kEftLayers && p < size; ++layer) {
    if (size - p < 4) return;
    const std::uint8_t* h = frame.data() + p;
    const std::uint64_t words = static_cast<std::uint64_t>(LoadWord(h)) | (static_cast<std::uint64_t>(LoadWord(h + 2)) << 16);
    const std::uint64_t full = p + 4 + 2 * words;
    LayerView v{layer, p, words, p + 4, static_cast<std::size_t>(std::min<std::uint64_t>(full, size)), full > size};
    onLayer(v);
    if (v.pastFrame) return;
    p = v.end;
  }
}

// The part of a run the canvas shows: count 0 when none of it.
inline unsigned ClippedCount(const RecordView& r, int width, int height) {
  if (r.count == 0 || r.y >= static_cast<unsigned>(height) || r.x >= static_cast<unsigned>(width)) return 0;
  return std::min(r.count, static_cast<unsigned>(width) - r.x);
}

}  // namespace vask::cli
