/*
 * Pins down the text helpers that messages are built with: what each format yields, where output
 * is cut when the buffer is small, and how Japanese literals are encoded in either build.
 * Capacities count the terminator, returned lengths do not.
 */
#include <gtest/gtest.h>

#include "text/text.h"

namespace vask {
namespace {

struct FormatCase {
  const tchar* format;
  // Refers to an array it does not own, which lives as long as cases does; a copy of a case must
  // not outlive it.
  std::initializer_list<FormatArg> args;
  const tchar* expected;
};

TEST(FormatText, FollowsTheConventionsOfTheProgramsMessages) {
  const tchar* path = TX("C:/x/abc.gra");
  // A width pads with spaces and a precision with zeros, but neither cuts a longer number. A
  // conversion without an argument writes nothing.
  const FormatCase cases[] = {
      {TX("%d"), {-42}, TX("-42")},
      {TX("%2d"), {1}, TX(" 1")},
      {TX("%2d"), {124}, TX("124")},
      {TX("%3d"), {5}, TX("  5")},
      {TX("%3d"), {-5}, TX(" -5")},
      {TX("%2.2d"), {5}, TX("05")},
      {TX("%2.2d"), {124}, TX("124")},
      {TX("%2.2X"), {255}, TX("FF")},
      {TX("%2.2X"), {7}, TX("07")},
      {TX("(%3d,%3d)"), {0, 0}, TX("(  0,  0)")},
      {TX("%s の\nReadFile()関数の失敗"), {path}, TX("C:/x/abc.gra の\nReadFile()関数の失敗")},
      {TX("R : %3d (%2.2X h)"), {128, 128}, TX("R : 128 (80 h)")},
      {TX("%d%%"), {50}, TX("50%")},
      {TX("%d and %d"), {1}, TX("1 and ")},
      {TX("%d"), {-2147483647 - 1}, TX("-2147483648")},
  };
  for (const FormatCase& c : cases) {
    tchar buf[128];
    FormatText(buf, std::size(buf), c.format, c.args);
    EXPECT_EQ(tstring(buf), tstring(c.expected)) << "format #" << (&c - cases);
  }
}

TEST(FormatText, NeverWritesPastTheBuffer) {
  tchar buf[8];
  for (tchar& c : buf) c = 'Z';
  // The whole text would be abcdef-12345; a capacity of 5 leaves four characters and the
  // terminator in buf[4], so buf[5] must keep its Z.
  const std::size_t n = FormatText(buf, 5, TX("%s-%d"), {TX("abcdef"), 12345});
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(tstring(buf), tstring(TX("abcd")));
  EXPECT_EQ(buf[5], 'Z');
  EXPECT_EQ(FormatText(buf, 1, TX("abc"), {}), 0u);
  EXPECT_EQ(buf[0], 0);
}

TEST(TextHelpers, CopyAndAppendAreBounded) {
  tchar buf[6];
  EXPECT_EQ(CopyText(buf, std::size(buf), TX("abcdefgh")), 5u);
  EXPECT_EQ(tstring(buf), tstring(TX("abcde")));
  CopyText(buf, std::size(buf), TX("ab"));
  AppendText(buf, std::size(buf), TX("cdefg"));
  EXPECT_EQ(tstring(buf), tstring(TX("abcde")));
  // No terminator lies within the first 3 characters, so the limit itself is returned.
  EXPECT_EQ(TextLength(buf, 3), 3u);
}

TEST(TextBuild, JapaneseTextsHaveTheBuildsEncoding) {
  const tstring caption = TX("ｺﾞﾙｧ");
#if defined(VASK_CODEPAGE_BUILD)
  {
    // Half-width katakana are one byte each in CP932.
    const tstring expected = {'\xBA', '\xDE', '\xD9', '\xA7'};
    EXPECT_EQ(caption, expected);
    const tstring kanji = TX("着色");
    // Two bytes for each kanji, and the second may fall in the ASCII range, as 0x46 does here.
    EXPECT_EQ(kanji, (tstring{'\x92', '\x85', '\x90', '\x46'}));
  }
#else
  EXPECT_EQ(caption, (tstring{0xFF7A, 0xFF9E, 0xFF99, 0xFF67}));
#endif
}

}  // namespace
}  // namespace vask
