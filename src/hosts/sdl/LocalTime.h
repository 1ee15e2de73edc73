#pragma once
// The local time of day, the only wall clock the game ever sees.

#include <cstdint>

namespace zirks::hosts::sdl {

// Milliseconds since local midnight, 0 to MsPerDay - 1.
std::int64_t LocalMsSinceMidnight();

// Milliseconds from `msSinceMidnight` until the timer's next tick, at least 1; the
// last tick of the day lasts until midnight.
std::int64_t MsUntilNextTick(std::int64_t msSinceMidnight);

} // namespace zirks::hosts::sdl
