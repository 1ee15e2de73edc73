/*
 * Checks that a time of day becomes milliseconds since midnight and that decimal text becomes
 * thousandths without rounding errors.
 */
#include "base/ClockText.h"
#include "base/Decimal.h"

#include <gtest/gtest.h>

namespace zirks::base {
namespace {

TEST(ClockText, ParsesATimeOfDay) {
    EXPECT_EQ(ParseClock("12:00:00.00"), 12 * 60 * 60 * 1000);
    EXPECT_EQ(ParseClock("23:59:59.99"), 86399990);
    // The hour may have one digit; minutes and seconds need two, and a fraction needs exactly two.
    EXPECT_EQ(ParseClock("7:05:09.30"), ((7 * 60 + 5) * 60 + 9) * 1000 + 300);
    EXPECT_EQ(ParseClock("00:00:01"), 1000);
    for (const char* bad : {"", "12", "24:00:00.00", "12:60:00.00", "12:00:60.00", "12:00:00.5",
                            "12:00:00.000", "12:0:00.00", "-1:00:00.00", "12:00:00,00", "aa:bb:cc"})
        EXPECT_FALSE(ParseClock(bad)) << bad;
}

TEST(Decimal, RoundsAndCeilsExactly) {
    // A half rounds up: 1000.5 gives 1001. The next text is just below that half, closer than a
    // double can tell, so it must be worked out from the digits.
    EXPECT_EQ(ThousandthsFromDecimal("1.0005"), 1001);
    EXPECT_EQ(ThousandthsFromDecimal("1.00049999999999999999"), 1000);
    EXPECT_EQ(ThousandthsFromDecimal("36000"), 36000000);
    EXPECT_EQ(ThousandthsFromDecimal("3."), 3000);
    EXPECT_EQ(ThousandthsFromDecimal(".25"), 250);
    // With true any remainder counts up, so 0.1 thousandths gives 1, while an exact 0.001 stays 1.
    EXPECT_EQ(ThousandthsFromDecimal("0.0001", true), 1);
    EXPECT_EQ(ThousandthsFromDecimal("0.001", true), 1);
    EXPECT_FALSE(ThousandthsFromDecimal("1.5s"));
}

} // namespace
} // namespace zirks::base
