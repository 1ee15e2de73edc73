#pragma once
// The PC's time of day: a timer that ticks 1193180 / 65536 times a second, counted
// from midnight, and reported in whole hundredths.

#include <cstdint>

namespace zirks::platform {

// The length of a day, in the units the game and its hosts count in.
constexpr std::int32_t SecondsPerDay = 24 * 60 * 60;
constexpr std::int32_t HundredthsPerDay = SecondsPerDay * 100;
constexpr std::int64_t MsPerDay = std::int64_t{SecondsPerDay} * 1000;

// Timer ticks since midnight for a time of day in milliseconds.
std::int64_t TicksFromMs(std::int64_t msSinceMidnight);
// The whole hundredths of a second the system reports for a tick count.
std::int32_t HundredthsFromTicks(std::int64_t ticks);
// Milliseconds from `msSinceMidnight` until the timer's next tick, at least 1; the last
// tick of the day lasts until midnight.
std::int64_t MsUntilNextTick(std::int64_t msSinceMidnight);

} // namespace zirks::platform
