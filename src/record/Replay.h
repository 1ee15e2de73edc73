#pragma once
// Playing a recording again, in this process, within limits, and telling how it ended:
// what zirks-sim --replay, the window's viewer and a score board's verifier share.
//
//     ReplayLimits limits = ReplayLimits::ForRecordedTime(15 * 60 * 1000);
//     limits.KeepGoing = ThreadCpuBudget(std::chrono::milliseconds(500));
//     const ReplayOutcome outcome = ReplayBytes(bytes, limits);
//     if (outcome.Counts()) ... outcome.Score, outcome.Level, outcome.TheHeader.StartMs ...
//     else ... EndName(outcome.End), DescribeOutcome(outcome), outcome.Offset ...
//
// A replay never asks more than the limits allow: bytes that cannot be a recording, or
// that hold more answers than any game asks for their recorded time and their size
// (AnswersAllowed, AnswersAllowedIn), are refused before the game starts; the memory it
// takes is the recording's bytes and at most four times as many read ahead. Nothing here
// writes or prints, and nothing is shared between calls: threads may replay at once.

#include "game/Game.h"
#include "record/Format.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace zirks::record {

struct ReplayLimits {
    // Recorded time: the replay ends (ReplayEnd::Limit) at the first key poll or stick look this
    // many milliseconds in, where a time limit would have ended the game.
    std::int64_t MaxMs = std::numeric_limits<std::int64_t>::max();
    // Answers given: the replay ends (ReplayEnd::Limit) at the next question after these.
    std::uint64_t MaxAnswers = std::numeric_limits<std::uint64_t>::max();
    // The largest recording replayed, in bytes; a larger one is refused. The replay's
    // memory stays within about five times this.
    std::size_t MaxBytes = LargestRecording;
    // Asked every few thousand answers and whenever the recorded time moves (at every
    // landing, too); false stops the replay (ReplayEnd::Stopped). For a processor-time budget
    // or a deadline; ThreadCpuBudget makes one.
    std::function<bool()> KeepGoing;

    // MaxMs, and as many answers as any game asks in that time.
    static ReplayLimits ForRecordedTime(std::int64_t ms);
};

// A KeepGoing that says stop once the calling thread has used `budget` of processor time
// since it was made.
std::function<bool()> ThreadCpuBudget(std::chrono::nanoseconds budget);

// How a replay ended.
enum class ReplayEnd : std::uint8_t {
    // The game ended by itself, where and as the recording ends: whole and checked.
    Esc,
    Blocked,
    Completed,
    // The recording ends where its host ended the game: the simulator's time limit, a
    // window closed; whole and checked up to there.
    TimeLimit,
    Closed,
    // The replay's own MaxMs or MaxAnswers ended it before the recording's end.
    Limit,
    // KeepGoing or the hooks' AtTime said stop.
    Stopped,
    // The game does not do what the recording says (DepartedAt, Failed).
    Departed,
    // The recording stops, without an end record, before the game does (Offset).
    CutShort,
    // Not a recording this build can replay (Why, Offset): nothing was played.
    Refused,
};

// "esc", "blocked", "completed", "time-limit", "closed", "limit", "stopped", "departed",
// "cut-short", "refused".
const char* EndName(ReplayEnd end);

struct ReplayOutcome {
    ReplayEnd End = ReplayEnd::Refused;
    // Refused: why ("byte 12: a run of 0 answers ..." when the bytes are at fault).
    std::string Why;
    // The byte offset: Refused, the byte at fault (0 when the header's build is);
    // CutShort, where the recording stops; Departed, the record at which the game left it.
    std::size_t Offset = 0;
    // Departed: the landing at which the game left the recording (the one whose check
    // failed, or the one in play) and which check failed.
    int DepartedAt = 0;
    std::string Failed;
    // The header, when the bytes hold one.
    bool HeaderRead = false;
    Header TheHeader;
    // Landings whose check records matched, recorded milliseconds at the end, answers
    // given, and whether every clock answer was the value of a timer tick.
    int Landings = 0;
    std::int64_t Ms = 0;
    std::uint64_t Answers = 0;
    bool ClockTicksOnly = true;
    // The game's final score and level (the level in play, at most the last).
    std::int32_t Score = 0;
    int Level = 0;

    // Replayed to the recording's own end with every check matched.
    bool Whole() const;
    // Whole, and the game ended by itself: a game a board can count.
    bool Counts() const;
};

// What a replay's caller may look at as it goes; every part may be left empty.
struct ReplayHooks {
    // Before the game starts: the screen to show, the terminal for what the game says
    // (by default it goes nowhere).
    std::function<void(Game&)> Start;
    // At every landing, before its check record is looked at.
    std::function<void(const Game&)> Landing;
    // After every landing whose check matched.
    std::function<void(const Game&, std::int64_t ms)> Landed;
    // Told the recorded time whenever it moves, and every few thousand answers while it
    // does not: a viewer waits there to keep the recorded pace, looks at its window, and
    // answers false to stop (ReplayEnd::Stopped).
    std::function<bool(std::int64_t ms)> AtTime;
    // Every key the game is given (its KeyNumber), with the recorded time it came at.
    std::function<void(std::int64_t key, std::int64_t ms)> Key;
    // After the game, however it ended (not when refused): the final screen and state.
    std::function<void(const Game&, const ReplayOutcome&)> End;
};

// Reads and checks `bytes` (refused when they are not a whole, well-formed recording
// head to cut), then replays them.
ReplayOutcome ReplayBytes(std::string_view bytes, const ReplayLimits& limits = {},
                          const ReplayHooks& hooks = {});
// Replays a recording read by ReadRecordingFile or ParseRecording.
ReplayOutcome Replay(const Recording& recording, const ReplayLimits& limits = {},
                     const ReplayHooks& hooks = {});

// A departure, a cut or a refusal in words, as a program says it after "FILE: ":
// "the game departs from the recording at landing 17, 2 min 13.4 s in", "the recording
// is cut short at byte 5210, after landing 12, 41.2 s in; replayed up to there". Empty
// for a replay that ended otherwise.
std::string DescribeOutcome(const ReplayOutcome& outcome);

} // namespace zirks::record
