#pragma once
// Replaying a recording: a host that gives the game the recorded answers, question by
// question, and compares the game's state with every check record. A game that asks
// what the recording never answered, or lands in another state, departs from it.

#include "game/Game.h"
#include "hosts/record/Format.h"
#include "platform/Host.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string>

namespace zirks::hosts::record {

// The game does not do what the recording says: at `Landing` (the landing whose check
// failed, or the one in play), `Ms` milliseconds of recorded time in.
struct Departure {
    int Landing = 0;
    std::int64_t Ms = 0;
};

// The recording stops (without an end record) before the game does.
struct CutShort {
    int Landings = 0;
    std::int64_t Ms = 0;
    std::size_t Offset = 0;
};

// "2 min 13.4 s" for 133400 ms.
std::string DescribeMs(std::int64_t ms);

class Replayer final : public platform::Host {
public:
    // At the first key poll or stick query `limitMs` or more of recorded time in, the game
    // ends as the simulator's time limit ends it.
    explicit Replayer(Recording recording,
                      std::int64_t limitMs = std::numeric_limits<std::int64_t>::max());

    std::string PollKey() override;
    std::int32_t ClockHundredths() override;
    int StickAxis(int axis) override;
    bool ButtonPressedSince() override;
    bool ButtonDown() override;
    bool HasStick() override;

    // From the game's after-landing hook: the next record must be this landing's check.
    void Landed(const Game& game);
    // The game ended by itself: the recording must end the same way, here.
    void Finish(platform::EndReason reason);

    const Header& Head() const { return recording_.Head; }
    // Recorded milliseconds since the start: exact at every check and at the end, moving
    // with the recorded clock in between.
    std::int64_t ElapsedMs() const { return ms_; }
    int Landings() const { return landings_; }
    // The time limit or the answer budget stopped the replay before the recording's end.
    bool StoppedShort() const { return stoppedShort_; }

    // Told the recorded time whenever it moves on, for a host that replays at the pace
    // the game was played.
    std::function<void(std::int64_t)> Pace;
    // Answers left before the replay ends as a time limit does (for the fuzzer).
    std::uint64_t AnswerBudget = std::numeric_limits<std::uint64_t>::max();

private:
    struct Stream {
        std::deque<const Record*> queued;
        std::uint64_t left = 0;
        std::int64_t value = 0;
        std::string key;
    };

    Stream& Answer(Ask question);
    bool AllAnswered() const;
    void CheckTime();
    void SetMs(std::int64_t ms);
    [[noreturn]] void Depart() const;
    [[noreturn]] void Cut() const;

    Recording recording_;
    std::size_t next_ = 0;
    std::array<Stream, AskCount + 1> streams_{};
    std::int64_t limitMs_;
    std::int64_t ms_ = 0;
    std::int64_t lastClock_;
    int landings_ = 0;
    bool stoppedShort_ = false;
};

} // namespace zirks::hosts::record
