#pragma once
// The keyboard, the clock and the random numbers, as the game has always had them.

#include "platform/Host.h"

#include <cstdint>
#include <string>

namespace zirks {

class Services {
public:
    explicit Services(platform::Host& host) : host_(host) {}

    // Never waits; empty, one character, or a zero character and the scan code.
    std::string PollKey();
    // Waits for one key press and returns its character (a zero for an extended key).
    std::string WaitKey();
    // Seconds since midnight in single precision, moving in timer-tick steps.
    float ClockSeconds();
    // Reads the clock until it has moved by at least `seconds` from the first reading.
    void Pause(float seconds);
    // Mixes the clock value into bits 8..23 of the state, keeping the low 8 bits.
    void Reseed(float value);
    // The next draw in [0, 1).
    float NextRandom();

    // floor(n * r) for a draw r, computed exactly (a single-precision product can
    // round up to the next integer).
    static std::int16_t Scaled(int n, float r);

    std::uint32_t RandomState = 327680;
    // The value of the last clock reading the game made.
    float LastClock = 0.0f;

    platform::Host& Host() { return host_; }

private:
    platform::Host& host_;
};

} // namespace zirks
