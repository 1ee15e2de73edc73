#include "services/Services.h"

#include <cmath>
#include <cstring>

namespace zirks {

std::string Services::PollKey() {
    return host_.PollKey();
}

std::string Services::WaitKey() {
    for (;;) {
        std::string key = host_.PollKey();
        if (key.empty())
            continue;
        // An extended key reports only its zero character; the scan code is gone.
        if (key.size() == 2)
            return std::string(1, '\0');
        return key;
    }
}

float Services::ClockSeconds() {
    const std::int32_t hundredths = host_.ClockHundredths();
    LastClock = static_cast<float>(hundredths) / 100.0f;
    return LastClock;
}

void Services::Pause(float seconds) {
    const float first = ClockSeconds();
    while (std::fabs(ClockSeconds() - first) < seconds) {
    }
}

void Services::Reseed(float value) {
    // The bits of the value widened to double (memcpy: not every standard library the
    // game is built with has std::bit_cast).
    const double widened = value;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &widened, sizeof bits);
    const auto high = static_cast<std::uint32_t>(bits >> 48) & 0xFFFFu;
    const auto middle = static_cast<std::uint32_t>(bits >> 32) & 0xFFFFu;
    RandomState = ((high ^ middle) << 8) | (RandomState & 0xFFu);
}

float Services::NextRandom() {
    const std::uint64_t next =
        (static_cast<std::uint64_t>(RandomState) * 16598013u + 12820163u) & 0xFFFFFFu;
    RandomState = static_cast<std::uint32_t>(next);
    return static_cast<float>(RandomState) / 16777216.0f;
}

std::int16_t Services::Scaled(int n, float r) {
    // In double precision the product of a 24-bit fraction and a small integer is exact.
    return static_cast<std::int16_t>(std::floor(static_cast<double>(n) * static_cast<double>(r)));
}

} // namespace zirks
