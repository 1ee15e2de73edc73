/*
 * Checks that the fall deadline, kept in seconds since midnight, still works when the clock drops
 * from 86400 back to 0. One test plays on across midnight and measures the gaps between fall
 * steps. The others start at 00:00, plant a deadline by hand and call FallTick directly, for a
 * deadline left behind, one beyond 24:00 and one simply ahead.
 */
#include "GameTesting.h" // IWYU pragma: keep (the suite's test host and gtest)

#include "base/ClockText.h"

#include <vector>

namespace zirks::testing {
namespace {

// Gives milliseconds since midnight. The text must be a time that ParseClock accepts, as the
// result is dereferenced unchecked.
std::int64_t At(const char* clock) {
    return *base::ParseClock(clock);
}

TEST(Midnight, AGamePlayedAcrossMidnightKeepsFallingAtItsPace) {
    // Some of these starts leave the last deadline before midnight beyond 24:00.
    for (const char* start : {"23:59:58.00", "23:59:58.05", "23:59:58.10", "23:59:58.15",
                              "23:59:58.20", "23:59:58.25", "23:59:58.30", "23:59:58.35"}) {
        TestHost host("", At(start));
        Game game{host};
        game.StartUp();
        std::vector<std::int64_t> stepsAt;
        std::vector<std::int64_t> timesOfDay;
        while (host.ElapsedMs() < 4000) {
            const int row = game.Current.Row;
            game.MainLoopPass();
            if (game.Current.Row != row) {
                stepsAt.push_back(host.ElapsedMs());
                timesOfDay.push_back(host.TimeOfDayMs());
            }
        }
        ASSERT_GE(stepsAt.size(), 9u) << start;
        // Together these two bounds show that steps fell on both sides of midnight: the first late
        // in the old day, the last early in the new one.
        EXPECT_GT(timesOfDay.front(), At("23:59:58.00")) << start;
        EXPECT_LT(timesOfDay.back(), At("00:00:03.00")) << start;
        for (std::size_t i = 1; i < stepsAt.size(); ++i) {
            // The clock moves in ticks of about 54.9 ms, and a third of a second is just over six
            // of them. A step therefore comes six or seven ticks after the last, 324 to 390 ms
            // here with 5 ms of slack for polls.
            EXPECT_GE(stepsAt[i] - stepsAt[i - 1], 6 * 54) << start << ", step " << i;
            EXPECT_LE(stepsAt[i] - stepsAt[i - 1], 7 * 55 + 5) << start << ", step " << i;
        }
    }
}

class JustAfterMidnight : public ::testing::Test {
protected:
    void SetUp() override {
        game.StartUp();
        // The planted deadlines only make sense if the game has already read a clock that is past
        // midnight.
        ASSERT_LT(game.TheServices.LastClock, 1.0f);
    }
    TestHost host{"", At("00:00:00.00")};
    Game game{host};
};

TEST_F(JustAfterMidnight, ADeadlineLeftBeforeMidnightHasPassed) {
    // Compared as plain numbers, 86399.9 lies almost a day ahead of a clock near 0, and the
    // capsule would hang.
    game.State.FallDeadline = 86399.9f;
    game.FallTick();
    EXPECT_EQ(game.Current.Row, 2);
    EXPECT_EQ(game.State.FallDeadline, game.TheServices.LastClock + 1.0f / 3.0f);
}

TEST_F(JustAfterMidnight, ADeadlineBeyondMidnightIsKeptToTheClock) {
    // Set a fifth of a second before midnight: due a third of a second later.
    const float deadline = 86399.8f + 1.0f / 3.0f;
    game.State.FallDeadline = deadline;
    while (game.Current.Row == 1) {
        game.FallTick();
        if (game.Current.Row == 1) {
            // The deadline is about 86400.13, so the clock gets a day added before the two are
            // compared.
            ASSERT_LT(game.TheServices.LastClock + 86400.0f, deadline);
        }
    }
    EXPECT_GE(game.TheServices.LastClock, 0.13f);
    // The due time is 0.133 after midnight. The step may come up to one tick later, at about 0.19.
    EXPECT_LE(game.TheServices.LastClock, 0.2f);
}

TEST_F(JustAfterMidnight, ADeadlineAheadIsStillWaitedFor) {
    const float now = game.TheServices.LastClock;
    // An ordinary deadline later the same day must not be mistaken for one left over from
    // yesterday.
    game.State.FallDeadline = now + 0.3f;
    game.FallTick();
    EXPECT_EQ(game.Current.Row, 1);
}

} // namespace
} // namespace zirks::testing
