/*
 * Reads the system's wall and steady clocks and builds from them a time of day that runs on
 * without asking the wall clock again. A DayClock keeps one reading of each source from its
 * construction; later calls add the monotonic time elapsed since then to the starting time of day.
 */
#include "hosts/sdl/LocalTime.h"

#include "platform/TimeOfDay.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

namespace zirks::hosts::sdl {

std::int64_t LocalMsSinceMidnight() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto sinceEpoch = duration_cast<milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(sinceEpoch / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The milliseconds lost in the division to seconds come back here: 01:02:03 and 45 ms gives
    // 3723 * 1000 + 45 = 3723045.
    const std::int64_t ms =
        ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000 + sinceEpoch % 1000;
    // A leap second would run past the end of the day.
    return std::clamp<std::int64_t>(ms, 0, platform::MsPerDay - 1);
}

std::int64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

DayClock::DayClock(Sources sources) : monotonicMs_(std::move(sources.MonotonicMs)) {
    // Both read together, so that the first time given is the wall clock's.
    startMonotonicMs_ = monotonicMs_();
    startMs_ = sources.WallMsSinceMidnight();
}

std::int64_t DayClock::MsSinceMidnight() const {
    const std::int64_t elapsed = std::max<std::int64_t>(monotonicMs_() - startMonotonicMs_, 0);
    // The remainder wraps at midnight: a clock started 1000 ms before it reads 500 once 1500 ms
    // have passed.
    return (startMs_ + elapsed) % platform::MsPerDay;
}

std::int32_t DayClock::Hundredths() const {
    return platform::HundredthsFromTicks(platform::TicksFromMs(MsSinceMidnight()));
}

} // namespace zirks::hosts::sdl
