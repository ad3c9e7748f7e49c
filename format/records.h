#pragma once
// The runs of a frame and the layers of an .eft frame, read in one place.
//
// A frame (or layer) is a list of records: x, y, count (little-endian u16
// each) and count RGB565 pixels. An .eft frame is eight layers, each a u32
// word count and that many words of records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/bytes.h"

namespace vask {

enum class SpriteKind : std::uint8_t { spr = 0, gra = 1, eft = 2 };

// The kind as its files' extension and vask's --kind spell it.
constexpr const char* KindName(SpriteKind kind) {
  switch (kind) {
    case SpriteKind::spr: return "spr";
    case SpriteKind::gra: return "gra";
    case SpriteKind::eft: return "eft";
  }
  return "?";
}

inline constexpr int kEftLayers = 8;

struct Record {
  std::size_t at = 0;  // byte position of the record in the walked data
  unsigned x = 0;
  unsigned y = 0;
  unsigned count = 0;
  const std::uint8_t* pixels = nullptr;  // count RGB565 words
};

// Where a list ended early: the record at `at` needs `need` bytes and
// `left` remain. A list that ends on a record boundary has no overrun.
struct RecordStop {
  bool overrun = false;
  std::size_t at = 0;
  std::size_t need = 0;
  std::size_t left = 0;
};

// Every whole record of [begin, end) of `data` (end clipped to the data),
// in stored order. A record that would run past the end stops the list;
// stop() then says where.
class RecordCursor {
 public:
  RecordCursor() = default;
  RecordCursor(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end)
      : data_(data.data()), p_(begin), end_(std::min(end, data.size())) {
    Next();
  }
  // True once every whole record has been met; record() is then empty.
  bool done() const { return r_.pixels == nullptr; }
  const Record& record() const { return r_; }
  RecordStop stop() const { return stop_; }

  void Next() {
    // Every step sets the whole record, so that nothing of the one before
    // stays live across the caller's work on this one.
    r_ = {};
    if (p_ >= end_) return;
    const std::size_t left = end_ - p_;
    if (left < 6) {
      stop_ = {true, p_, 6, left};
      return;
    }
    const std::uint8_t* r = data_ + p_;
    const unsigned count = LoadU16Le(r + 4);
    const std::size_t size = 6 + 2 * static_cast<std::size_t>(count);
    if (size > left) {
      stop_ = {true, p_, size, left};
      return;
    }
    r_ = {p_, LoadU16Le(r), LoadU16Le(r + 2), count, r + 6};
    p_ += size;
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t p_ = 0, end_ = 0;
  Record r_;
  RecordStop stop_;
};

// The pixels of a record a width × height canvas shows: 0 when it lies
// outside (or is empty), else its count cut at the right edge.
constexpr unsigned VisibleCount(const Record& r, int width, int height) {
  if (r.count == 0 || r.y >= static_cast<unsigned>(height) || r.x >= static_cast<unsigned>(width)) return 0;
  return std::min(r.count, static_cast<unsigned>(width) - r.x);
}

// The records of a list that draw something on a width × height canvas,
// with their pixel count clipped to it; the others are passed over.
class RunCursor {
 public:
  RunCursor() = default;
  RunCursor(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end, int width, int height)
      : records_(data, begin, end), width_(width), height_(height) {
    Skip();
  }
  bool done() const { return records_.done(); }
  int x() const { return static_cast<int>(records_.record().x); }
  int y() const { return static_cast<int>(records_.record().y); }
  int n() const { return n_; }
  const std::uint8_t* src() const { return records_.record().pixels; }
  RecordStop stop() const { return records_.stop(); }

  void Next() {
    records_.Next();
    Skip();
  }

 private:
  void Skip() {
    for (; !records_.done(); records_.Next())
      if ((n_ = static_cast<int>(VisibleCount(records_.record(), width_, height_))) != 0) return;
  }

  RecordCursor records_;
  int width_ = 0, height_ = 0;
  int n_ = 0;
};

struct EftLayer {
  std::size_t at = 0;       // position of the layer's word count in the frame
  std::uint64_t words = 0;  // as stored
  std::size_t begin = 0;    // its records, cut at the frame's end
  std::size_t end = 0;
  bool pastFrame = false;  // it claims more words than the frame holds
};

// An .eft frame's layers as far as its bytes reach. A layer that claims
// more bytes than the frame holds is cut at its end and is the last one;
// so is a layer behind which fewer than four bytes remain.
struct EftLayers {
  EftLayer layer[kEftLayers];
  int count = 0;
};

inline EftLayers CutEftLayers(std::span<const std::uint8_t> frame) {
  EftLayers layers;
  const std::size_t size = frame.size();
  for (std::size_t p = 0; layers.count < kEftLayers && p < size && size - p >= 4;) {
    const std::uint64_t words = LoadU32Le(frame.data() + p);
    const std::uint64_t full = p + 4 + 2 * words;
    EftLayer& l = layers.layer[layers.count++];
    l = {p, words, p + 4, static_cast<std::size_t>(std::min<std::uint64_t>(full, size)), full > size};
    if (l.pastFrame) break;
    p = l.end;
  }
  return layers;
}

}  // namespace vask
