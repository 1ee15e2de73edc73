#include "hosts/common/FramePacing.h"

#include <gtest/gtest.h>

namespace zirks::hosts {
namespace {

using namespace std::chrono_literals;
using Clock = FramePacing::Clock;

// A fake clock: the time points the tests hand in, from an arbitrary start.
Clock::time_point At(std::chrono::milliseconds ms) {
    return Clock::time_point{} + 1h + ms;
}

constexpr auto Refresh = 16ms;

TEST(FramePacing, ShowsTheFirstFrameAtOnceThenAtMostOnePerRefresh) {
    FramePacing pacing(Refresh);
    EXPECT_TRUE(pacing.FrameDue(0, At(0ms)));
    pacing.Presented(0, At(0ms));
    struct Case {
        std::uint64_t change;
        std::chrono::milliseconds at;
        bool due;
    };
    const Case cases[] = {
        {0, 100ms, false}, // nothing new, however long after
        {1, 1ms, false},   // something new, but within the refresh
        {1, 15ms, false},  {1, 16ms, true}, {7, 50ms, true}, // many draws since are still one frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(pacing.FrameDue(c.change, At(c.at)), c.due) << c.change << " at " << c.at.count();
    pacing.Presented(7, At(50ms));
    EXPECT_FALSE(pacing.FrameDue(7, At(200ms)));
}

TEST(FramePacing, AChangedWindowIsShownAgainThoughTheGameDrewNothing) {
    FramePacing pacing(Refresh);
    pacing.Presented(3, At(0ms));
    pacing.WindowChanged();
    EXPECT_TRUE(pacing.FramePending(3));
    EXPECT_FALSE(pacing.FrameDue(3, At(10ms)));
    EXPECT_TRUE(pacing.FrameDue(3, At(16ms)));
    pacing.Presented(3, At(16ms));
    EXPECT_FALSE(pacing.FramePending(3));
}

TEST(FramePacing, AnIdleLastsUntilTheNextTickOrAPendingFrame) {
    FramePacing pacing(Refresh);
    pacing.Presented(1, At(0ms));
    struct Case {
        const char* what;
        bool canPresent;
        std::uint64_t change;
        std::chrono::milliseconds now;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"nothing to show", true, 1, 5ms, 40},
        {"a frame due in 11 ms", true, 2, 5ms, 11},
        {"a frame already due", true, 2, 30ms, 0},
        {"a frame due after the tick", true, 2, 5ms - 40ms, 40},
        {"no window to show it in", false, 2, 5ms, 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pacing.IdleMs(40, c.canPresent, c.change, At(c.now)), c.expected) << c.what;
}

TEST(FramePacing, APollWithNothingDrawnSinceThePreviousOneIsTheGameWaiting) {
    FramePacing pacing(Refresh);
    EXPECT_TRUE(pacing.PollFindsNothingDrawn(0));
    EXPECT_FALSE(pacing.PollFindsNothingDrawn(4)); // drew since
    EXPECT_TRUE(pacing.PollFindsNothingDrawn(4));
    EXPECT_TRUE(pacing.PollFindsNothingDrawn(4));
    EXPECT_FALSE(pacing.PollFindsNothingDrawn(5));
}

TEST(FramePacing, ThePollsStraightAfterAKeyNeverIdle) {
    // Space draws nothing: it only brings the fall step forward, which the next pass's
    // fall tick takes in the same clock tick. Neither the flush nor that pass's poll may
    // sleep to the next tick first.
    FramePacing pacing(Refresh);
    pacing.PollFindsNothingDrawn(7);
    EXPECT_TRUE(pacing.PollFindsNothingDrawn(7)); // the poll that finds the key
    pacing.KeyHandedOut();
    EXPECT_FALSE(pacing.PollFindsNothingDrawn(7)); // the flush
    EXPECT_FALSE(pacing.PollFindsNothingDrawn(7)); // the next pass
    EXPECT_TRUE(pacing.PollFindsNothingDrawn(7));  // waiting again
}

TEST(FramePacing, AKeyWhoseMoveDrawsAtOnceLeavesNothingToWaitFor) {
    // Left moves the capsule before the flush: the flush finds it drawn, the next pass's
    // look finds nothing new and still goes on, and the pass after that waits. The
    // allowance is those two polls, not two polls that find nothing drawn.
    FramePacing pacing(Refresh);
    pacing.PollFindsNothingDrawn(7);
    pacing.KeyHandedOut();
    EXPECT_FALSE(pacing.PollFindsNothingDrawn(8)); // the flush, after the move
    EXPECT_FALSE(pacing.PollFindsNothingDrawn(8)); // the next pass
    EXPECT_TRUE(pacing.PollFindsNothingDrawn(8));  // waiting for the fall step
}

// What a pause looks like from the host: the same time read again and again.
int ReadsUntilIdle(FramePacing& pacing, std::int32_t hundredths, std::uint64_t change, int limit) {
    for (int read = 1; read <= limit; ++read) {
        const bool pause = pacing.ReadFindsAPause(hundredths, change);
        pacing.ReadDone(hundredths, change);
        if (pause)
            return read;
    }
    return 0;
}

TEST(FramePacing, ALongRunOfReadsOfTheSameTimeWithNothingDrawnIsAPause) {
    FramePacing pacing(Refresh);
    // The first read sees a new time; then 1000 more of the same make a pause.
    EXPECT_EQ(ReadsUntilIdle(pacing, 500, 9, 5000), 1 + FramePacing::ReadsBeforeIdling);
    // Once pausing, every further read of the same time idles.
    EXPECT_EQ(ReadsUntilIdle(pacing, 500, 9, 5), 1);

    // A new time, a draw or a key poll starts the count again.
    struct Case {
        const char* what;
        std::int32_t hundredths;
        std::uint64_t change;
        bool poll;
    };
    for (const Case c : {Case{"the clock ticked", 505, 9, false}, Case{"drawn", 505, 10, false},
                         Case{"a key poll", 505, 10, true}}) {
        if (c.poll)
            pacing.PollFindsNothingDrawn(c.change);
        EXPECT_EQ(ReadsUntilIdle(pacing, c.hundredths, c.change, 5000),
                  FramePacing::ReadsBeforeIdling + (c.poll ? 0 : 1))
            << c.what;
    }
}

TEST(FramePacing, AReadIsShownOnlyWhenNothingWasDrawnSinceThePreviousRead) {
    FramePacing pacing(Refresh);
    pacing.ReadDone(100, 3);
    EXPECT_TRUE(pacing.ReadFollowsNoDrawing(3));
    EXPECT_FALSE(pacing.ReadFollowsNoDrawing(4)); // perhaps in the middle of a move
}

TEST(FramePacing, ALookAtTheButtonWithNothingNewIsAWaitOnIt) {
    FramePacing pacing(Refresh);
    struct Case {
        std::uint64_t stickEvents;
        std::uint64_t change;
        bool waiting;
    };
    const Case cases[] = {{0, 0, true}, {0, 0, true},  {1, 0, false},
                          {1, 0, true}, {1, 2, false}, {1, 2, true}};
    for (const Case& c : cases)
        EXPECT_EQ(pacing.ButtonLookFindsNothingNew(c.stickEvents, c.change), c.waiting)
            << c.stickEvents << ", " << c.change;
}

} // namespace
} // namespace zirks::hosts
