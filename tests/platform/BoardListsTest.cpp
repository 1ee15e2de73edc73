#include "platform/BoardLists.h"

#include <gtest/gtest.h>

namespace zirks::platform {
namespace {

TEST(BoardLists, ReadsEachListByItsOneNameAndNothingElse) {
    using Kind = BoardList::Kind;
    for (const BoardList list :
         {BoardList{Kind::All}, BoardList{Kind::Today}, BoardList{Kind::Week},
          BoardList{Kind::Level, 1}, BoardList{Kind::Level, 32}})
        EXPECT_EQ(ParseBoardList(BoardListName(list)), list) << BoardListName(list);
    // A level in other digits still names its list, written back the one way.
    EXPECT_EQ(BoardListName(*ParseBoardList("level-07")), "level-7");
    for (const char* bad : {"", "All", " all", "day", "level-", "level-0", "level-33", "level-+5",
                            "level--1", "level-1x", "level-0100", "level-1 "})
        EXPECT_FALSE(ParseBoardList(bad)) << bad;
    EXPECT_EQ(BoardListChoices(), "all, today, week or level-1 to level-32");
}

} // namespace
} // namespace zirks::platform
