#include "app/common/PageAddress.h"

#include <gtest/gtest.h>

namespace zirks::app {
namespace {

TEST(PageAddress, TakesTheParametersThePageKnows) {
    std::string error;
    const auto options = ParsePageAddress("clock=12%3A00%3A00.00&level=7&demo&board", error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->ClockMs, 12 * 3600 * 1000);
    EXPECT_EQ(options->Level, 7);
    EXPECT_TRUE(options->Demo);
    EXPECT_TRUE(options->Board);

    const auto none = ParsePageAddress("", error);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->ClockMs);
    EXPECT_FALSE(none->Level);
    EXPECT_FALSE(none->Demo);
    EXPECT_FALSE(none->Board);
}

TEST(PageAddress, NamesWhatIsWrong) {
    struct Case {
        const char* query;
        const char* error;
    };
    const Case cases[] = {
        // A NUL inside a value no longer cuts it short.
        {"level=7%00xyz", R"(level="7\x00xyz" is not a level (a whole number from 1 to 32))"},
        {"clock=12:00:00.00%00junk",
         R"(clock="12:00:00.00\x00junk" is not a time of day HH:MM:SS.cc)"},
        {"levle=7", R"(unknown parameter "levle" (the page knows level, clock, demo and board))"},
        {"level=7&level=8", "level is given twice"},
        {"level=+7", R"(level=" 7" is not a level (a whole number from 1 to 32))"},
        {"level=0x7", R"(level="0x7" is not a level (a whole number from 1 to 32))"},
        {"level=%7", R"("level=%7" has a % that is not followed by two hexadecimal digits)"},
        {"demo=1", R"(demo="1": demo takes no value)"},
        {"board=all", R"(board="all": board takes no value)"},
        {"clock=25:00:00.00", R"(clock="25:00:00.00" is not a time of day HH:MM:SS.cc)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParsePageAddress(c.query, error)) << c.query;
        EXPECT_EQ(error, c.error) << c.query;
    }
}

} // namespace
} // namespace zirks::app
