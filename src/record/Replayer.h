#pragma once
// Replaying a recording: a host that gives the game the recorded answers, question by
// question, and compares the game's state with every check record. A game that asks
// what the recording never answered, or lands in another state, departs from it. The
// records are read as the game asks for them, straight from the recording's bytes; what
// is read ahead for one question while the game asks another is kept in eight bytes a
// record. Replay.h plays a whole game this way.

#include "game/Game.h"
#include "platform/Host.h"
#include "record/Format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string_view>

namespace zirks::record {

// The game does not do what the recording says: at `Landing` (the landing whose check
// failed, or the one in play), `Ms` milliseconds of recorded time in, at the record that
// begins at `Offset`; `What` says which check failed.
struct Departure {
    int Landing = 0;
    std::int64_t Ms = 0;
    std::size_t Offset = 0;
    const char* What = "";
};

// The recording stops (without an end record) before the game does.
struct CutShort {
    int Landings = 0;
    std::int64_t Ms = 0;
    std::size_t Offset = 0;
};

class Replayer final : public platform::Host {
public:
    // `bytes` are a recording already read whole by ParseRecording or RecordReader, and
    // must outlive the replayer. At the first key poll or stick query `limitMs` or more of
    // recorded time in, or at the answer after `maxAnswers`, the game ends as the
    // simulator's time limit ends it.
    Replayer(std::string_view bytes, const Header& header,
             std::int64_t limitMs = std::numeric_limits<std::int64_t>::max(),
             std::uint64_t maxAnswers = std::numeric_limits<std::uint64_t>::max());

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

    // Recorded milliseconds since the start: exact at every check and at the end, moving
    // with the recorded clock in between.
    std::int64_t ElapsedMs() const { return ms_; }
    int Landings() const { return landings_; }
    std::uint64_t Answers() const { return answers_; }
    // Every clock answer so far was the value of a timer tick.
    bool ClockTicksOnly() const { return clockTicksOnly_; }
    // The replay ended by its limits (limitMs, maxAnswers) or because Look said stop,
    // not by the recording.
    bool Limited() const { return limited_; }
    bool Stopped() const { return stopped_; }

    // Told the recorded time whenever it moves on, and every few thousand answers while
    // it does not: a host that replays at the pace the game was played waits there, and
    // answers false to stop the replay (the game ends as a closed window ends it).
    std::function<bool(std::int64_t)> Look;
    // Told every key the game is given (its KeyNumber), as the poll answers it.
    std::function<void(std::int64_t key)> OnKey;

private:
    // A run of answers read ahead of the game: the count, with the top bit set when the
    // first answer is a new value.
    struct Queued {
        std::int32_t Value;
        std::uint32_t Count;
    };
    static constexpr std::uint32_t Fresh = 1u << 31;
    struct Stream {
        std::deque<Queued> Waiting;
        std::uint64_t Left = 0;
        std::int64_t Value = 0;
    };

    Stream& Answer(Ask question);
    void Take(Ask question, Stream& stream);
    std::optional<Record> Read();
    bool AllAnswered() const;
    void CheckTime();
    void SetMs(std::int64_t ms);
    // The recorded time a mark gives.
    void MarkMs(std::int64_t ms);
    void Tell();
    void SkipTimeMarks(std::optional<Record>& record);
    [[noreturn]] void Depart(const char* what) const;
    [[noreturn]] void Cut() const;

    RecordReader reader_;
    std::array<Stream, AskCount + 1> streams_{};
    std::int64_t limitMs_;
    std::uint64_t maxAnswers_;
    std::uint64_t answers_ = 0;
    std::int64_t ms_ = 0;
    // Time the marks have shown and the clock not yet.
    std::int64_t unclocked_ = 0;
    std::int64_t lastClock_;
    std::size_t recordAt_ = 0;
    int landings_ = 0;
    bool clockTicksOnly_ = true;
    bool limited_ = false;
    bool stopped_ = false;
};

} // namespace zirks::record
