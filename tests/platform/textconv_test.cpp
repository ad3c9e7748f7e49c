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

}  // namespace
}  // namespace vask
