// Every encoder variant against the plain pixel-by-pixel loop: the same
// bytes, counts, end and stopping point for any picture, key, output room
// and pixel span, and nothing touched outside either buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "format/encode.h"
#include "tests/format/bmp_rows.h"
#include "tests/format/reference_encoder.h"

namespace vask {
namespace {

using testing::BmpRows;
using testing::ReferenceEncodeRuns;

constexpr std::size_t kGuard = 80;  // more than one vector store
constexpr std::uint8_t kFill = 0xAB;

constexpr EncodeIsa kAllEncodeIsas[] = {EncodeIsa::scalar, EncodeIsa::avx2, EncodeIsa::avx512};

// The variants this processor runs, each held to the reference in turn.
std::vector<EncodeIsa> Variants() {
  std::vector<EncodeIsa> v;
  for (EncodeIsa isa : kAllEncodeIsas)
    if (EncodeIsaAvailable(isa)) v.push_back(isa);
  return v;
}

const char* Name(EncodeIsa isa) {
  switch (isa) {
    case EncodeIsa::avx512: return "avx512";
    case EncodeIsa::avx2: return "avx2";
    default: return "portable";
  }
}

struct Picture {
  int width = 1, height = 1, bits = 24;
  BmpPalette palette{};
  std::vector<std::uint8_t> rows;
};

// Compares every variant with the reference for one picture, key, output
// size and pixel span length. The pixels sit in a block of exactly `span`
// bytes and the output between guard bytes, so a stray read or write shows
// (under AddressSanitizer for reads).
void ExpectSameAsReference(const Picture& p, std::int32_t key, std::size_t capacity, std::size_t span,
                           const std::vector<EncodeIsa>& variants = Variants()) {
  std::vector<std::uint8_t> pixels(p.rows.begin(),
                                   p.rows.begin() + static_cast<std::ptrdiff_t>(std::min(span, p.rows.size())));
  pixels.resize(span, 0x5A);
  std::vector<std::uint8_t> want(capacity + 2 * kGuard, kFill);
  const EncodeResult ref =
      ReferenceEncodeRuns(pixels, p.width, p.height, p.bits, p.palette, key, std::span(want).subspan(kGuard, capacity));
  for (EncodeIsa isa : variants) {
    std::vector<std::uint8_t> got(capacity + 2 * kGuard, kFill);
    const EncodeResult r = EncodeRuns(pixels, p.width, p.height, p.bits, p.palette, key,
                                      std::span(got).subspan(kGuard, capacity), EncodeOptions{isa});
    SCOPED_TRACE(::testing::Message() << Name(isa) << ": " << p.width << " × " << p.height << ", " << p.bits
                                      << " bits, key " << key << ", room " << capacity << ", span " << span);
    ASSERT_EQ(r.end, ref.end);
    ASSERT_EQ(r.wordCount, ref.wordCount);
    ASSERT_EQ(r.transparentPixels, ref.transparentPixels);
    ASSERT_EQ(r.complete, ref.complete);
    // Whole buffers, guards included: the same records and nothing written
    // past the end (the reference writes nothing there).
    if (got != want) {
      std::size_t at = 0;
      while (got[at] == want[at]) ++at;
      FAIL() << "first different byte at " << static_cast<std::ptrdiff_t>(at) - static_cast<std::ptrdiff_t>(kGuard)
             << " (end " << ref.end << ")";
    }
  }
}

enum class Pattern { random, checkered, allKey, noKey, longRuns, nearKey };
constexpr Pattern kPatterns[] = {Pattern::random, Pattern::checkered, Pattern::allKey,
                                 Pattern::noKey,  Pattern::longRuns,  Pattern::nearKey};

// A picture in which "key" pixels have the colour `keyColour` (for palette
// pictures: one of several indices whose entry is that colour, one of them
// with bits set above the 24 colour bits).
Picture MakePicture(int width, int height, int bits, Pattern pattern, std::uint32_t keyColour, std::mt19937& rng) {
  Picture p;
  p.width = width, p.height = height, p.bits = bits;
  for (std::uint32_t& c : p.palette) c = static_cast<std::uint32_t>(rng() & 0xFFFFFF);
  const std::vector<std::uint32_t> keyIndices =
      bits == 4 ? std::vector<std::uint32_t>{3, 7, 11} : std::vector<std::uint32_t>{3, 7, 11, 200};
  for (std::uint32_t i : keyIndices) p.palette[i] = keyColour;
  p.palette[11] |= 0xFF000000u;
  p.palette[5] = keyColour ^ 0x010101;  // packs like the key but is not it
  p.palette[6] = static_cast<std::uint32_t>(rng() & 0xFFFFFF) | 0x5A000000u;
  const std::uint32_t entries = bits == 4 ? 16 : 256;
  auto other = [&] {
    if (bits == 24) {
      if (pattern == Pattern::nearKey) return keyColour ^ (1u << (rng() % 3 * 8 + rng() % 3));
      auto c = static_cast<std::uint32_t>(rng() & 0xFFFFFF);
      return c == keyColour ? c ^ 1 : c;
    }
    for (;;) {
      const auto i = static_cast<std::uint32_t>(rng() % entries);
      if (std::find(keyIndices.begin(), keyIndices.end(), i) == keyIndices.end()) return i;
    }
  };
  auto key = [&] { return bits == 24 ? keyColour : keyIndices[rng() % keyIndices.size()]; };

  std::vector<std::uint32_t> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  int runLeft = 0;
  bool runIsKey = false;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      bool isKey = false;
      switch (pattern) {
        case Pattern::random: isKey = rng() % 3 == 0; break;
        case Pattern::checkered: isKey = (x + y) % 2 == 0; break;
        case Pattern::allKey: isKey = true; break;
        case Pattern::noKey: isKey = false; break;
        case Pattern::nearKey: isKey = rng() % 2 == 0; break;
        case Pattern::longRuns:
          if (runLeft == 0) {
            runIsKey = !runIsKey;
            runLeft = 1 + static_cast<int>(rng() % (rng() % 4 == 0 ? 400 : 90));
          }
          --runLeft;
          isKey = runIsKey;
          break;
      }
      px[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          isKey ? key() : other();
    }
  p.rows = BmpRows(width, height, bits, px, static_cast<std::uint8_t>(rng()));
  return p;
}

std::size_t FullSize(const Picture& p, std::int32_t key) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 8 + 8);
  return ReferenceEncodeRuns(p.rows, p.width, p.height, p.bits, p.palette, key, out).end;
}

