#include "pictures/png_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <memory>

namespace vask::pictures {

namespace {

// Measured on sprite frames of 800 x 600 (bench/png_export_bench.sh):
// level 10 packs the rows that hold the sprite 4 % tighter than zlib's best
// level with the filters chosen row by row, in about a third of its time;
// levels 11 and 12 gain another 2 % for four times the time.
constexpr int kBusyLevel = 10;
// A stretch of quiet rows shorter than this stays in the busy piece around
// it: splitting costs a block header and the history, more than it saves.
constexpr std::size_t kQuietStretchBytes = 32768;

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

bool AllZero(const std::uint8_t* p, std::size_t n) {
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    any |= word;
  }
  for (; i < n; ++i) any |= p[i];
  return any == 0;
}

// A raw deflate stream whose blocks are known: where its last block's
// header starts and where the stream ends, in bits from its first byte.
struct Piece {
  std::vector<std::uint8_t> bytes;
  std::size_t lastHeaderBit = 0;
  std::size_t endBit = 0;
};

// Walks `piece` block by block with zlib (Z_BLOCK stops after each one and
// says how many bits of the last byte it has not used) to find its last
// block and its end.
bool FindLastBlock(Piece& piece) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  std::array<Bytef, 32768> scratch{};
  z.next_in = piece.bytes.data();
  z.avail_in = static_cast<uInt>(piece.bytes.size());
  bool found = false;
  for (;;) {
    z.next_out = scratch.data();
    z.avail_out = static_cast<uInt>(scratch.size());
    const int r = inflate(&z, Z_BLOCK);
    if (r != Z_OK && r != Z_STREAM_END) break;
    if ((z.data_type & 128) != 0) {
      const std::size_t at = static_cast<std::size_t>(z.total_in) * 8 - static_cast<std::size_t>(z.data_type & 7);
      if ((z.data_type & 64) != 0) {
        piece.endBit = at;  // just after the last block's end code
        found = true;
        break;
      }
      piece.lastHeaderBit = at;  // the next block's header starts here
    }
    if (r == Z_STREAM_END) break;
  }
  inflateEnd(&z);
  return found;
}

// Deflate pieces joined into one stream: each starts on the bit where the
// one before it ends.
class Splice {
 public:
  explicit Splice(std::vector<std::uint8_t>& out) : out_(out) {}

  void Append(const std::vector<std::uint8_t>& bytes, std::size_t bits) {
    const std::size_t whole = (bits + 7) / 8;
    const unsigned shift = static_cast<unsigned>(bits_ % 8);
    if (shift == 0) {
      out_.insert(out_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(whole));
    } else {
      for (std::size_t i = 0; i < whole; ++i) {
        out_.back() = static_cast<std::uint8_t>(out_.back() | (bytes[i] << shift));
        out_.push_back(static_cast<std::uint8_t>(bytes[i] >> (8 - shift)));
      }
    }
    bits_ += bits;
    out_.resize(start_ + (bits_ + 7) / 8);
    if (bits_ % 8 != 0) out_.back() = static_cast<std::uint8_t>(out_.back() & ((1u << (bits_ % 8)) - 1));
  }
  void Begin() { start_ = out_.size(); }

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t start_ = 0;
  std::size_t bits_ = 0;
};

// A quiet stretch through zlib's run-length strategy: rows of zeros are runs
// of one byte, which it packs tighter than libdeflate's levels and in less
// time. Z_BLOCK ends the data on a block boundary without the empty block a
// flush would add; the bits it holds back of its last byte come out with
// the flush after it, which are then cut off at the bit where the data
// ends.
bool DeflateQuiet(const std::uint8_t* data, std::size_t size, Piece& piece) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return false;
  piece.bytes.resize(deflateBound(&z, static_cast<uLong>(size)) + 16);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = piece.bytes.data();
  z.avail_out = static_cast<uInt>(piece.bytes.size());
  bool ok = deflate(&z, Z_BLOCK) == Z_OK && z.avail_in == 0;
  unsigned pendingBytes = 0;
  int pendingBits = 0;
  ok = ok && deflatePending(&z, &pendingBytes, &pendingBits) == Z_OK && pendingBytes == 0;
  piece.endBit = static_cast<std::size_t>(z.total_out) * 8 + static_cast<std::size_t>(pendingBits);
  ok = ok && deflate(&z, Z_SYNC_FLUSH) == Z_OK;
  deflateEnd(&z);
  return ok;
}

