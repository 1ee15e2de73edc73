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
        ASSERT_TRUE(step == 5 || step == 6) << "tick " << tick;
        (step == 5 ? fives : sixes)++;
    }
    EXPECT_GT(fives, 0);
    EXPECT_GT(sixes, 0);
}

} // namespace
} // namespace zirks::platform
