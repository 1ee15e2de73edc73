/*
 * Checks that text is read as a whole number only when it is nothing but digits, with a sign where
 * one is allowed, and lies within the given range, and that the local date and time have a fixed
 * layout.
 */
#include "base/Bounded.h"
#include "base/LocalDate.h"

#include <gtest/gtest.h>

#include <limits>

namespace zirks::base {
namespace {

TEST(Bounded, ReadsDecimalDigitsWithTheAllowedSignWithinTheRange) {
    struct Case {
        const char* text;
        Sign sign;
        std::optional<std::int64_t> value;
    };
    constexpr auto no = std::nullopt;
    const Case cases[] = {
        {"0", Sign::None, 0},
        {"32", Sign::None, 32},
        {"007", Sign::None, 7},
        {"33", Sign::None, no},
        {"", Sign::None, no},
        {"+5", Sign::None, no},
        {"+5", Sign::Plus, 5},
        {"-5", Sign::Plus, no},
        {"-5", Sign::Either, -5},
        {"-", Sign::Either, no},
        {"+", Sign::Plus, no},
        {" 5", Sign::None, no},
        {"5 ", Sign::None, no},
        {"0x10", Sign::None, no},
        {"1.5", Sign::None, no},
        {"1e3", Sign::None, no},
        {"99999999999999999999999", Sign::None, no},
        {"9223372036854775807", Sign::None, no}, // above the range asked for
        {"-9223372036854775809", Sign::Either, no},
    };
    // The range reaches down to -40 so that \"-5\" is refused for its sign and not for its size,
    // while \"33\" is refused for its size alone.
    for (const Case& c : cases)
        EXPECT_EQ(ParseBounded(c.text, -40, 32, c.sign), c.value) << c.text;
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(ParseBounded("9223372036854775807", 0, highest), highest);
    EXPECT_EQ(ParseBounded("9223372036854775808", 0, highest), no);
    // The lowest value has no positive counterpart in 64 bits, so reading the digits first and
    // negating them afterwards would overflow.
    EXPECT_EQ(ParseBounded("-9223372036854775808", lowest, 0, Sign::Either), lowest);
    EXPECT_EQ(ParseBoundedAs<std::int32_t>("2147483647", 0, 2'147'483'647), 2'147'483'647);
    EXPECT_EQ(ParseBoundedAs<std::int32_t>("2147483648", 0, 2'147'483'647), no);
}

TEST(LocalDate, IsTheShapeEachFileWrites) {
    const std::string date = LocalDate();
    const std::string time = LocalDateTime();
    // The sizes are asserted before the indexing below: 10 characters for the date, then 'T' and 8
    // for the time make 19.
    ASSERT_EQ(date.size(), 10u) << date;
    ASSERT_EQ(time.size(), 19u) << time;
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[7], '-');
    EXPECT_EQ(time[10], 'T');
    EXPECT_EQ(time[13], ':');
    EXPECT_EQ(time[16], ':');
}

} // namespace
} // namespace zirks::base
