// File names between the file system's bytes and the build's text: a name
// comes through only when it comes back to the same bytes, never as a
// look-alike that may name another file.
#include <gtest/gtest.h>

#include <string>

#include "platform/textconv.h"
#include "tests/support/fixtures.h"

namespace vask {
namespace {

// Names in UTF-8, the locale's bytes here (on Windows, the bytes of the
// UTF-16 name). Code page 932 holds the first ones exactly; the others it
// either lacks or turns into a look-alike on the way there or back.
struct NameCase {
  const char* name;
  bool codePageHoldsIt;
};
constexpr NameCase kNames[] = {
    {"hero.gra", true},
    {"\xE7\x94\xBB\xE5\x83\x8F.gra", true},  // 画像.gra
    {"x\xEF\xBD\x9Ey.gra", true},            // x～y.gra (U+FF5E, CP932 8160)
    {"\xEF\xBD\xB6\xEF\xBE\x9E.spr", true},  // half-width ｶﾞ
    {"x\xE3\x80\x9Cy.gra", false},           // x〜y.gra (U+301C, comes back as U+FF5E)
    {"x\xC2\xA5y.gra", false},               // x¥y.gra (comes back as x\y.gra)
    {"x\xE2\x80\x96y.gra", false},           // x‖y.gra (U+2016, comes back as U+2225)
    {"x\xE2\x88\x92y.gra", false},           // x−y.gra (U+2212, comes back as U+FF0D)
    {"x\xC2\xA2y.gra", false},               // x¢y.gra (comes back as U+FFE0)
    {"caf\xC3\xA9_\xC3\xA9.gra", false},     // café_é.gra: no é in code page 932
    {"\xF0\x9F\x98\x80.eft", false},         // 😀.eft, beyond the BMP
};

TEST(LocalePathToText, TakesOnlyNamesThatComeBackToTheSameBytes) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.name);
    tstring text;
    const bool taken = LocalePathToText(c.name, text);
    EXPECT_EQ(taken, !kCodePageBuild || c.codePageHoldsIt);
    if (!taken) continue;
    std::string back;
    ASSERT_TRUE(TextToLocalePath(text, back));
    EXPECT_EQ(back, c.name);
  }
}

// The UTF-8 steps every system's conversions share.
TEST(Utf8, EachCodePointComesBackFromItsBytes) {
  const struct {
    char32_t c;
    const char* bytes;
  } cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x3042, "\xE3\x81\x82"},
      {0xD800, "\xED\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    std::string out = "x";
    AppendUtf8(c.c, out);
    EXPECT_EQ(out, std::string("x") + c.bytes);
    std::size_t i = 1;
    char32_t back = 0;
    ASSERT_TRUE(NextUtf8(out, i, back));
    EXPECT_EQ(back, c.c);
    EXPECT_EQ(i, out.size());
  }
}

TEST(Utf8, MalformedSequencesAreRefusedWhereTheyStart) {
  for (const char* bad : {"\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xF0\x80\x80\x80",
                          "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xC3", "\xE3\x81", "\xE3\x41\x82", "\xFF"}) {
    SCOPED_TRACE(bad);
    const std::string in = std::string("a") + bad;
    std::size_t i = 1;
    char32_t c = 0x55;
    EXPECT_FALSE(NextUtf8(in, i, c));
    EXPECT_EQ(i, 1u);
    EXPECT_EQ(c, 0x55u);
  }
  std::size_t end = 0;
  char32_t c = 0;
  EXPECT_FALSE(NextUtf8("", end, c));
}

}  // namespace
}  // namespace vask
