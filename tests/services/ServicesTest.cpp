/*
 * Checks the random numbers, the clock and the key reading of Services against exact values. Most
 * tests put a Services on a VirtualHost, which can be given a time of day or a script of key
 * presses. The host's time moves by 1 ms per clock read or empty key poll and not with real time,
 * so loops that wait for a clock step end after a predictable number of reads. RandomState and
 * LastClock carry over from call to call, so the order of reseeding, drawing and reading the clock
 * matters, and the tests read both directly.
 */
#include "services/Services.h"
#include "base/ClockText.h"
#include "hosts/virtual/VirtualHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zirks {
namespace {

using base::ParseClock;
using hosts::ParseKeyScript;
using hosts::VirtualHost;

TEST(Random, StartsFromItsFixedStateAndRunsItsSequence) {
    VirtualHost host;
    Services services(host);
    EXPECT_EQ(services.RandomState, 327680u);
    const std::uint32_t expected[] = {11837123, 8949370, 9722709, 4858052, 5065847, 12997982};
    for (std::uint32_t state : expected) {
        const float r = services.NextRandom();
        EXPECT_EQ(services.RandomState, state);
        // The state stays below 2^24 and a float holds 24 significant bits, so the division is
        // exact and multiplying back below gives the very same state.
        EXPECT_EQ(r, static_cast<float>(state) / 16777216.0f);
        EXPECT_EQ(static_cast<double>(r) * 16777216.0, static_cast<double>(state));
    }
}

TEST(Random, ReseedMixesTheHighHalfOfTheDoubleIntoTheMiddleBits) {
    VirtualHost host;
    Services services(host);
    // 43200.0 as a double is 0x40E51800'00000000: 0x40E5 ^ 0x1800 = 0x58E5.
    services.Reseed(43200.0f);
    EXPECT_EQ(services.RandomState, 0x58E500u);
    // The low byte is not touched by a reseed: EF stays, while ABCD is replaced by 58E5.
    services.RandomState = 0xABCDEF;
    services.Reseed(43200.0f);
    EXPECT_EQ(services.RandomState, 0x58E5EFu);
}

TEST(Random, FirstReseedOfARunKeepsTheLowBitsZero) {
    VirtualHost host;
    Services services(host);
    // The starting state 327680 is 0x050000, whose low byte is 0, and no draw has changed it
    // before this reseed.
    services.Reseed(services.ClockSeconds());
    EXPECT_EQ(services.RandomState & 0xFFu, 0u);
}

TEST(Random, ReseedAndDrawWithinOneClockStepGivesChangingValues) {
    VirtualHost host;
    Services services(host);
    const float clock = services.ClockSeconds();
    services.Reseed(clock);
    const std::uint32_t firstSeed = services.RandomState;
    const float first = services.NextRandom();
    // Both reseeds use the same clock value and so write the same middle bits. Only the low byte,
    // left behind by the draw in between, tells the two seeds apart.
    ASSERT_EQ(services.ClockSeconds(), clock) << "both draws must fall in one clock step";
    services.Reseed(clock);
    const std::uint32_t secondSeed = services.RandomState;
    const float second = services.NextRandom();
    EXPECT_EQ(firstSeed & 0xFFFF00u, secondSeed & 0xFFFF00u);
    EXPECT_NE(firstSeed & 0xFFu, secondSeed & 0xFFu);
    EXPECT_NE(first, second);
}

TEST(Random, ScaledIsExactWhereASinglePrecisionProductRoundsUp) {
    // 6 x 13981013 = 5 x 2^24 - 2: just below 5, but rounded to 5 in single precision.
    const float r = 13981013.0f / 16777216.0f;
    // Between 4 and 8 neighbouring floats are 2^-21 apart. The true product is 2^-23 below 5, a
    // quarter of that step, so it rounds to 5, one more than the whole part wanted.
    EXPECT_EQ(6.0f * r, 5.0f) << "the single-precision product rounds up";
    EXPECT_EQ(Services::Scaled(6, r), 4);
    // Every state, for every multiplier the game uses.
    for (int n : {2, 3, 6, 8, 9, 21, 33}) {
        // Counted and checked once per multiplier, because a check per state would make over 16
        // million of them. The shift by 24 in whole numbers gives the exact result to compare
        // with.
        int wrong = 0;
        for (std::uint32_t state = 0; state < (1u << 24); ++state) {
            const float draw = static_cast<float>(state) / 16777216.0f;
            if (Services::Scaled(n, draw) != static_cast<int>((n * std::uint64_t{state}) >> 24))
                ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "n = " << n;
    }
}

TEST(Clock, ReadsWholeHundredthsAsSecondsAndRemembersTheLastReading) {
    VirtualHost host({}, *ParseClock("12:00:00.00"));
    Services services(host);
    const float clock = services.ClockSeconds();
    // Noon plus 1 ms is timer tick 786520, reported as 43199.99.
    EXPECT_EQ(clock, 4319999.0f / 100.0f);
    EXPECT_EQ(services.LastClock, clock);
}

TEST(Clock, FallsBackToZeroAtMidnight) {
    VirtualHost host({}, *ParseClock("23:59:59.99"));
    Services services(host);
    const float before = services.ClockSeconds();
    float after = before;
    // The limit of 100 reads makes a clock that fails to wrap end in a failed check and not in an
    // endless loop.
    for (int read = 0; read < 100 && after >= before; ++read)
        after = services.ClockSeconds();
    EXPECT_GT(before, 86399.0f);
    EXPECT_LT(after, before);
    EXPECT_EQ(after, 0.0f);
}

TEST(Clock, PauseLastsUntilTheNextClockStep) {
    VirtualHost host;
    Services services(host);
    const float start = services.ClockSeconds();
    // Let the clock reach a fresh step, so the pause waits a whole step.
    while (services.ClockSeconds() == start) {
    }
    // LastClock is the reading that ended the loop, so taking it from there costs no further
    // millisecond.
    const float stepStart = services.LastClock;
    const std::int64_t before = host.ElapsedMs();
    // Much shorter than a tick, but the reading changes only with the tick, so the pause lasts a
    // whole one.
    services.Pause(0.001f);
    const float end = services.LastClock;
    EXPECT_GT(end, stepStart);
    EXPECT_LE(end - stepStart, 0.06f);
    // A timer tick is 54.9 ms; every read costs the virtual clock 1 ms.
    EXPECT_GE(host.ElapsedMs() - before, 54);
    EXPECT_LE(host.ElapsedMs() - before, 56);
}

TEST(Clock, PauseEndsAcrossMidnight) {
    VirtualHost host({}, *ParseClock("23:59:59.99"));
    Services services(host);
    // The day's last tick, 23:59:59.99, lasts about 2 ms.
    while (services.ClockSeconds() != 8639999.0f / 100.0f) {
    }
    // The clock drops from 86399.99 to 0 and never shows 86400, so a pause that waited only for a
    // later reading would not end.
    services.Pause(0.01f);
    EXPECT_EQ(services.LastClock, 0.0f);
}

TEST(Keys, PollKeyReturnsEmptyAtOnceAndArrowsAsZeroAndScanCode) {
    VirtualHost host(ParseKeyScript("0.1 Right\n0.1 a\n"));
    Services services(host);
    EXPECT_EQ(services.PollKey(), "");
    EXPECT_EQ(host.ElapsedMs(), 1);
    while (host.ElapsedMs() < 99)
        ASSERT_EQ(services.PollKey(), "");
    // The length is given because the text begins with a zero character, at which a plain literal
    // would end. The key a is due at the same time but comes with the next poll, one key per call.
    EXPECT_EQ(services.PollKey(), std::string("\0\x4D", 2));
    EXPECT_EQ(services.PollKey(), "a");
    EXPECT_EQ(services.PollKey(), "");
}

TEST(Keys, WaitKeyWaitsForOnePressAndDropsTheScanCode) {
    VirtualHost host(ParseKeyScript("0.5 Left\n0.5 Esc\n"));
    Services services(host);
    // One character only. The next wait returns Esc, so the arrow's scan code is not left over as
    // a key of its own.
    EXPECT_EQ(services.WaitKey(), std::string(1, '\0'));
    EXPECT_EQ(host.ElapsedMs(), 500);
    EXPECT_EQ(services.WaitKey(), "\x1b");
    EXPECT_EQ(services.PollKey(), "");
}

} // namespace
} // namespace zirks
