#pragma once
// The PC's time of day: a timer whose 1193180 Hz clock, divided by 65536, ticks about 18.2
// times a second, counted from midnight, and reported in whole hundredths. Every sum of
// ticks, milliseconds and hundredths is here, so that the hosts, the recordings and the
// board count them alike.

#include <cstdint>

namespace zirks::platform {

// The length of a day, in the units the game and its hosts count in.
constexpr std::int32_t SecondsPerDay = 24 * 60 * 60;
constexpr std::int32_t HundredthsPerDay = SecondsPerDay * 100;
constexpr std::int64_t MsPerDay = std::int64_t{SecondsPerDay} * 1000;

// The timer's input clock, and what it is divided by for one tick.
constexpr std::int64_t TimerHz = 1193180;
constexpr std::int64_t TimerDivisor = 65536;
// The whole ticks of a day: the count at which the BIOS's day rolls over to 0.
constexpr std::int64_t TicksPerDay = SecondsPerDay * TimerHz / TimerDivisor;
static_assert(TicksPerDay == 1573040);

// Timer ticks since midnight for a time of day in milliseconds.
constexpr std::int64_t TicksFromMs(std::int64_t msSinceMidnight) {
    return msSinceMidnight * TimerHz / (TimerDivisor * 1000);
}
// The tick counting at `hundredths` past midnight: the last one at or before it.
constexpr std::int64_t TicksFromHundredths(std::int64_t hundredths) {
    return hundredths * TimerHz / (TimerDivisor * 100);
}
// The first tick at or after `hundredths` past midnight.
constexpr std::int64_t FirstTickFromHundredths(std::int64_t hundredths) {
    return (hundredths * TimerHz + TimerDivisor * 100 - 1) / (TimerDivisor * 100);
}
// The whole hundredths of a second the system reports for a tick count.
constexpr std::int32_t HundredthsFromTicks(std::int64_t ticks) {
    return static_cast<std::int32_t>(ticks * TimerDivisor * 100 / TimerHz);
}
// Milliseconds from `msSinceMidnight` until the timer's next tick, at least 1; the last
// tick of the day lasts until midnight.
std::int64_t MsUntilNextTick(std::int64_t msSinceMidnight);

} // namespace zirks::platform
