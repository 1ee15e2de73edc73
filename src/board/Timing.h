#pragma once
// Whether a recording keeps the pace of a real game, read from its records alone (before
// any replay): the first clock answer is the timer's at the header's start and none goes
// back; the recorded time follows the clock; and whether its keys come faster than
// people press them.

#include <cstdint>
#include <string>
#include <string_view>

namespace zirks::board {

struct TimingLimits {
    // How far the recorded time may stray from the clock's: the window counts its time
    // and reads the time of day from two clocks.
    std::int64_t DriftMs = 2000;
    std::int64_t DriftPerMille = 20;
    // More keys than this within one second of play are faster than people press them.
    int KeysPerSecond = 15;
};

struct TimingFinding {
    // Empty when the pace holds, else why not.
    std::string Fault;
    // The recorded length: the last time the records tell, or the clock's if later.
    std::int64_t LengthMs = 0;
    bool FastKeys = false;
};

// Throws record::FormatError for bytes that are no recording.
TimingFinding ReadTiming(std::string_view bytes, const TimingLimits& limits);

} // namespace zirks::board
