#include "platform/TimeOfDay.h"

namespace zirks::platform {

std::int64_t TicksFromMs(std::int64_t msSinceMidnight) {
    return msSinceMidnight * 1193180 / 65536000;
}

std::int32_t HundredthsFromTicks(std::int64_t ticks) {
    return static_cast<std::int32_t>(ticks * 6553600 / 1193180);
}

} // namespace zirks::platform
