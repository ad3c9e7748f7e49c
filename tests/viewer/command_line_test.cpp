#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "tests/support/scripted_ui.h"
#include "viewer/command_line.h"

namespace vask {
namespace {

struct Parsed {
  int startKind = -1;
  std::array<tstring, 3> paths;
};

Parsed Parse(const tstring& text) {
  auto s = std::make_unique<ViewerState>();
  // Leftovers from before must go whatever the outcome.
  for (auto& b : s->dialogPath) CopyText(b.data(), b.size(), TX("stale"));
  Parsed p;
  ParseCommandLine(text.c_str(), *s, p.startKind);
  for (int k = 0; k < 3; ++k) p.paths[k] = tstring(s->dialogPath[k].data());
  return p;
}

struct Case {
  const char* name;
  tstring text;
  int startKind;
  tstring path;  // expected in the kind's buffer; the others stay empty
};

class CommandLineTable : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTable, FillsOnlyTheBufferOfTheKind) {
  const Case& c = GetParam();
  const Parsed p = Parse(c.text);
  EXPECT_EQ(p.startKind, c.startKind);
  for (int k = 0; k < 3; ++k) {
    const tstring expected = (c.startKind == k + 1) ? c.path : tstring();
    EXPECT_EQ(U8(p.paths[k]), U8(expected)) << "buffer " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTable,
    ::testing::Values(
        Case{"empty", TX(""), 0, TX("")},
        Case{"upperCaseExtension", TX("C:\\sprites\\hero.SPR"), 1, TX("C:\\sprites\\hero.SPR")},
        Case{"gra", TX("C:\\sprites\\hero.gra"), 2, TX("C:\\sprites\\hero.gra")},
        Case{"bareFolderAndExtension", TX("C:\\sprites\\.eft"), 3, TX("C:\\sprites\\.eft")},
        Case{"mixedCase", TX("C:\\x\\y.eFt"), 3, TX("C:\\x\\y.eFt")},
        Case{"slashIsAFolderToo", TX("/home/me/hero.gra"), 2, TX("/home/me/hero.gra")},
        Case{"quotedWithBlanks", TX("\"C:\\my sprites\\hero.gra\""), 2, TX("C:\\my sprites\\hero.gra")},
        Case{"quotesAnywhere", TX("C:\\a\"\"\\b\".spr"), 1, TX("C:\\a\\b.spr")},
        Case{"twoQuotedPathsAreOneText", TX("\"C:\\a\\x.spr\" \"C:\\b\\y.eft\""), 3, TX("C:\\a\\x.spr C:\\b\\y.eft")},
        Case{"noFolder", TX("hero.spr"), 0, TX("")}, Case{"otherExtension", TX("C:\\sprites\\hero.bmp"), 0, TX("")},
        Case{"trailingBlank", TX("C:\\sprites\\hero.spr "), 0, TX("")}, Case{"twoUnits", TX("\\a"), 0, TX("")},
        Case{"threeUnitsTooShortForAnExtension", TX("\\ab"), 0, TX("")},
        Case{"quoteBeforeFolder", TX("\"\\.spr"), 1, TX("\\.spr")},
        Case{"quotesLeaveTooLittle", TX("\"\"\\a"), 0, TX("")}, Case{"dotMustBeADot", TX("C:\\x\\yxspr"), 0, TX("")}),
    [](const auto& param) { return std::string(param.param.name); });

tstring Repeat(tchar c, std::size_t n) { return tstring(n, c); }

TEST(CommandLine, LengthLimitsCountTheTextAsReceivedQuotesIncluded) {
  // "C:\" + name + ".spr": 3 + n + 4 units.
  const tstring at259 = TX("C:\\") + Repeat('a', 252) + TX(".spr");
  ASSERT_EQ(at259.size(), 259u);
  EXPECT_EQ(Parse(at259).startKind, 1);
  EXPECT_EQ(Parse(at259).paths[0].size(), 259u);

  const tstring at260 = TX("C:\\") + Repeat('a', 253) + TX(".spr");
  EXPECT_EQ(Parse(at260).startKind, 0);

  // 258 units of path in quotes is 260 as received: refused although the
  // path alone would fit.
  const tstring quoted = tstring(TX("\"C:\\")) + Repeat('a', 251) + TX(".spr") + TX("\"");
  ASSERT_EQ(quoted.size(), 260u);
  EXPECT_EQ(Parse(quoted).startKind, 0);
  const tstring quotedFits = tstring(TX("\"C:\\")) + Repeat('a', 250) + TX(".spr") + TX("\"");
  EXPECT_EQ(Parse(quotedFits).startKind, 1);
}

TEST(CommandLine, RefusalEmptiesEveryBuffer) {
  const Parsed p = Parse(TX("hero.spr"));
  EXPECT_EQ(p.startKind, 0);
  for (const tstring& path : p.paths) EXPECT_TRUE(path.empty());
}

TEST(CommandLine, LengthCountsTheBuildsUnits) {
  // 130 kana: 130 UTF-16 units but 260 bytes in CP932.
  tstring path = TX("C:\\");
  for (int i = 0; i < 130; ++i) path += TX("あ");
  path += TX(".gra");
  EXPECT_EQ(Parse(path).startKind, kCodePageBuild ? 0 : 2);
}

TEST(CommandLine, CodePageTrailByte5CCountsAsAFolder) {
  // 表 is 0x95 0x5C in CP932: its trail byte is a backslash to a byte-wise
  // scan, so the code-page build takes a bare file name for a path.
  const Parsed p = Parse(TX("表.spr"));
  if (kCodePageBuild) {
    EXPECT_EQ(p.startKind, 1);
    EXPECT_EQ(p.paths[0], TX("表.spr"));
  } else {
    EXPECT_EQ(p.startKind, 0);
  }
}

TEST(CommandLine, ExtensionFoldingIsAsciiOnly) {
  // Full-width letters are not folded, so ".ＳＰＲ" is no extension in either build.
  EXPECT_EQ(Parse(TX("C:\\x\\hero.ＳＰＲ")).startKind, 0);
}

TEST(CommandLineFromArgs, JoinsArgumentsWithSingleBlanks) {
#if defined(_WIN32)
  GTEST_SKIP() << "narrow arguments are in the ANSI code page on Windows, not UTF-8";
#endif
  const char* none[] = {"vaskview"};
  EXPECT_TRUE(CommandLineFromArgs(1, none).empty());
  // UTF-8 bytes, as the locale hands them over.
  const char* split[] = {"vaskview", "/tmp/my", "sprites/\xE7\x94\xBB\xE5\x83\x8F.gra"};
  EXPECT_EQ(CommandLineFromArgs(3, split), TX("/tmp/my sprites/画像.gra"));
  // Joined, the shell's split path is the one path it was.
  const Parsed p = Parse(CommandLineFromArgs(3, split));
  EXPECT_EQ(p.startKind, 2);
  EXPECT_EQ(p.paths[1], TX("/tmp/my sprites/画像.gra"));
}

// A name the build's text cannot hold exactly (code page 932: a〜b comes
// back as a～b, a¥b as a\b, café as nothing) must not pre-fill the dialog
// with a look-alike, a name that may be another file: the command line is
// refused, and the start shows the box. The UTF-16 build takes them all.
TEST(CommandLineFromArgs, ANameTheBuildCannotHoldIsRefusedNotSwapped) {
#if defined(_WIN32)
  GTEST_SKIP() << "the Windows entry reads its command line as UTF-16";
#endif
  const char* names[] = {"/d/x\xE3\x80\x9Cy.gra", "/d/x\xC2\xA5y.spr", "/d/caf\xC3\xA9.eft"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const char* argv[] = {"vaskview", name};
    bool exact = false;
    const tstring text = CommandLineFromArgs(2, argv, &exact);
    EXPECT_EQ(exact, !kCodePageBuild);
    auto s = std::make_unique<ViewerState>();
    for (auto& b : s->dialogPath) CopyText(b.data(), b.size(), TX("stale"));
    int startKind = -1;
    EXPECT_EQ(ParseGivenCommandLine(text.c_str(), exact, *s, startKind), !kCodePageBuild);
    if (kCodePageBuild) {
      EXPECT_EQ(startKind, kStartNone);
      for (const auto& b : s->dialogPath) EXPECT_EQ(b[0], 0);
    } else {
      ASSERT_GE(startKind, 1);
      EXPECT_EQ(U8(s->dialogPath[startKind - 1].data()), name);
    }
    // --open says the same.
    const char* open[] = {"vaskview", "--open", name};
    EXPECT_EQ(ParseOpenOption(3, open).carried, !kCodePageBuild);
  }
  // A line the rules ignore anyway stays ignored without a word.
  const char* noFolder[] = {"vaskview", "x\xE3\x80\x9Cy.gra"};
  bool exact = true;
  const tstring text = CommandLineFromArgs(2, noFolder, &exact);
  auto s = std::make_unique<ViewerState>();
  int startKind = -1;
  EXPECT_TRUE(ParseGivenCommandLine(text.c_str(), exact, *s, startKind));
  EXPECT_EQ(startKind, kStartNone);
}

// "--" as the first argument ends the options: the path behind it is the
// command line's, even one that starts with '-'. Only a leading one counts:
// inside the path it is part of the path.
TEST(CommandLineFromArgs, ALeadingEndOfOptionsIsNoPartOfThePath) {
  struct ArgsCase {
    std::vector<const char*> args;
    tstring text;
  };
  const ArgsCase cases[] = {
      {{"vaskview", "--", "/d/-x.gra"}, TX("/d/-x.gra")},
      {{"vaskview", "--", "--", "/d/a.gra"}, TX("-- /d/a.gra")},
      {{"vaskview", "--"}, TX("")},
      {{"vaskview", "/d/a", "--", "b.gra"}, TX("/d/a -- b.gra")},
      {{"vaskview", "--/d/a.gra"}, TX("--/d/a.gra")},
  };
  for (const ArgsCase& c : cases)
    EXPECT_EQ(CommandLineFromArgs(static_cast<int>(c.args.size()), c.args.data()), c.text)
        << ::testing::PrintToString(c.args);
}

// The same rule on the one text Windows hands over, quoted or not.
TEST(SkipEndOfOptions, TakesALeadingEndOfOptionsAndItsBlanksOffTheText) {
  const std::pair<tstring, tstring> cases[] = {
      {TX("-- /d/-x.gra"), TX("/d/-x.gra")},
      {TX("--  \t\"C:\\a b\\x.gra\""), TX("\"C:\\a b\\x.gra\"")},
      {TX("\"--\" C:\\x.gra"), TX("C:\\x.gra")},
      {TX("--"), TX("")},
      {TX("\"--\""), TX("")},
      {TX("--/d/a.gra"), TX("--/d/a.gra")},
      {TX("---x.gra"), TX("---x.gra")},
      {TX("\"--x\" a.gra"), TX("\"--x\" a.gra")},
      {TX("/d/a -- b.gra"), TX("/d/a -- b.gra")},
      {TX(""), TX("")},
  };
  for (const auto& [given, rest] : cases) EXPECT_EQ(tstring(SkipEndOfOptions(given.c_str())), rest) << U8(given);
  // What is left is read as any command line: the path pre-fills its kind.
  const Parsed p = Parse(SkipEndOfOptions(TX("-- C:\\x\\-a.gra")));
  EXPECT_EQ(p.startKind, 2);
  EXPECT_EQ(p.paths[1], TX("C:\\x\\-a.gra"));
}

// Both entries find --open's path by one rule, over narrow and wide arguments.
TEST(OpenPathIndex, FindsThePathBehindOpenAndAnEndOfOptions) {
  const wchar_t* wide[] = {L"vaskview.exe", L"--open", L"--", L"-x.gra"};
  EXPECT_EQ(OpenPathIndex(4, wide), 3);
  EXPECT_EQ(OpenPathIndex(3, wide), 3) << "no path behind the --";
  EXPECT_EQ(OpenPathIndex(2, wide), 2) << "no path at all";
  const wchar_t* plain[] = {L"vaskview.exe", L"--open", L"C:\\a.gra"};
  EXPECT_EQ(OpenPathIndex(3, plain), 2);
  const wchar_t* longer[] = {L"vaskview.exe", L"--opener", L"C:\\a.gra"};
  EXPECT_EQ(OpenPathIndex(3, longer), 0);
  const wchar_t* shorter[] = {L"vaskview.exe", L"--ope", L"C:\\a.gra"};
  EXPECT_EQ(OpenPathIndex(3, shorter), 0);
  const wchar_t* dashes[] = {L"vaskview.exe", L"--open", L"---", L"a.gra"};
  EXPECT_EQ(OpenPathIndex(4, dashes), 2) << "--- is a path";
}

// --no-follow comes first or not at all; the rest is read as without it.
TEST(NoFollow, ALeadingNoFollowIsTakenOffAndTheRestReadAsBefore) {
  char program[] = "vaskview", option[] = "--no-follow", open[] = "--open", path[] = "/d/a.gra";
  char* args[] = {program, option, open, path, nullptr};
  int argc = 4;
  char** argv = args;
  ASSERT_TRUE(TakeNoFollow(argc, argv));
  ASSERT_EQ(argc, 3);
  EXPECT_STREQ(argv[0], "vaskview");
  EXPECT_EQ(OpenPathIndex(argc, argv), 2);
  EXPECT_FALSE(TakeNoFollow(argc, argv)) << "once";

  const wchar_t* later[] = {L"vaskview.exe", L"--open", L"--no-follow"};
  int n = 3;
  const wchar_t** w = later;
  EXPECT_FALSE(TakeNoFollow(n, w)) << "behind --open it is the path";
  const wchar_t* longer[] = {L"vaskview.exe", L"--no-follower"};
  const wchar_t** l = longer;
  n = 2;
  EXPECT_FALSE(TakeNoFollow(n, l));

  // The one text Windows hands over.
  const std::pair<tstring, tstring> cases[] = {
      {TX("--no-follow C:\\x\\a.gra"), TX("C:\\x\\a.gra")},
      {TX("\"--no-follow\"  -- C:\\x\\-a.gra"), TX("-- C:\\x\\-a.gra")},
      {TX("--no-follow"), TX("")},
      {TX("--no-followed.gra"), TX("--no-followed.gra")},
      {TX("-- --no-follow"), TX("-- --no-follow")},
  };
  for (const auto& [given, rest] : cases) {
    bool found = false;
    EXPECT_EQ(tstring(SkipNoFollow(given.c_str(), found)), rest) << U8(given);
    EXPECT_EQ(found, rest != given) << U8(given);
  }
}

}  // namespace
}  // namespace vask
