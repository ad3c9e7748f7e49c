#include "web/gif_web.h"

#include <algorithm>
#include <array>
#include <memory>

namespace vask {

namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kMaxCodes = 1 << kMaxCodeBits;

void PutLe16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// A colour table padded with black to its power of two.
void PutTable(std::vector<std::uint8_t>& out, const pictures::GifPalette& palette) {
  const std::size_t entries = std::size_t{1} << pictures::GifTableBits(palette.colours.size());
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint32_t c = i < palette.colours.size() ? palette.colours[i] : 0;
    out.insert(out.end(),
               {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
  }
}

// Codes of a growing width, least significant bit first.
class CodePacker {
 public:
  void Put(int code, int bits) {
    pending_ |= static_cast<std::uint32_t>(code) << filled_;
    filled_ += bits;
    while (filled_ >= 8) {
      bytes.push_back(static_cast<std::uint8_t>(pending_ & 0xFF));
      pending_ >>= 8;
      filled_ -= 8;
    }
  }
  void Flush() {
    if (filled_ > 0) bytes.push_back(static_cast<std::uint8_t>(pending_ & 0xFF));
    pending_ = 0;
    filled_ = 0;
  }
  std::vector<std::uint8_t> bytes;

 private:
  std::uint32_t pending_ = 0;
  int filled_ = 0;
};

// The string table: (prefix code, next index) -> code, open addressing over
// twice as many slots as codes, emptied at every clear code.
class StringTable {
 public:
  void Clear() { keys_.fill(kEmpty); }
  // The code of prefix + index, or -1.
  int Find(int prefix, int index, std::size_t& slot) const {
    const std::uint32_t key = static_cast<std::uint32_t>(prefix) << 8 | static_cast<std::uint32_t>(index);
    slot = (key * 0x9E3779B1u) >> (32 - kSlotBits);
    while (keys_[slot] != kEmpty) {
      if (keys_[slot] == key) return codes_[slot];
      slot = (slot + 1) & (kSlots - 1);
    }
    return -1;
  }
  void Add(std::size_t slot, int prefix, int index, int code) {
    keys_[slot] = static_cast<std::uint32_t>(prefix) << 8 | static_cast<std::uint32_t>(index);
    codes_[slot] = static_cast<std::uint16_t>(code);
  }

 private:
  static constexpr int kSlotBits = kMaxCodeBits + 1;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::array<std::uint32_t, kSlots> keys_{};
  std::array<std::uint16_t, kSlots> codes_{};
};

}  // namespace

std::vector<std::uint8_t> GifLzw(std::span<const std::uint8_t> indices, int minCodeSize) {
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  CodePacker packer;
  auto table = std::make_unique<StringTable>();
  table->Clear();
  int bits = minCodeSize + 1;
  int next = end + 1;
  packer.Put(clear, bits);
  if (indices.empty()) {
    packer.Put(end, bits);
    packer.Flush();
    return std::move(packer.bytes);
  }
  // Each code goes out at the width the decoder reads it with: the decoder
  // adds an entry for every code after the first and widens once its next
  // entry would need another bit, which is `next` here before this code's
  // entry is added.
  auto emit = [&](int code) {
    packer.Put(code, bits);
    if (next >= (1 << bits) && bits < kMaxCodeBits) ++bits;
  };
  int prefix = indices[0];
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const int k = indices[i];
    std::size_t slot = 0;
    const int found = table->Find(prefix, k, slot);
    if (found >= 0) {
      prefix = found;
      continue;
    }
    emit(prefix);
    if (next < kMaxCodes) {
      table->Add(slot, prefix, k, next++);
    } else {
      // The table is full: start it again.
      packer.Put(clear, bits);
      table->Clear();
      bits = minCodeSize + 1;
      next = end + 1;
    }
    prefix = k;
  }
  emit(prefix);
  packer.Put(end, bits);
  packer.Flush();
  return std::move(packer.bytes);
}

bool GifStreamWriter::Begin(int width, int height, const pictures::GifPalette* global) {
  width_ = width;
  height_ = height;
  const std::uint8_t header[] = {'G', 'I', 'F', '8', '9', 'a'};
  out_.insert(out_.end(), std::begin(header), std::end(header));
  PutLe16(out_, width);
  PutLe16(out_, height);
  // Colour resolution 8 bits; the global table's size when there is one.
  std::uint8_t packed = 0x70;
  if (global != nullptr) packed |= 0x80 | static_cast<std::uint8_t>(pictures::GifTableBits(global->colours.size()) - 1);
  out_.insert(out_.end(), {packed, 0, 0});
  if (global != nullptr) PutTable(out_, *global);
  const std::uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  out_.insert(out_.end(), std::begin(loop), std::end(loop));
  return true;
}

bool GifStreamWriter::Frame(const pictures::GifPalette& palette, bool local, int delay,
                            std::span<const std::uint8_t> indices) {
  // Graphic control: disposed to background, the transparent index if any.
  const bool transparent = palette.transparent >= 0;
  out_.insert(out_.end(), {0x21, 0xF9, 4, static_cast<std::uint8_t>((2 << 2) | (transparent ? 1 : 0))});
  PutLe16(out_, delay);
  out_.insert(out_.end(), {static_cast<std::uint8_t>(transparent ? palette.transparent : 0), 0});
  // The image, full size at (0, 0), with its own table when it has one.
  out_.push_back(0x2C);
  PutLe16(out_, 0);
  PutLe16(out_, 0);
  PutLe16(out_, width_);
  PutLe16(out_, height_);
  const int bits = pictures::GifTableBits(palette.colours.size());
  out_.push_back(local ? static_cast<std::uint8_t>(0x80 | (bits - 1)) : 0);
  if (local) PutTable(out_, palette);
  const int minCodeSize = bits < 2 ? 2 : bits;
  out_.push_back(static_cast<std::uint8_t>(minCodeSize));
  const std::vector<std::uint8_t> data = GifLzw(indices, minCodeSize);
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    out_.push_back(static_cast<std::uint8_t>(n));
    out_.insert(out_.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out_.push_back(0);
  return true;
}

void GifStreamWriter::End() { out_.push_back(0x3B); }

}  // namespace vask