std::vector<std::int32_t> Keys(std::uint32_t keyColour) {
  // none, a colour no pixel has, the picture's key, and two values outside
  // 24 bits that must act as none.
  return {-1, 0x00ABCDEF, static_cast<std::int32_t>(keyColour), static_cast<std::int32_t>(keyColour | 0x1000000u), -7};
}

TEST(EncodeVariants, SmallPicturesAtEveryOutputSize) {
  std::mt19937 rng(20240611);
  for (int bits : {4, 8, 24})
    for (int width = 1; width <= 70; ++width)
      for (int height = 1; height <= 3; ++height)
        for (Pattern pattern : kPatterns) {
          const auto keyColour = static_cast<std::uint32_t>(rng() & 0xFFFFFF);
          const Picture p = MakePicture(width, height, bits, pattern, keyColour, rng);
          for (std::int32_t key : Keys(keyColour)) {
            if (::testing::Test::HasFatalFailure()) return;
            const std::size_t full = FullSize(p, key);
            // Every output size for the narrow ones; for wider ones the
            // ends and a spread in between.
            std::vector<std::size_t> rooms;
            if (width <= 24 && key == static_cast<std::int32_t>(keyColour)) {
              for (std::size_t c = 0; c <= full + 2; ++c) rooms.push_back(c);
            } else {
              for (std::size_t c : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9}})
                rooms.push_back(c);
              for (std::size_t d = 0; d <= 10 && d <= full; ++d) rooms.push_back(full - d);
              for (int i = 0; i < 6; ++i) rooms.push_back(rng() % (full + 1));
              rooms.push_back(full + 64);
            }
            for (std::size_t room : rooms) ExpectSameAsReference(p, key, room, p.rows.size());
          }
        }
}

