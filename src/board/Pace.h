#pragma once
// Whether a recording keeps the pace of a real game, read from its records alone (before
// any replay): every clock answer is a timer tick, the first the one at the header's
// start, none going back; the recorded time follows the clock; and the game asks no more
// answers than a game does in that time.

#include "hosts/record/Format.h"

#include <cstdint>
#include <string>

namespace zirks::board {

struct PaceLimits {
    // How far the recorded time may stray from the clock's: the window counts its time
    // and reads the time of day from two clocks.
    std::int64_t DriftMs = 2000;
    std::int64_t DriftPerMille = 20;
    // A window game asks about 2,100 answers a recorded second, the simulator about
    // 1,000; far more means runs of answers no game could ask for.
    std::uint64_t AnswersPerSecond = 20000;
    std::uint64_t AnswersAtStart = 100000;
};

struct PaceFinding {
    // Empty when the pace holds, else why not.
    std::string Fault;
    // The recorded length (the last time the records tell) and the answers recorded.
    std::int64_t LengthMs = 0;
    std::uint64_t Answers = 0;
};

PaceFinding ReadPace(const hosts::record::Recording& recording, const PaceLimits& limits);

} // namespace zirks::board
