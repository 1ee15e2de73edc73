/*
 * Converts between milliseconds, timer ticks and hundredths in integers, rounding down: 1000 ms is
 * tick 18, reported as 98 hundredths.
 */
#include "platform/TimeOfDay.h"

#include <algorithm>

namespace zirks::platform {

std::int64_t TicksFromMs(std::int64_t msSinceMidnight) {
    return msSinceMidnight * 1193180 / 65536000;
}

std::int32_t HundredthsFromTicks(std::int64_t ticks) {
    return static_cast<std::int32_t>(ticks * 6553600 / 1193180);
}

std::int64_t MsUntilNextTick(std::int64_t msSinceMidnight) {
    const std::int64_t next = TicksFromMs(msSinceMidnight) + 1;
    // The first whole millisecond of tick `next`.
    const std::int64_t nextMs = std::min((next * 65536000 + 1193180 - 1) / 1193180, MsPerDay);
    return std::max<std::int64_t>(nextMs - msSinceMidnight, 1);
}

} // namespace zirks::platform
