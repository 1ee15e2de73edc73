#include "hosts/virtual/VirtualHost.h"
#include "base/ClockText.h"

#include <gtest/gtest.h>

namespace zirks::hosts {

using base::ParseClock;
using platform::EndReason;
using platform::ProgramEnd;
namespace {

TEST(VirtualHost, EveryPollClockReadAndStickQueryCostsOneMillisecond) {
    VirtualHost host({}, *ParseClock("00:00:00.00"));
    EXPECT_EQ(host.ElapsedMs(), 0);
    host.PollKey();
    host.ClockHundredths();
    EXPECT_EQ(host.ElapsedMs(), 2);
    EXPECT_EQ(host.TimeOfDayMs(), 2);
    host.StickAxis(0);
    host.StickAxis(1);
    host.ButtonPressedSince();
    host.ButtonDown();
    EXPECT_EQ(host.ElapsedMs(), 6);
    // Asking whether there is a stick is no query of the stick.
    host.HasStick();
    EXPECT_EQ(host.ElapsedMs(), 6);
}

TEST(VirtualHost, AWaitOnTheButtonEndsAtTheTimeLimit) {
    VirtualHost host(ParseKeyScript("0 button down\n"), DefaultStartMs, 50);
    std::int64_t queries = 0;
    try {
        for (;;) {
            host.ButtonPressedSince();
            ++queries;
        }
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.Reason, EndReason::TimeLimit);
    }
    EXPECT_EQ(queries, 49);
    EXPECT_THROW(host.StickAxis(0), ProgramEnd);
}

TEST(VirtualHost, TheClockMovesAtTimerTicks) {
    VirtualHost host({}, *ParseClock("00:00:00.00"));
    // Tick 1 begins at 54.9 ms: reads at 1..54 ms show 0, the read at 55 ms shows 5.
    for (int read = 1; read <= 54; ++read)
        ASSERT_EQ(host.ClockHundredths(), 0) << "read " << read;
    EXPECT_EQ(host.ClockHundredths(), 5);
}

TEST(VirtualHost, TheClockWrapsAtMidnightWhileElapsedTimeCountsOn) {
    VirtualHost host({}, *ParseClock("23:59:59.99"));
    for (int read = 0; read < 20; ++read)
        host.ClockHundredths();
    EXPECT_EQ(host.ElapsedMs(), 20);
    EXPECT_EQ(host.TimeOfDayMs(), 10);
    EXPECT_EQ(host.ClockHundredths(), 0);
}

TEST(VirtualHost, AKeyJoinsAtTheFirstPollAtOrAfterItsTime) {
    VirtualHost host(ParseKeyScript("0.0104 x\n"));
    // Due at round(10.4) = 10 ms; clock reads count towards it as well.
    for (int i = 0; i < 4; ++i)
        host.ClockHundredths();
    for (int poll = 5; poll < 10; ++poll)
        ASSERT_EQ(host.PollKey(), "") << "poll at " << poll << " ms";
    EXPECT_EQ(host.PollKey(), "x");
    EXPECT_EQ(host.ElapsedMs(), 10);
}

TEST(VirtualHost, AKeyAtTimeZeroIsThereAtTheFirstPoll) {
    VirtualHost host(ParseKeyScript("0 Space\n"));
    EXPECT_EQ(host.PollKey(), " ");
}

TEST(VirtualHost, KeysOfEqualTimeJoinInFileOrder) {
    VirtualHost host(ParseKeyScript("0.005 a\n0.005 b\n0.005 Up\n"));
    while (host.ElapsedMs() < 4)
        host.PollKey();
    EXPECT_EQ(host.PollKey(), "a");
    EXPECT_EQ(host.PollKey(), "b");
    EXPECT_EQ(host.PollKey(), std::string("\0\x48", 2));
}

TEST(VirtualHost, TheBufferHoldsFifteenPressesAndDropsTheRest) {
    std::string script;
    for (char c = 'a'; c <= 't'; ++c)
        script += "1 " + std::string(1, c) + "\n";
    script += "2 z\n";
    VirtualHost host(ParseKeyScript(script));
    while (host.ElapsedMs() < 999)
        host.ClockHundredths();
    std::string typed;
    for (std::string key = host.PollKey(); !key.empty(); key = host.PollKey())
        typed += key;
    EXPECT_EQ(typed, "abcdefghijklmno");
    // Once it has room again, later presses join.
    while (host.ElapsedMs() < 1999)
        host.ClockHundredths();
    EXPECT_EQ(host.PollKey(), "z");
}

TEST(VirtualHost, PressesMadeByHandShareTheBuffer) {
    VirtualHost host;
    for (int i = 0; i < 20; ++i)
        host.Press("q");
    EXPECT_EQ(host.WaitingKeys(), platform::KeyBufferSize);
}

TEST(VirtualHost, TheRunEndsAtTheFirstKeyPollAtTheTimeLimit) {
    VirtualHost host({}, DefaultStartMs, 100);
    for (int i = 0; i < 99; ++i)
        host.PollKey();
    // Clock reads never end the run.
    for (int i = 0; i < 10; ++i)
        host.ClockHundredths();
    try {
        host.PollKey();
        FAIL() << "the poll at the limit must end the run";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.Reason, EndReason::TimeLimit);
    }
}

