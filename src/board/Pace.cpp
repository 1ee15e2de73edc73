/*
 * Checks that a recording's times, clock answers and number of answers fit together, without
 * replaying the game. ReadPace walks the records once, building a second measure of elapsed time
 * from the clock answers, and holds each recorded time against it and against the answers counted
 * so far. The first mismatch is put in Fault with its byte offset and ends the walk, so the other
 * figures then cover only the records read until there.
 */
#include "board/Pace.h"

#include "platform/TimeOfDay.h"

#include <cstdlib>

namespace zirks::board {

namespace {

using hosts::record::Ask;
using hosts::record::HundredthsPerDay;
using hosts::record::NextTickHundredths;
using hosts::record::Record;

// The value the timer shows at `hundredths` past midnight: that of the last tick at or
// before it.
std::int64_t TickValueAt(std::int64_t hundredths) {
    // Multiplying before dividing keeps the precision, and the division rounds down to the last
    // whole tick: 100 hundredths give tick 18, not 19.
    const std::int64_t tick = hundredths * 1193180 / 6553600;
    return platform::HundredthsFromTicks(tick);
}

std::string At(const Record& record) {
    return "at byte " + std::to_string(record.Offset);
}

} // namespace

PaceFinding ReadPace(const hosts::record::Recording& recording, const PaceLimits& limits) {
    PaceFinding found;
    const std::int64_t startHundredths = recording.Head.StartMs / 10;
    bool clockRead = false;
    std::int64_t clock = 0;
    // Milliseconds of clock since the start, counted in whole steps (midnight included).
    std::int64_t clockMs = 0;
    for (const Record& record : recording.Records) {
        switch (record.What) {
        case Record::Kind::Answers:
            found.Answers += record.Count;
            // Repeated answers count towards the total but say nothing new about the clock.
            if (record.Question != Ask::Clock || !record.Fresh)
                break;
            if (NextTickHundredths(record.Value) < 0) {
                found.Fault = "a clock answer that is no timer tick " + At(record);
                return found;
            }
            if (!clockRead) {
                // The first read shows the tick at the start, or the one after it.
                const std::int64_t atStart = TickValueAt(startHundredths);
                if (record.Value != atStart && record.Value != NextTickHundredths(atStart)) {
                    found.Fault = "the first clock answer is not the start clock " + At(record);
                    return found;
                }
                // This can be slightly negative: a tick 3 hundredths before the start gives -30
                // ms.
                clockMs = (record.Value - startHundredths) * 10;
                clockRead = true;
            } else {
                // The clock restarts at midnight, so a negative step gets a day added: from
                // 8639990 to 5 is 15 hundredths, or 150 ms. A clock that really goes back by 10
                // becomes a step of nearly a day, which the half-day limit below catches.
                std::int64_t step = record.Value - clock;
                if (step < 0)
                    step += HundredthsPerDay;
                if (step > HundredthsPerDay / 2) {
                    found.Fault = "the clock goes back " + At(record);
                    return found;
                }
                clockMs += step * 10;
            }
            clock = record.Value;
            break;
        case Record::Kind::Time:
        case Record::Kind::Check:
        case Record::Kind::End: {
            found.LengthMs = record.Ms;
            // The allowance grows by DriftPerMille milliseconds for each whole second of the
            // longer measure; 90500 ms counts as 90 seconds.
            const std::int64_t allowed =
                limits.DriftMs + std::max(record.Ms, clockMs) / 1000 * limits.DriftPerMille;
            if (std::llabs(record.Ms - clockMs) > allowed) {
                found.Fault = "the recorded time does not follow the clock " + At(record) + " (" +
                              std::to_string(record.Ms) + " ms recorded, " +
                              std::to_string(clockMs) + " ms by the clock)";
                return found;
            }
            // Here the division comes last, so parts of a second count: at 200 answers a second,
            // 2500 ms allow 500 beyond AnswersAtStart.
            const std::uint64_t most =
                limits.AnswersAtStart +
                limits.AnswersPerSecond * static_cast<std::uint64_t>(record.Ms) / 1000;
            if (found.Answers > most) {
                found.Fault = "more answers than a game asks in its time " + At(record) + " (" +
                              std::to_string(found.Answers) + " in " + std::to_string(record.Ms) +
                              " ms)";
                return found;
            }
            break;
        }
        }
    }
    // The answers after the last time told, at most what that time allows.
    const std::uint64_t most =
        limits.AnswersAtStart +
        limits.AnswersPerSecond *
            static_cast<std::uint64_t>(std::max<std::int64_t>(found.LengthMs, clockMs)) / 1000;
    if (found.Answers > most)
        found.Fault =
            "more answers than a game asks in its time (" + std::to_string(found.Answers) + ")";
    // The clock may have run on after the last recorded time, so the longer of the two is the
    // length.
    found.LengthMs = std::max(found.LengthMs, clockMs);
    return found;
}

} // namespace zirks::board
