#pragma once
// The local time of day, the only wall clock the game ever sees.

#include <cstdint>
#include <functional>

namespace zirks::hosts::sdl {

// Milliseconds since local midnight, 0 to MsPerDay - 1.
std::int64_t LocalMsSinceMidnight();

// Milliseconds on a clock that only ever moves forward, from an arbitrary start.
std::int64_t MonotonicMs();

// The time of day the game is given: the wall clock is read once, when the clock is
// made, and from then on the time moves with a monotonic clock, as the PC's own count of
// timer ticks did. A change to or from summer time, or the clock being set, never makes
// the game's time stand still or jump; midnight still comes and the time falls back to 0.
class DayClock {
public:
    // Where the time comes from: the local time of day (read once) and a monotonic clock.
    struct Sources {
        std::function<std::int64_t()> WallMsSinceMidnight = LocalMsSinceMidnight;
        std::function<std::int64_t()> MonotonicMs = sdl::MonotonicMs;
    };

    DayClock() : DayClock(Sources{}) {}
    explicit DayClock(Sources sources);

    // Milliseconds since midnight, 0 to MsPerDay - 1.
    std::int64_t MsSinceMidnight() const;
    // The same time as the game reads it: whole hundredths at the timer's tick.
    std::int32_t Hundredths() const;

private:
    std::function<std::int64_t()> monotonicMs_;
    std::int64_t startMs_ = 0;
    std::int64_t startMonotonicMs_ = 0;
};

} // namespace zirks::hosts::sdl