TEST(EncodeVariants, WideRowsAcrossVectorAndChunkBoundaries) {
  std::mt19937 rng(77);
  const int widths[] = {15,  16,  17,  31,  32,  33,   63,   64,   65,   127,  128,  129,  255,
                        256, 257, 799, 800, 801, 1023, 1024, 1025, 1100, 2047, 2048, 2049, 3001};
  for (int bits : {4, 8, 24})
    for (int width : widths)
      for (int height : {1, 2, 3})
        for (Pattern pattern : kPatterns) {
          const auto keyColour = static_cast<std::uint32_t>(rng() & 0xFFFFFF);
          const Picture p = MakePicture(width, height, bits, pattern, keyColour, rng);
          for (std::int32_t key : {-1, static_cast<std::int32_t>(keyColour)}) {
            if (::testing::Test::HasFatalFailure()) return;
            const std::size_t full = FullSize(p, key);
            std::vector<std::size_t> rooms = {full, full + 1, full + 200};
            for (std::size_t d = 1; d <= 9 && d <= full; ++d) rooms.push_back(full - d);
            for (int i = 0; i < 12; ++i) rooms.push_back(rng() % (full + 1));
            for (std::size_t room : rooms) ExpectSameAsReference(p, key, room, p.rows.size());
          }
        }
}

// One long row of 24-bit pixels as wide as a record allows, long runs that
// cross many chunks, and the tallest picture there can be.
TEST(EncodeVariants, LargestPictures) {
  std::mt19937 rng(5);
  for (Pattern pattern : {Pattern::longRuns, Pattern::checkered, Pattern::noKey}) {
    const std::uint32_t keyColour = 0x00FF00FF;
    const Picture wide = MakePicture(0xFFFF, 1, 24, pattern, keyColour, rng);
    const std::size_t full = FullSize(wide, static_cast<std::int32_t>(keyColour));
    for (std::size_t room : {full, full - 1, full / 2, full / 3 + 1})
      ExpectSameAsReference(wide, static_cast<std::int32_t>(keyColour), room, wide.rows.size());
  }
  const Picture tall = MakePicture(1, 0x10000, 8, Pattern::random, 0x123456, rng);
  ExpectSameAsReference(tall, 0x123456, 1 << 20, tall.rows.size());
  // Records keep y past 255 in full.
  const Picture high = MakePicture(5, 300, 24, Pattern::random, 0x123456, rng);
  ExpectSameAsReference(high, 0x123456, 1 << 16, high.rows.size());
  // One past the limits of the record fields: nothing is encoded.
  const Picture tooWide = MakePicture(0x10000, 1, 8, Pattern::noKey, 0, rng);
  ExpectSameAsReference(tooWide, -1, 1 << 20, tooWide.rows.size());
  const Picture tooTall = MakePicture(1, 0x10001, 8, Pattern::noKey, 0, rng);
  ExpectSameAsReference(tooTall, -1, 1 << 20, tooTall.rows.size());
}

// Pixel bytes that end early (the top row is stored last), or go on past
// the picture.
TEST(EncodeVariants, PixelSpansCutShortOrLonger) {
  std::mt19937 rng(99);
  for (int bits : {4, 8, 24})
    for (int width : {1, 3, 16, 21, 64, 800})
      for (int height : {1, 2, 3}) {
        const Picture p = MakePicture(width, height, bits, Pattern::random, 0x00FF00FF, rng);
        const std::size_t size = p.rows.size(), stride = size / static_cast<std::size_t>(height);
        for (std::size_t span : {std::size_t{0}, std::size_t{1}, size - 1, size - stride, size - stride + 1,
                                 size - stride - 1, size + 3, size + 64})
          if (span <= size + 64) ExpectSameAsReference(p, 0x00FF00FF, 1 << 16, span);
      }
}

