/*
 * Runs EncodeBitmap over small pictures built in code and checks the run records, their length and
 * the one message box that reports the outcome. Each case gives its pixels top-down; BmpRows turns
 * them into stored rows, and a fresh EditorState and ScriptedUi take the result, so no case sees
 * what another left behind. The run buffer is filled with a marker before the call, which lets the
 * test see where writing stopped.
 */
#include "editor/encoder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/editor/bmp_builder.h"
#include "tests/support/scripted_ui.h"

namespace vask {
namespace {

using testing::BmpRows;
using testing::Words;

// The second line holds the first three colours packed to 5, 6 and 5 bits: 0xFF0000 becomes
// 0xF800. K is the colour the cases use as the transparent one.
constexpr std::uint32_t A = 0xFF0000, B = 0x00FF00, C = 0x0000FF, K = 0x102030;
constexpr std::uint16_t pA = 0xF800, pB = 0x07E0, pC = 0x001F;

const tchar* const kNone = TX("無描画領域なし");
const tchar* const kSome = TX("無描画領域あり");
const tchar* const kEmpty = TX("空です");
const tchar* const kNoneText = TX("無描画領域はありません。\nno pixel is transparent");
const tchar* const kEmptyText =
    TX("全てのピクセルが無描画領域の空っぽ画像を読み込みました。\nall pixels are transparent");

// The count appears in the Japanese and in the English line, so it is passed twice.
tstring SomeText(int n) {
  return Format(TX("%dピクセルが無描画領域となりました。\n%d pixels are transparent"), {n, n});
}

// The expected words are records of x, y and count followed by count packed pixels. A picture
// without an opaque pixel still has one record, 0, 0, 0. A transparent value of -1 means that no
// colour is transparent.
struct EncodeCase {
  const char* name;
  int width, height, bits;
  std::vector<std::uint32_t> palette;
  std::vector<std::uint32_t> pixels;  // top-down
  std::uint8_t pad;
  std::int32_t transparent;
  std::vector<std::uint16_t> words;
  const tchar* caption;
  tstring text;
};

TEST(EncodeBitmap, OutcomesAndRecords) {
  // Take "runs end with their row": K A A gives 1, 0, 2, pA, pA, and A K A gives 0, 1, 1, pA and
  // 2, 1, 1, pA. The A that ends row 0 and the A that starts row 1 are not joined. In "compared
  // before packing", 0xFF0007 and the key 0xFF0000 both pack to 0xF800, yet the pixel stays opaque
  // because the full 24 bits are compared.
  const EncodeCase cases[] = {
      {"1x1 transparent", 1, 1, 24, {}, {K}, 0, static_cast<std::int32_t>(K), {0, 0, 0}, kEmpty, kEmptyText},
      {"2x1 first opaque", 2, 1, 24, {}, {A, K}, 0, static_cast<std::int32_t>(K), {0, 0, 1, pA}, kSome, SomeText(1)},
      {"no transparent pixel: one record per row",
       3,
       2,
       24,
       {},
       {A, B, C, A, A, A},
       0,
       static_cast<std::int32_t>(K),
       {0, 0, 3, pA, pB, pC, 0, 1, 3, pA, pA, pA},
       kNone,
       kNoneText},
      {"runs end with their row",
       3,
       2,
       24,
       {},
       {K, A, A, A, K, A},
       0,
       static_cast<std::int32_t>(K),
       {1, 0, 2, pA, pA, 0, 1, 1, pA, 2, 1, 1, pA},
       kSome,
       SomeText(2)},
      // Padding nibbles and bytes are index 15, the transparent colour: were
      // they read as pixels, the box would count them.
      {"4-bit odd width",
       3,
       2,
       4,
       {K, A, B, C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, K},
       {1, 2, 3, 3, 2, 1},
       0xFF,
       static_cast<std::int32_t>(K),
       {0, 0, 3, pA, pB, pC, 0, 1, 3, pC, pB, pA},
       kNone,
       kNoneText},
      {"8-bit with gaps",
       5,
       2,
       8,
       {K, A},
       {1, 1, 0, 1, 1, 0, 0, 0, 0, 0},
       0,
       static_cast<std::int32_t>(K),
       {0, 0, 2, pA, pA, 3, 0, 2, pA, pA},
       kSome,
       SomeText(6)},
      {"8-bit: every index of the key colour is transparent",
       3,
       1,
       8,
       {K, A, K},
       {0, 1, 2},
       0,
       static_cast<std::int32_t>(K),
       {1, 0, 1, pA},
       kSome,
       SomeText(2)},
      {"compared before packing", 1, 1, 24, {}, {0xFF0007}, 0, 0xFF0000, {0, 0, 1, 0xF800}, kNone, kNoneText},
      {"no transparent colour keeps white opaque",
       2,
       1,
       24,
       {},
       {0xFFFFFF, 0xFFFFFF},
       0,
       -1,
       {0, 0, 2, 0xFFFF, 0xFFFF},
       kNone,
       kNoneText},
      {"a picture with no row", 2, 0, 24, {}, {}, 0, -1, {0, 0, 0}, kEmpty, kEmptyText},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorState s;
    s.Create();
    std::fill(s.encoded.runs.begin(), s.encoded.runs.end(), std::uint8_t{0xAB});
    // The case's table overwrites just the front of the state's palette; the 24-bit cases have
    // none and copy nothing.
    std::copy(c.palette.begin(), c.palette.end(), s.palette.begin());
    ScriptedUi ui;
    const std::vector<std::uint8_t> rows = BmpRows(c.width, c.height, c.bits, c.pixels, c.pad);
    EncodeBitmap(s, ui, rows, c.transparent, c.width, c.height, c.bits);

    EXPECT_EQ(s.encoded.wordCount, static_cast<std::int32_t>(c.words.size()));
    // The end is counted in bytes and wordCount in 16-bit words, hence the factor 2. This one is
    // an ASSERT because the next lines cut and index the buffer by it.
    ASSERT_EQ(s.encoded.end, 2 * c.words.size());
    EXPECT_EQ(Words(std::span(s.encoded.runs).first(s.encoded.end)), c.words);
    EXPECT_EQ(s.encoded.runs[s.encoded.end], 0xAB);  // nothing behind the end is touched
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.LastBox().caption, tstring(c.caption));
    EXPECT_EQ(ui.LastBox().text, c.text);
    EXPECT_EQ(ui.LastBox().flags, 64u);
    EXPECT_EQ(ui.LastBox().owner, kMainWindow);
  }
}

}  // namespace
}  // namespace vask