// A busy stretch through libdeflate, its last block made not the last.
bool DeflateBusy(libdeflate_compressor* c, const std::uint8_t* data, std::size_t size, Piece& piece) {
  piece.bytes.resize(libdeflate_deflate_compress_bound(c, size));
  const std::size_t written = libdeflate_deflate_compress(c, data, size, piece.bytes.data(), piece.bytes.size());
  if (written == 0) return false;
  piece.bytes.resize(written);
  piece.lastHeaderBit = 0;
  if (!FindLastBlock(piece)) return false;
  piece.bytes[piece.lastHeaderBit / 8] =
      static_cast<std::uint8_t>(piece.bytes[piece.lastHeaderBit / 8] & ~(1u << (piece.lastHeaderBit % 8)));
  return true;
}

}  // namespace

bool DeflateScanlines(std::span<const std::uint8_t> scanlines, std::size_t lineBytes, std::vector<std::uint8_t>& out) {
  const std::size_t lines = lineBytes > 0 ? scanlines.size() / lineBytes : 0;
  const Compressor busy(libdeflate_alloc_compressor(kBusyLevel));
  if (!busy) return false;

  // The pieces: [begin, end) in lines, quiet or busy.
  struct Stretch {
    std::size_t begin, end;
    bool quiet;
  };
  std::vector<Stretch> stretches;
  const std::size_t minQuiet = lineBytes > 0 ? (kQuietStretchBytes + lineBytes - 1) / lineBytes : 1;
  for (std::size_t y = 0; y < lines;) {
    std::size_t end = y;
    while (end < lines && AllZero(scanlines.data() + end * lineBytes + 1, lineBytes - 1)) ++end;
    if (end - y >= minQuiet) {
      stretches.push_back({y, end, true});
      y = end;
      continue;
    }
    // Busy from here up to the next long enough quiet stretch.
    if (stretches.empty() || stretches.back().quiet) stretches.push_back({y, y, false});
    y = end > y ? end : y + 1;
    stretches.back().end = y;
  }
  if (stretches.empty()) stretches.push_back({0, 0, false});

  out.clear();
  out.push_back(0x78);  // deflate, 32 KiB window
  out.push_back(0xDA);  // the best compression: a hint for decoders, no more
  Splice splice(out);
  splice.Begin();
  Piece piece;
  for (std::size_t s = 0; s < stretches.size(); ++s) {
    const Stretch& st = stretches[s];
    const std::uint8_t* data = scanlines.data() + st.begin * lineBytes;
    const std::size_t size = (st.end - st.begin) * lineBytes;
    if (!(st.quiet ? DeflateQuiet(data, size, piece) : DeflateBusy(busy.get(), data, size, piece))) return false;
    splice.Append(piece.bytes, piece.endBit);
  }
  // Every piece ends on its last block, none of them final: the stream ends
  // with an empty final block of fixed codes (its header, 1 then 01, and
  // the end code, seven zero bits).
  static const std::vector<std::uint8_t> kFinalBlock = {0x03, 0x00};
  splice.Append(kFinalBlock, 10);
  // The zlib trailer starts on the byte after the last bit.
  const std::uint32_t adler = libdeflate_adler32(1, scanlines.data(), lines * lineBytes);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(adler >> shift));
  return true;
}

}  // namespace vask::pictures
