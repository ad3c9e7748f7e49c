/*
 * Checks how the 64 greys of 16-bit colour are repainted by a colour scheme, and how schemes are
 * stored, named, stepped through and shown. A grey pixel's slot and the scheme number pick a
 * colour from the flat kSchemeTable; other pixels keep their plain expansion. SchemeColour reads
 * that table with the same one-based numbers, so the stored colours are tested apart from the
 * pixel path. Scheme 0 is the unpainted state: it has a name but no row in the table, hence 41
 * names beside 40 schemes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "core/colouring.h"
#include "core/render.h"
#include "platform/textconv.h"

namespace vask {
namespace {

using Row = std::array<std::uint32_t, 32>;  // one colour per slot pair

// Entries 0 to 16 are black, so slots 1 to 34 vanish and slot 35 is the first with another colour,
// 0x101010.
constexpr Row kScheme1 = {0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000,
                          0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000,
                          0x000000, 0x101010, 0x212021, 0x313031, 0x424142, 0x525152, 0x636163, 0x737173,
                          0x848284, 0x949294, 0xA5A2A5, 0xB5B2B5, 0xC6C3C6, 0xD6D3D6, 0xE7E3E7, 0xF7F3F7};
constexpr Row kScheme2 = {0x000000, 0x080000, 0x180000, 0x290400, 0x390400, 0x4A0800, 0x5A0800, 0x6B0C00,
                          0x7B0C00, 0x8C1000, 0x9C1000, 0xAD1400, 0xBD1400, 0xCE1808, 0xDE1808, 0xEF1C08,
                          0xFF1C08, 0xFF2C18, 0xFF3829, 0xFF4939, 0xFF5542, 0xFF6552, 0xFF7163, 0xFF8273,
                          0xFF8E84, 0xFF9E94, 0xFFAAA5, 0xFFBAB5, 0xFFC7C6, 0xFFD7D6, 0xFFE3E7, 0xFFF3F7};
// Neighbouring entries may repeat: 16 and 17 are both 0xDEDFDE, so slots 33 to 36 share one
// colour.
constexpr Row kScheme3 = {0x000000, 0x080C08, 0x181818, 0x292829, 0x313431, 0x424542, 0x525152, 0x636163,
                          0x6B6D6B, 0x7B797B, 0x8C8A8C, 0x949694, 0xA5A6A5, 0xB5B2B5, 0xC6C3C6, 0xCECFCE,
                          0xDEDFDE, 0xDEDFDE, 0xE7E3E7, 0xE7E3E7, 0xE7E7E7, 0xE7E7E7, 0xEFEBEF, 0xEFEBEF,
                          0xEFEFEF, 0xF7F3F7, 0xF7F3F7, 0xF7F7F7, 0xF7F7F7, 0xFFFBFF, 0xFFFBFF, 0xFFFFFF};

// Both numbers start at 1 and neither is range-checked. With 64 slots to a scheme, scheme 2 slot 3
// is element 64 * 1 + 2 = 66.
std::uint32_t SchemeColour(int scheme, int slot) {
  return kSchemeTable[static_cast<std::size_t>(kGreySlots) * static_cast<std::size_t>(scheme - 1) +
                      static_cast<std::size_t>(slot - 1)];
}

// True when some 16-bit pixel expands to this colour. Checked against the
// channel formulas directly rather than through the renderer's tables.
bool IsExpandable(std::uint32_t colour) {
  if ((colour >> 24) != 0) return false;
  auto hasLevel = [](unsigned channel, unsigned bits) {
    for (unsigned v = 0; v < (1u << bits); ++v) {
      // The high bits are repeated in the low ones so that the levels reach 255: five bits give 31
      // -> 248 | 7, six bits give 63 -> 252 | 3.
      const unsigned level = bits == 5 ? ((v << 3) | (v >> 2)) : ((v << 2) | (v >> 4));
      if (level == channel) return true;
    }
    return false;
  };
  return hasLevel((colour >> 16) & 0xFF, 5) && hasLevel((colour >> 8) & 0xFF, 6) && hasLevel(colour & 0xFF, 5);
}

// Slots 2j - 1 and 2j must hold the same colour, which is what lets a Row list 32 entries for 64
// slots.
TEST(ColouringSchemes, EverySchemeKeepsTheStoredColourRules) {
  for (int s = 1; s <= kSchemeCount; ++s) {
    SCOPED_TRACE(testing::Message() << "scheme " << s);
    EXPECT_EQ(SchemeColour(s, 1), 0x000000u);
    EXPECT_EQ(SchemeColour(s, 2), 0x000000u);
    for (int j = 1; j <= 32; ++j) {
      EXPECT_EQ(SchemeColour(s, 2 * j - 1), SchemeColour(s, 2 * j)) << "pair " << j;
      EXPECT_TRUE(IsExpandable(SchemeColour(s, 2 * j)))
          << "pair " << j << std::hex << " colour 0x" << SchemeColour(s, 2 * j);
    }
  }
  // Schemes 13 and 34 repeat scheme 3, and 40 repeats 4, so a change to row 3 or 4 has to be made
  // in its copies too.
  for (int k = 1; k <= kGreySlots; ++k) {
    EXPECT_EQ(SchemeColour(13, k), SchemeColour(3, k)) << "slot " << k;
    EXPECT_EQ(SchemeColour(34, k), SchemeColour(3, k)) << "slot " << k;
    EXPECT_EQ(SchemeColour(40, k), SchemeColour(4, k)) << "slot " << k;
  }
}

TEST(ColouringSchemes, TheFixedRowsAreStoredAsGiven) {
  const Row* rows[] = {&kScheme1, &kScheme2, &kScheme3};
  for (int s = 1; s <= 3; ++s) {
    for (int j = 1; j <= 32; ++j) {
      const std::uint32_t want = (*rows[s - 1])[static_cast<std::size_t>(j - 1)];
      EXPECT_EQ(SchemeColour(s, 2 * j - 1), want) << "scheme " << s << " pair " << j;
      EXPECT_EQ(SchemeColour(s, 2 * j), want) << "scheme " << s << " pair " << j;
    }
  }
}

// Characters as the user sees them: UTF-16 units in the UTF-16 build,
// decoded code points in the code-page build (where bytes would overcount).
std::size_t CharacterCount(const tchar* text) {
  if constexpr (kCodePageBuild) {
    std::string utf8;
    // A failed conversion counts as 0 characters, which then fails the lower bound in the name
    // test.
    if (!TextToUtf8(text, utf8)) return 0;
    std::size_t n = 0;
    for (unsigned char c : utf8)
      if ((c & 0xC0) != 0x80) ++n;
    return n;
  } else {
    return tstring_view(text).size();
  }
}

TEST(ColouringSchemes, NamesAreNoneThenShortCharacterNames) {
  EXPECT_EQ(std::size(kSchemeNames), 41u);
  EXPECT_EQ(tstring(kSchemeNames[0]), tstring(TX("none")));
  for (int i = 1; i < kSchemeTotal; ++i) {
    // An assert, because the next line reads through the pointer.
    ASSERT_NE(kSchemeNames[i], nullptr);
    const std::size_t n = CharacterCount(kSchemeNames[i]);
    EXPECT_GE(n, 3u) << "name " << i << " " << ToUtf8Lossy(kSchemeNames[i]);
    EXPECT_LE(n, 9u) << "name " << i << " " << ToUtf8Lossy(kSchemeNames[i]);
  }
}

// Green has six bits, red and blue five, so a grey is a pixel whose red and blue both equal half
// its green, rounded down, and its slot is green + 1. 0x8410 splits into 16, 32, 16 and gets slot
// 33.
TEST(GreySlotMap, HoldsExactlyOneGreyPerGreenValue) {
  const auto& map = GreySlotMap();
  std::array<int, 65> seen{};
  int greys = 0;
  for (unsigned v = 0; v < 65536; ++v) {
    if (map[v] == 0) continue;
    ++greys;
    // Stops the test before a larger slot could index past the 65 counters.
    ASSERT_LE(map[v], 64) << std::hex << v;
    ++seen[map[v]];
  }
  EXPECT_EQ(greys, 64);
  for (int s = 1; s <= 64; ++s) EXPECT_EQ(seen[static_cast<std::size_t>(s)], 1) << "slot " << s;

  struct Case {
    std::uint16_t pixel;
    int slot;
  };
  const Case cases[] = {
      {0x0000, 1},
      {0x0020, 2},
      {0x0841, 3},
      {0x0861, 4},
      {0x7BEF, 32},
      {0x8410, 33},
      {0xFFDF, 63},
      {0xFFFF, 64},
      // Off by one field from a grey: not greys.
      {0x0840, 0},
      {0x0821, 0},
      {0x0001, 0},
      {0x0800, 0},
      {0xFFFE, 0},
      {0xF7FF, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(map[c.pixel], c.slot) << std::hex << "pixel 0x" << c.pixel;
}

TEST(RecolourGrey, ReplacesOnlyGreysAndOnlyUnderAScheme) {
  for (int s = 1; s <= kSchemeCount; ++s) {
    EXPECT_EQ(RecolourGrey(0x0000, s), 0x000000u) << "scheme " << s;
    EXPECT_EQ(RecolourGrey(0x0020, s), 0x000000u) << "scheme " << s;
    // Non-greys keep their plain expansion under every scheme.
    EXPECT_EQ(RecolourGrey(0x0840, s), 0x080800u) << "scheme " << s;
    EXPECT_EQ(RecolourGrey(0xF800, s), 0xFF0000u) << "scheme " << s;
  }
  // 0xFFFF is slot 64, so pair 32 and the last entry of kScheme1.
  EXPECT_EQ(RecolourGrey(0xFFFF, 1), 0xF7F3F7u);
  EXPECT_EQ(RecolourGrey(0x0841, 2), 0x080000u);
  EXPECT_EQ(RecolourGrey(0x0861, 2), 0x080000u);  // the odd green bit does not matter
  EXPECT_EQ(RecolourGrey(0x7BEF, 1), 0x000000u);  // slot 32 is still in scheme 1's dark half
  EXPECT_EQ(RecolourGrey(0x8410, 1), 0x000000u);
  EXPECT_EQ(RecolourGrey(0x8C51, 1), 0x101010u);  // slot 35
  EXPECT_EQ(RecolourGrey(0xFFFF, 3), 0xFFFFFFu);
  // The last element of the table belongs to scheme 40, slot 64.
  EXPECT_EQ(RecolourGrey(0xFFFF, 40), kSchemeTable.back());

  // Index 0 changes nothing, greys included.
  for (unsigned v = 0; v < 65536; v += 7)
    EXPECT_EQ(RecolourGrey(static_cast<std::uint16_t>(v), 0), ExpandRgb565(static_cast<std::uint16_t>(v)))
        << std::hex << v;
  // The step of 7 above skips both of these values (65535 and 2113 are not multiples of it), so
  // they are checked separately.
  EXPECT_EQ(RecolourGrey(0xFFFF, 0), 0xFFFFFFu);
  EXPECT_EQ(RecolourGrey(0x0841, 0), 0x080808u);
}

TEST(SchemeKeys, StopAtTheEndsWithoutWrapping) {
  struct Case {
    int from, next, previous;
  };
  const Case cases[] = {{0, 1, 0}, {1, 2, 0}, {20, 21, 19}, {39, 40, 38}, {40, 40, 39}};
  for (const Case& c : cases) {
    EXPECT_EQ(NextScheme(c.from), c.next) << c.from;
    EXPECT_EQ(PreviousScheme(c.from), c.previous) << c.from;
  }
}

TEST(FormatSchemeStatus, ShowsNumberTotalAndName) {
  struct Case {
    int index;
    const tchar* expected;
  };
  // The number shown is the index plus one, padded to two places: index 0 reads as 1 of 41.
  const Case cases[] = {
      {0, TX("graの着色方法 =  1/41 none")},          {1, TX("graの着色方法 =  2/41 影のゾルン")},
      {8, TX("graの着色方法 =  9/41 ラグネ")},        {9, TX("graの着色方法 = 10/41 ラグネ2P")},
      {40, TX("graの着色方法 = 41/41 ガルドフ初期")},
  };
  for (const Case& c : cases) {
    tchar buf[128];
    // The return value is the length in tchar units without the terminator, so in the code-page
    // build it can exceed the number of characters.
    const std::size_t n = FormatSchemeStatus(buf, std::size(buf), c.index);
    EXPECT_EQ(tstring(buf), tstring(c.expected)) << "index " << c.index;
    EXPECT_EQ(n, tstring_view(c.expected).size()) << "index " << c.index;
  }
  // The keys at the ends leave the text as it was.
  tchar before[128], after[128];
  FormatSchemeStatus(before, std::size(before), 40);
  FormatSchemeStatus(after, std::size(after), NextScheme(40));
  EXPECT_EQ(tstring(before), tstring(after));
  FormatSchemeStatus(before, std::size(before), 0);
  FormatSchemeStatus(after, std::size(after), PreviousScheme(0));
  EXPECT_EQ(tstring(before), tstring(after));
}

}  // namespace
}  // namespace vask