TEST(VirtualHost, TheStickAndButtonFollowTheScript) {
    VirtualHost host(ParseKeyScript("0.003 stick 0 255\n0.005 button down\n0.006 button up\n"));
    EXPECT_TRUE(host.HasStick());
    // The stick starts in the middle with the button up; a line joins at the first query
    // whose time has come.
    EXPECT_EQ(host.StickAxis(0), 128); // 1 ms
    EXPECT_EQ(host.StickAxis(1), 128); // 2 ms
    EXPECT_EQ(host.StickAxis(0), 0);   // 3 ms
    EXPECT_EQ(host.StickAxis(1), 255);
    EXPECT_TRUE(host.ButtonDown()); // 5 ms
    EXPECT_FALSE(host.ButtonDown());
    EXPECT_TRUE(host.ButtonPressedSince());
    EXPECT_FALSE(host.ButtonPressedSince());
    EXPECT_FALSE(VirtualHost(ParseKeyScript("1 a\n")).HasStick());
}

TEST(VirtualHost, APauseHoldsTheGameUntilTheNextKeyWhichIsSwallowed) {
    VirtualHost host(ParseKeyScript("0.002 a\n0.003 Pause\n0.5 stick 0 0\n2 b\n2 c\n"));
    EXPECT_EQ(host.PollKey(), "");  // 1 ms
    EXPECT_EQ(host.PollKey(), "a"); // 2 ms
    // The call at 3 ms comes back only when the pause is over; the clock ran on meanwhile.
    const std::int32_t before = host.ClockHundredths();
    EXPECT_EQ(host.ElapsedMs(), 2000);
    EXPECT_GT(host.ClockHundredths(), before - 1);
    EXPECT_EQ(before, platform::HundredthsFromTicks(platform::TicksFromMs(host.TimeOfDayMs() - 1)));
    // "b" ended the pause and is gone; "c" is an ordinary key. The stick moved meanwhile.
    EXPECT_EQ(host.PollKey(), "c");
    EXPECT_EQ(host.StickAxis(0), 0);
    EXPECT_TRUE(host.HasStick());
}

TEST(VirtualHost, KeysWaitingBeforeAPauseWaitThroughIt) {
    VirtualHost host(ParseKeyScript("0.001 a\n0.001 Pause\n0.010 Pause\n1 b\n"));
    EXPECT_EQ(host.PollKey(), "a");
    EXPECT_EQ(host.ElapsedMs(), 1000);
    EXPECT_EQ(host.PollKey(), "");
    EXPECT_FALSE(host.HasStick());
}

TEST(VirtualHost, APauseThatNeverEndsMeetsTheTimeLimit) {
    VirtualHost host(ParseKeyScript("0.001 Pause\n"), DefaultStartMs, 5000);
    try {
        host.ClockHundredths();
        FAIL() << "a pause with no key after it must end at the time limit";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.Reason, EndReason::TimeLimit);
    }
    EXPECT_EQ(host.ElapsedMs(), 5000);
}

} // namespace
} // namespace zirks::hosts