// Other bit counts and empty sizes go through the same checks.
TEST(EncodeVariants, SizesAndBitCountsWithoutRows) {
  Picture p;
  p.rows.assign(64, 0x11);
  for (int bits : {1, 16, 32, 24})
    for (auto [w, h] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-1, 1}, std::pair{2, -3}, std::pair{2, 2}}) {
      p.width = w, p.height = h, p.bits = bits;
      ExpectSameAsReference(p, -1, 64, 64);
    }
}

TEST(EncodeVariants, DefaultIsTheWidestAvailable) {
  EXPECT_TRUE(EncodeIsaAvailable(EncodeIsa::scalar));
  // The widest loops the processor runs, AVX2 where AVX-512 is missing.
  const EncodeIsa best = EncodeIsaAvailable(EncodeIsa::avx512) ? EncodeIsa::avx512
                         : EncodeIsaAvailable(EncodeIsa::avx2) ? EncodeIsa::avx2
                                                               : EncodeIsa::scalar;
  EXPECT_EQ(BestEncodeIsa(), best);
  EXPECT_EQ(EncodeOptions{}.isa, best);
  EXPECT_FALSE(EncodeIsaAvailable(static_cast<EncodeIsa>(7)));
}

// Each variant on its own, by name, so that a processor lacking one shows
// it skipped (the tests above hold every variant it has to the reference
// in one pass): rows of every width class at each key, with room for all,
// one byte too little and half.
class EncodeVariant : public ::testing::TestWithParam<EncodeIsa> {
 protected:
  void SetUp() override {
    if (!EncodeIsaAvailable(GetParam()))
      GTEST_SKIP() << "this processor lacks what the " << Name(GetParam()) << " loops need";
  }
};

TEST_P(EncodeVariant, WritesWhatTheReferenceWrites) {
  std::mt19937 rng(21);
  for (int bits : {4, 8, 24})
    for (int width : {1, 15, 16, 17, 63, 64, 65, 1023, 1024, 1025})
      for (Pattern pattern : kPatterns) {
        const auto keyColour = static_cast<std::uint32_t>(rng() & 0xFFFFFF);
        const Picture p = MakePicture(width, 2, bits, pattern, keyColour, rng);
        for (std::int32_t key : {-1, static_cast<std::int32_t>(keyColour)}) {
          if (::testing::Test::HasFatalFailure()) return;
          const std::size_t full = FullSize(p, key);
          for (std::size_t room : {full, full - std::min<std::size_t>(full, 1), full / 2})
            ExpectSameAsReference(p, key, room, p.rows.size(), {GetParam()});
        }
      }
}

std::string VariantName(const ::testing::TestParamInfo<EncodeIsa>& variant) { return Name(variant.param); }

INSTANTIATE_TEST_SUITE_P(Loops, EncodeVariant, ::testing::ValuesIn(kAllEncodeIsas), VariantName);

// A variant the processor lacks (or no variant at all) runs the portable
// loops instead of faulting, and writes the same bytes.
TEST(EncodeVariants, UnavailableVariantFallsBackToPortable) {
  std::mt19937 rng(3);
  const Picture p = MakePicture(1100, 2, 24, Pattern::random, 0x00FF00FF, rng);
  std::vector<EncodeIsa> missing = {static_cast<EncodeIsa>(7)};
  for (EncodeIsa isa : {EncodeIsa::avx512, EncodeIsa::avx2})
    if (!EncodeIsaAvailable(isa)) missing.push_back(isa);
  const std::size_t full = FullSize(p, 0x00FF00FF);
  std::vector<std::uint8_t> want(full), got(full);
  const EncodeResult ref = ReferenceEncodeRuns(p.rows, p.width, p.height, p.bits, p.palette, 0x00FF00FF, want);
  for (EncodeIsa isa : missing) {
    std::fill(got.begin(), got.end(), kFill);
    const EncodeResult r =
        EncodeRuns(p.rows, p.width, p.height, p.bits, p.palette, 0x00FF00FF, got, EncodeOptions{isa});
    EXPECT_EQ(r.end, ref.end) << static_cast<int>(isa);
    EXPECT_EQ(got, want) << static_cast<int>(isa);
  }
}

}  // namespace
}  // namespace vask
