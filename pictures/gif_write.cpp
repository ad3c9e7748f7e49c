#include "pictures/gif_write.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "pictures/animation.h"

namespace vask::pictures {

namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kMaxCodes = 1 << kMaxCodeBits;

void PutLe16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// A colour table padded with black to its power of two.
void PutTable(std::vector<std::uint8_t>& out, const GifPalette& palette) {
  const std::size_t entries = std::size_t{1} << GifTableBits(palette.colours.size());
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

std::vector<std::uint8_t> GifLzw(std::span<const std::uint8_t> indices, int minCodeSize, GifLzwFull whenFull,
                                 bool* filled) {
  if (filled != nullptr) *filled = false;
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
      if (filled != nullptr) *filled = true;
      // The table is full: start it again, or go on with it (the decoder
      // stops adding entries at the same code).
      if (whenFull == GifLzwFull::keep) {
        prefix = k;
        continue;
      }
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

bool GifStreamWriter::Begin(int width, int height, const GifPalette* global) {
  const std::uint8_t header[] = {'G', 'I', 'F', '8', '9', 'a'};
  out_.insert(out_.end(), std::begin(header), std::end(header));
  PutLe16(out_, width);
  PutLe16(out_, height);
  // Colour resolution 8 bits; the global table's size when there is one.
  std::uint8_t packed = 0x70;
  if (global != nullptr) packed = static_cast<std::uint8_t>(packed | 0x80 | (GifTableBits(global->colours.size()) - 1));
  out_.insert(out_.end(), {packed, 0, 0});
  if (global != nullptr) PutTable(out_, *global);
  const std::uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  out_.insert(out_.end(), std::begin(loop), std::end(loop));
  return true;
}

bool GifStreamWriter::Frame(const GifFrame& frame) {
  // Graphic control: the disposal, the delay, the transparent index if any.
  const bool transparent = frame.transparent >= 0;
  const auto packed = static_cast<std::uint8_t>(static_cast<int>(frame.disposal) << 2 | (transparent ? 1 : 0));
  out_.insert(out_.end(), {std::uint8_t{0x21}, std::uint8_t{0xF9}, std::uint8_t{4}, packed});
  PutLe16(out_, frame.delay);
  out_.insert(out_.end(), {static_cast<std::uint8_t>(transparent ? frame.transparent : 0), 0});
  // The image's rectangle, with its own table when it has one.
  out_.push_back(0x2C);
  PutLe16(out_, frame.left);
  PutLe16(out_, frame.top);
  PutLe16(out_, frame.width);
  PutLe16(out_, frame.height);
  const int bits = GifTableBits(frame.palette->colours.size());
  out_.push_back(frame.local ? static_cast<std::uint8_t>(0x80 | (bits - 1)) : 0);
  if (frame.local) PutTable(out_, *frame.palette);
  const int minCodeSize = bits < 2 ? 2 : bits;
  out_.push_back(static_cast<std::uint8_t>(minCodeSize));
  const std::vector<std::uint8_t> data = GifLzw(frame.indices, minCodeSize, frame.whenFull);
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

bool EncodeGif(const AnimationSource& source, bool alpha, int fps, std::vector<std::uint8_t>& out, std::string& error) {
  out.clear();
  GifStreamWriter writer(out);
  if (!PlanGif(source, alpha, fps, writer, error)) {
    out.clear();
    return false;
  }
  writer.End();
  return true;
}

}  // namespace vask::pictures
