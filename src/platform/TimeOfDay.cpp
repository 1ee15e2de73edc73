#include "platform/TimeOfDay.h"

#include <algorithm>

namespace zirks::platform {

std::int64_t MsUntilNextTick(std::int64_t msSinceMidnight) {
    const std::int64_t next = TicksFromMs(msSinceMidnight) + 1;
    // The first whole millisecond of tick `next`.
    const std::int64_t nextMs =
        std::min((next * TimerDivisor * 1000 + TimerHz - 1) / TimerHz, MsPerDay);
    return std::max<std::int64_t>(nextMs - msSinceMidnight, 1);
}

} // namespace zirks::platform
