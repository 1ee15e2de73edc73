#include "hosts/sdl/LocalTime.h"
#include "game/Game.h"
#include "game/PlayGame.h"
#include "hosts/virtual/VirtualHost.h"
#include "platform/TimeOfDay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zirks::hosts::sdl {
namespace {

using platform::MsPerDay;

// Sets TZ for as long as it lives, and puts the old one back.
class ZoneForTest {
public:
    explicit ZoneForTest(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneForTest() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneForTest(const ZoneForTest&) = delete;
    ZoneForTest& operator=(const ZoneForTest&) = delete;

private:
    std::optional<std::string> old_;
};

std::int64_t UtcMsSinceMidnight() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() % MsPerDay;
}

// The local time read between two readings of UTC, each shifted by the zone's offset.
TEST(LocalTime, IsTheWallClockInTheLocalZone) {
    struct Case {
        const char* zone;
        std::int64_t offsetMs;
    };
    const Case cases[] = {
        {"UTC0", 0}, {"XST-5:30", 5 * 3600000 + 30 * 60000}, {"YST10", -36000000}};
    for (const Case& c : cases) {
        ZoneForTest zone(c.zone);
        // Try again if midnight (here or there) falls between the readings.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::int64_t before = (UtcMsSinceMidnight() + c.offsetMs + MsPerDay) % MsPerDay;
            const std::int64_t local = LocalMsSinceMidnight();
            const std::int64_t after = (UtcMsSinceMidnight() + c.offsetMs + MsPerDay) % MsPerDay;
            if (after < before)
                continue;
            EXPECT_GE(local, before) << c.zone;
            EXPECT_LE(local, after) << c.zone;
            break;
        }
    }
}

// A wall clock that a test sets, and a monotonic clock that only the test moves.
struct FakeClocks {
    std::int64_t wallMs = 0;
    std::int64_t monotonicMs = 0;
    int wallReads = 0;

    DayClock Clock() {
        return DayClock({[this] {
                             ++wallReads;
                             return wallMs;
                         },
                         [this] { return monotonicMs; }});
    }
};

TEST(DayClock, StartsAtTheWallClockAndMovesOnlyWithTheMonotonicClock) {
    FakeClocks clocks{.wallMs = 10 * 3600000 + 1234, .monotonicMs = 777000};
    const DayClock clock = clocks.Clock();
    EXPECT_EQ(clock.MsSinceMidnight(), 10 * 3600000 + 1234);
    clocks.monotonicMs += 5000;
    EXPECT_EQ(clock.MsSinceMidnight(), 10 * 3600000 + 6234);

    // Summer time ends, then the clock is set forward: the time of day goes on as before.
    clocks.wallMs -= 3600000;
    clocks.monotonicMs += 1;
    EXPECT_EQ(clock.MsSinceMidnight(), 10 * 3600000 + 6235);
    clocks.wallMs += 2 * 3600000;
    clocks.monotonicMs += 1;
    EXPECT_EQ(clock.MsSinceMidnight(), 10 * 3600000 + 6236);
    EXPECT_EQ(clocks.wallReads, 1);
}

TEST(DayClock, FallsBackToZeroAtMidnight) {
    FakeClocks clocks{.wallMs = MsPerDay - 1500, .monotonicMs = 0};
    const DayClock clock = clocks.Clock();
    struct Case {
        std::int64_t monotonicMs;
        std::int64_t expected;
    };
    for (const Case c : {Case{0, MsPerDay - 1500}, Case{1499, MsPerDay - 1}, Case{1500, 0},
                         Case{1501, 1}, Case{1500 + MsPerDay, 0}}) {
        clocks.monotonicMs = c.monotonicMs;
        EXPECT_EQ(clock.MsSinceMidnight(), c.expected) << c.monotonicMs;
        EXPECT_EQ(clock.Hundredths(),
                  platform::HundredthsFromTicks(platform::TicksFromMs(c.expected)))
            << c.monotonicMs;
    }
}

// The virtual host with its time of day taken the way the window takes it: from a wall
// clock that is set back an hour (summer time ends) at 20 s and two hours forward at 40 s,
// carried on by a monotonic clock, the virtual milliseconds.
class SteppingWallHost : public VirtualHost {
public:
    SteppingWallHost() : clock_({[this] { return Wall(); }, [this] { return ElapsedMs(); }}) {}

    std::int32_t ClockHundredths() override {
        VirtualHost::ClockHundredths();
        return clock_.Hundredths();
    }

private:
    std::int64_t Wall() const {
        std::int64_t ms = DefaultStartMs + ElapsedMs();
        if (ElapsedMs() >= 20000)
            ms -= 3600000;
        if (ElapsedMs() >= 40000)
            ms += 2 * 3600000;
        return ms;
    }
    DayClock clock_;
};

struct Landings {
    std::vector<std::int64_t> ms;
    std::vector<Grid> bottles;
};

Landings OfAGameLeftToFall(VirtualHost& host) {
    Game game(host);
    Landings landings;
    PlayGame(game, 1, [&] {
        landings.ms.push_back(host.ElapsedMs());
        landings.bottles.push_back(game.ColourGrid);
    });
    return landings;
}

TEST(DayClock, TheFallKeepsItsPaceWhenTheWallClockStepsBackAndForward) {
    VirtualHost steady;
    SteppingWallHost stepping;
    const Landings expected = OfAGameLeftToFall(steady);
    ASSERT_GT(expected.ms.size(), 10u);
    ASSERT_GT(expected.ms.back(), 45000) << "the game ends before the clock is set forward";
    const Landings landings = OfAGameLeftToFall(stepping);
    EXPECT_EQ(landings.ms, expected.ms);
    EXPECT_TRUE(landings.bottles == expected.bottles);
}

} // namespace
} // namespace zirks::hosts::sdl
