#include "board/Timing.h"

#include "record/Format.h"

#include "platform/TimeOfDay.h"

#include <algorithm>
#include <cstdlib>
#include <deque>

namespace zirks::board {

namespace {

using record::Ask;
using record::FormatError;
using record::HundredthsPerDay;
using record::NextTickHundredths;
using record::Record;
using record::RecordReader;

// The value the timer shows at `hundredths` past midnight: that of the last tick at or
// before it.
std::int64_t TickValueAt(std::int64_t hundredths) {
    return platform::HundredthsFromTicks(platform::TicksFromHundredths(hundredths));
}

std::string At(const Record& record) {
    return "at byte " + std::to_string(record.Offset);
}

} // namespace

TimingFinding ReadTiming(std::string_view bytes, const TimingLimits& limits) {
    TimingFinding found;
    RecordReader reader(bytes);
    if (!reader.ReadHeader())
        throw FormatError(bytes.size(), "the header is cut short");
    const std::int64_t startHundredths = reader.TheHeader().StartMs / 10;
    bool clockRead = false;
    std::int64_t clock = 0;
    // Milliseconds of clock since the start, counted in whole steps (midnight included).
    std::int64_t clockMs = 0;
    // A key's record is written as its run ends, before the next time record: the keys
    // between two time records came between those times.
    struct Mark {
        std::int64_t Ms;
        int Keys;
    };
    std::deque<Mark> lastSecond = {{0, 0}};
    int keysSinceMark = 0;
    int keysInWindow = 0;
    while (const auto next = reader.Next()) {
        const Record& record = *next;
        switch (record.What) {
        case Record::Kind::Answers:
            if (record.Question == Ask::Key && record.Fresh && record.Value != 0)
                ++keysSinceMark;
            if (record.Question != Ask::Clock || !record.Fresh)
                break;
            if (!clockRead) {
                // The first read shows the tick at the start, or the one after it.
                const std::int64_t atStart = TickValueAt(startHundredths);
                if (record.Value != atStart && record.Value != NextTickHundredths(atStart)) {
                    found.Fault = "the first clock answer is not the start clock " + At(record);
                    return found;
                }
                clockMs = (record.Value - startHundredths) * 10;
                clockRead = true;
            } else {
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
            const std::int64_t allowed =
                limits.DriftMs + std::max(record.Ms, clockMs) / 1000 * limits.DriftPerMille;
            if (std::llabs(record.Ms - clockMs) > allowed) {
                found.Fault = "the recorded time does not follow the clock " + At(record) + " (" +
                              std::to_string(record.Ms) + " ms recorded, " +
                              std::to_string(clockMs) + " ms by the clock)";
                return found;
            }
            // The marks of the last second, the first of them where the window opens:
            // the keys after it came within a second.
            lastSecond.push_back({record.Ms, keysSinceMark});
            keysInWindow += keysSinceMark;
            keysSinceMark = 0;
            while (record.Ms - lastSecond.front().Ms > 1000) {
                keysInWindow -= lastSecond.front().Keys;
                lastSecond.pop_front();
            }
            if (keysInWindow - lastSecond.front().Keys > limits.KeysPerSecond)
                found.FastKeys = true;
            break;
        }
        }
    }
    found.LengthMs = std::max(found.LengthMs, clockMs);
    return found;
}

} // namespace zirks::board
