/*
 * Checks how ParsePageAddress turns a page's query string into options. A query it accepts yields
 * a value whose fields hold the known parameters and whose Ignored list holds the names of the
 * others. A query it refuses yields an empty result, and the reason is left in the error string
 * passed by reference.
 */
#include "app/common/PageAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zirks::app {
namespace {

TEST(PageAddress, TakesTheParametersThePageKnows) {
    std::string error;
    // Each %3A decodes to a colon, so the clock reads 12:00:00.00, which is 43,200,000
    // milliseconds after midnight.
    const auto options = ParsePageAddress("clock=12%3A00%3A00.00&level=7&demo&board", error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->ClockMs, 12 * 3600 * 1000);
    EXPECT_EQ(options->Level, 7);
    EXPECT_TRUE(options->Demo);
    EXPECT_TRUE(options->Board);

    // An empty query is valid: Level and ClockMs stay unset rather than becoming zero.
    const auto none = ParsePageAddress("", error);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->ClockMs);
    EXPECT_FALSE(none->Level);
    EXPECT_FALSE(none->Demo);
    EXPECT_FALSE(none->Board);
    EXPECT_TRUE(none->Ignored.empty());
}

// Links shared elsewhere gain parameters of their own; the page passes over them.
TEST(PageAddress, PassesOverParametersItDoesNotKnow) {
    struct Case {
        const char* query;
        std::vector<std::string> ignored;
    };
    // Ignored keeps names without values, in query order and with repeats, so ref given twice is
    // listed twice. The misspelt levle counts as unknown, and its 7 must not reach Level.
    const Case cases[] = {
        {"fbclid=IwAR3xYz_09-aB", {"fbclid"}},
        {"utm_source=news%20letter&utm_medium=social", {"utm_source", "utm_medium"}},
        {"ref=", {"ref"}},
        {"levle=7&ref&ref", {"levle", "ref", "ref"}},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto options = ParsePageAddress(c.query, error);
        ASSERT_TRUE(options) << c.query << ": " << error;
        EXPECT_EQ(options->Ignored, c.ignored) << c.query;
        EXPECT_FALSE(options->Level) << c.query;
    }
    std::string error;
    // An unknown name in the middle does not end the parse: demo after it still takes effect.
    const auto mixed = ParsePageAddress("level=7&utm_medium=social&demo", error);
    ASSERT_TRUE(mixed) << error;
    EXPECT_EQ(mixed->Level, 7);
    EXPECT_TRUE(mixed->Demo);
    EXPECT_EQ(mixed->Ignored, std::vector<std::string>{"utm_medium"});
}

TEST(PageAddress, NamesWhatIsWrong) {
    struct Case {
        const char* query;
        const char* error;
    };
    // In the raw strings \x00 is four plain characters, so the expected text holds no real NUL. A
    // '+' decodes to a space, hence the " 7" reported for level=+7. Unknown parameters are passed
    // over only when well formed: a NUL or a bad % in them still refuses the whole query.
    const Case cases[] = {
        // A NUL inside a value no longer cuts it short.
        {"level=7%00xyz", R"(level="7\x00xyz" is not a level (a whole number from 1 to 32))"},
        {"clock=12:00:00.00%00junk",
         R"(clock="12:00:00.00\x00junk" is not a time of day HH:MM:SS.cc)"},
        {"fbclid=a%00b", R"(the parameter "fbclid" has a NUL in its value)"},
        {"ref%00=1", R"(the parameter name "ref\x00" holds a NUL)"},
        {"utm_source=%zz",
         R"("utm_source=%zz" has a % that is not followed by two hexadecimal digits)"},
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
