/*
 * Pins the conversions from milliseconds since midnight to timer ticks and from ticks to
 * hundredths of a second, and the wait until the next tick. Exact values fix both ends of the day,
 * a walk over its ticks checks the size of the steps, and sample moments tie the wait to both
 * conversions.
 */
#include "platform/TimeOfDay.h"

#include <gtest/gtest.h>

namespace zirks::platform {
namespace {

TEST(TimeOfDay, CountsTimerTicksFromMidnight) {
    EXPECT_EQ(TicksFromMs(0), 0);
    EXPECT_EQ(TicksFromMs(54), 0);
    EXPECT_EQ(TicksFromMs(55), 1);
    EXPECT_EQ(TicksFromMs(60 * 60 * 1000), 65543);
    EXPECT_EQ(TicksFromMs(86399964), 1573039);
    EXPECT_EQ(TicksFromMs(MsPerDay - 1), 1573040);
}

TEST(TimeOfDay, ReportsHundredthsThatStepByFiveOrSix) {
    EXPECT_EQ(HundredthsFromTicks(0), 0);
    EXPECT_EQ(HundredthsFromTicks(1), 5);
    // The last tick of the day shows 23:59:59.99.
    EXPECT_EQ(HundredthsFromTicks(1573040), 8639999);
    int fives = 0;
    int sixes = 0;
    for (std::int64_t tick = 1; tick <= 1573040; ++tick) {
        const int step = HundredthsFromTicks(tick) - HundredthsFromTicks(tick - 1);
        // ASSERT stops at the first bad tick; EXPECT could report the same fault over a million
        // times.
        ASSERT_TRUE(step == 5 || step == 6) << "tick " << tick;
        (step == 5 ? fives : sixes)++;
    }
    EXPECT_GT(fives, 0);
    EXPECT_GT(sixes, 0);
}

// A host sleeps until the clock next moves: never past that moment, never for nothing.
TEST(TimeOfDay, AWaitForTheNextTickEndsExactlyWhenTheClockMoves) {
    for (const std::int64_t ms : std::initializer_list<std::int64_t>{0, 1, 54, 55, 1000, 43200000,
                                                                     86399942, MsPerDay - 2}) {
        const std::int64_t wait = MsUntilNextTick(ms);
        ASSERT_GE(wait, 1);
        const std::int32_t before = HundredthsFromTicks(TicksFromMs(ms));
        // A wait that reaches midnight has no later tick to compare with: MsPerDay - 2 waits 2.
        if (ms + wait < MsPerDay) {
            EXPECT_EQ(TicksFromMs(ms + wait), TicksFromMs(ms) + 1) << ms;
            EXPECT_NE(HundredthsFromTicks(TicksFromMs(ms + wait)), before) << ms;
        }
        // From 0 the wait is 55, and 54 must still be tick 0.
        EXPECT_EQ(TicksFromMs(ms + wait - 1), TicksFromMs(ms)) << ms;
    }
    // The day's last tick lasts until midnight.
    EXPECT_EQ(MsUntilNextTick(MsPerDay - 2), 2);
}

} // namespace
} // namespace zirks::platform
