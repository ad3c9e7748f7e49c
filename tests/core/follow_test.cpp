// The follower's small texts: the name of a followed file and a box's text
// put on one status-bar line.
#include <gtest/gtest.h>

#include "core/follow.h"

namespace vask {
namespace {

TEST(FollowTexts, TheNameIsWhatFollowsTheLastFolderSeparator) {
  EXPECT_EQ(FileNameOf(TX("/home/u/hero.gra")), TX("hero.gra"));
  EXPECT_EQ(FileNameOf(TX("C:\\sprites\\hero.gra")), TX("hero.gra"));
  EXPECT_EQ(FileNameOf(TX("hero.gra")), TX("hero.gra"));
  EXPECT_EQ(FileNameOf(TX("/d/")), TX(""));
  // 表 is 0x95 0x5C in code page 932: its second byte is no separator there.
  EXPECT_EQ(FileNameOf(TX("C:\\x\\表.gra")), TX("表.gra"));
}

TEST(FollowTexts, OneLineJoinsLinesAndBlanksWithOneBlank) {
  EXPECT_EQ(OneLine(TX("a.gra の\nキャンバスサイズが変です。")), TX("a.gra の キャンバスサイズが変です。"));
  EXPECT_EQ(OneLine(TX("x \n\n   又は\n\nz\n")), TX("x 又は z"));
  EXPECT_EQ(OneLine(TX("\n lead")), TX("lead"));
}

}  // namespace
}  // namespace vask
