/*
 * Plays a recording through a real game again and reports how it ended. ReplayBytes reads the
 * records through once before any game is made, while Replay starts from a recording whose header
 * is already at hand. Both lead to Play, where a Replayer stands in as the game's host and
 * PlayGame drives the game, calling back at each landing. Normal returns and the exceptions for a
 * departure, a cut or a stop all become one ReplayEnd, and the score and level are then read from
 * the game as it stands.
 */
#include "record/Replay.h"

#include "game/PlayGame.h"
#include "platform/Endings.h"
#include "platform/Levels.h"
#include "record/Replayer.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <ostream>
#include <streambuf>

namespace zirks::record {

using platform::EndReason;

namespace {

#if ZIRKS_JOYSTICK
// Where what the game says goes when no one listens.
class Nowhere final : public std::streambuf {
protected:
    // Drops the character. not_eof makes the result differ from the end-of-file value, so the
    // stream never takes the dropped output for a failure.
    int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
};
#endif

// Counts the time the calling thread has spent on a processor, so sleeping or waiting for other
// threads adds nothing.
std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

ReplayEnd FromReason(EndReason reason) {
    switch (reason) {
    case EndReason::Esc:
        return ReplayEnd::Esc;
    case EndReason::Blocked:
        return ReplayEnd::Blocked;
    case EndReason::Completed:
        return ReplayEnd::Completed;
    case EndReason::TimeLimit:
        return ReplayEnd::TimeLimit;
    case EndReason::Closed:
        // Closed shares the return after the switch with a value that matches no case.
        break;
    }
    return ReplayEnd::Closed;
}

ReplayOutcome Refused(std::string why, std::size_t offset) {
    ReplayOutcome outcome;
    outcome.End = ReplayEnd::Refused;
    outcome.Why = std::move(why);
    outcome.Offset = offset;
    return outcome;
}

// The header goes into the outcome before it is tested, so a caller can still show what a refused
// recording says of itself.
ReplayOutcome Play(std::string_view bytes, const Header& header, const ReplayLimits& limits,
                   const ReplayHooks& hooks) {
    ReplayOutcome outcome;
    outcome.HeaderRead = true;
    outcome.TheHeader = header;
    if (const std::string why = WhyNotReplayable(header); !why.empty()) {
        outcome.End = ReplayEnd::Refused;
        outcome.Why = why;
        return outcome;
    }

    Replayer replayer(bytes, header, limits.MaxMs, limits.MaxAnswers);
    // A limit or hook that is not set counts as a yes. KeepGoing is asked first, and once it says
    // no, AtTime is not called for that moment.
    replayer.Look = [&](std::int64_t ms) {
        return (!limits.KeepGoing || limits.KeepGoing()) && (!hooks.AtTime || hooks.AtTime(ms));
    };
    if (hooks.Key)
        replayer.OnKey = [&](std::int64_t key) { hooks.Key(key, replayer.ElapsedMs()); };
    auto game = std::make_unique<Game>(replayer);
#if ZIRKS_JOYSTICK
    // The calibration's prompts are the player's, said once when the game was played.
    Nowhere nowhere;
    std::ostream quiet(&nowhere);
    game->Terminal = &quiet;
#endif
    if (hooks.Start)
        hooks.Start(*game);

    try {
        // The order at a landing matters: Landing sees the game before the replayer's check,
        // Landed only after it. If the check throws, the second hook is not called for that
        // landing.
        const EndReason end = PlayGame(*game, static_cast<std::int16_t>(header.StartingLevel), [&] {
            if (hooks.Landing)
                hooks.Landing(*game);
            replayer.Landed(*game);
            if (hooks.Landed)
                hooks.Landed(*game, replayer.ElapsedMs());
        });
        replayer.Finish(end);
        // A stop outranks a limit, and both outrank the game's own reason, which says only how
        // PlayGame was left.
        outcome.End = replayer.Stopped()   ? ReplayEnd::Stopped
                      : replayer.Limited() ? ReplayEnd::Limit
                                           : FromReason(end);
    } catch (const Departure& departure) {
        outcome.End = ReplayEnd::Departed;
        outcome.DepartedAt = departure.Landing;
        outcome.Failed = departure.What;
        outcome.Offset = departure.Offset;
        outcome.Ms = departure.Ms;
    } catch (const CutShort& cut) {
        outcome.End = ReplayEnd::CutShort;
        outcome.Offset = cut.Offset;
        outcome.Ms = cut.Ms;
    } catch (const platform::ProgramEnd&) {
        // Told to stop as the recording came to its end.
        outcome.End = ReplayEnd::Stopped;
    }
    // A departure and a cut have already brought their own time with the exception, and it must
    // not be overwritten.
    if (outcome.End != ReplayEnd::Departed && outcome.End != ReplayEnd::CutShort)
        outcome.Ms = replayer.ElapsedMs();
    outcome.Landings = replayer.Landings();
    outcome.Answers = replayer.Answers();
    outcome.ClockTicksOnly = replayer.ClockTicksOnly();
    // The game lives outside the try block, so its state can be read even after an exception ended
    // the play.
    outcome.Score = game->State.Score;
    outcome.Level = platform::LevelReached(game->State.Level);
    // Comes last, when the outcome is filled in. A recording refused above never reaches it, so
    // End is not a partner to every call.
    if (hooks.End)
        hooks.End(*game, outcome);
    return outcome;
}

} // namespace

// Sets the time and the number of answers allowed for it; the other limits keep their defaults.
ReplayLimits ReplayLimits::ForRecordedTime(std::int64_t ms) {
    ReplayLimits limits;
    limits.MaxMs = ms;
    limits.MaxAnswers = AnswersAllowed(ms);
    return limits;
}

// The deadline is fixed here, on the calling thread's own clock, so the returned function must be
// asked on that same thread. With 3 s already used and a budget of 2 s it says yes until the clock
// reads 5 s. A budget of zero says no at once.
std::function<bool()> ThreadCpuBudget(std::chrono::nanoseconds budget) {
    const std::chrono::nanoseconds until = ThreadCpuTime() + budget;
    return [until] { return ThreadCpuTime() < until; };
}

const char* EndName(ReplayEnd end) {
    switch (end) {
    case ReplayEnd::Esc:
        return platform::EndName(EndReason::Esc);
    case ReplayEnd::Blocked:
        return platform::EndName(EndReason::Blocked);
    case ReplayEnd::Completed:
        return platform::EndName(EndReason::Completed);
    case ReplayEnd::TimeLimit:
        return platform::EndName(EndReason::TimeLimit);
    case ReplayEnd::Closed:
        return platform::EndName(EndReason::Closed);
    case ReplayEnd::Limit:
        return "limit";
    case ReplayEnd::Stopped:
        return "stopped";
    case ReplayEnd::Departed:
        return "departed";
    case ReplayEnd::CutShort:
        return "cut-short";
    case ReplayEnd::Refused:
        break;
    }
    return "refused";
}

// True when the game came to an end of its own, rather than the replay being stopped, limited,
// refused, cut or departed.
bool ReplayOutcome::Whole() const {
    return End == ReplayEnd::Esc || End == ReplayEnd::Blocked || End == ReplayEnd::Completed ||
           End == ReplayEnd::TimeLimit || End == ReplayEnd::Closed;
}

// Narrower than Whole: a game ended by the time limit or by closing is whole but does not count.
bool ReplayOutcome::Counts() const {
    return End == ReplayEnd::Esc || End == ReplayEnd::Blocked || End == ReplayEnd::Completed;
}

ReplayOutcome ReplayBytes(std::string_view bytes, const ReplayLimits& limits,
                          const ReplayHooks& hooks) {
    // Tested before anything is parsed, so oversized input costs no reading. The offset given is
    // that of the first byte over the limit.
    if (bytes.size() > limits.MaxBytes)
        return Refused("larger than any recording (" + std::to_string(limits.MaxBytes) + " bytes)",
                       limits.MaxBytes);
    RecordReader reader(bytes);
    try {
        // Input shorter than the magic is reported at offset 0 as no recording at all; longer
        // input whose header does not finish is reported at its end.
        if (!reader.ReadHeader())
            throw FormatError(bytes.size() < Magic.size() ? 0 : bytes.size(),
                              bytes.size() < Magic.size() ? "not a Zirks recording"
                                                          : "the header is cut short");
        // The records are not kept: the loop runs so that a FormatError comes up here, before a
        // game is started.
        while (reader.Next()) {
        }
    } catch (const FormatError& error) {
        ReplayOutcome outcome = Refused(error.what(), error.Offset());
        // An error after the header still hands the header back, so the caller can name the
        // recording it turns down.
        outcome.HeaderRead = reader.HeaderDone();
        if (outcome.HeaderRead)
            outcome.TheHeader = reader.TheHeader();
        return outcome;
    }
    return Play(bytes, reader.TheHeader(), limits, hooks);
}

// Checks only the size before playing; the header is used as the recording carries it, without
// reading the bytes through first.
ReplayOutcome Replay(const Recording& recording, const ReplayLimits& limits,
                     const ReplayHooks& hooks) {
    if (recording.Bytes.size() > limits.MaxBytes)
        return Refused("larger than any recording (" + std::to_string(limits.MaxBytes) + " bytes)",
                       limits.MaxBytes);
    return Play(recording.Bytes, recording.TheHeader, limits, hooks);
}

// An empty text means there is nothing to explain, not that the game was played to its end: Limit
// and Stopped give one too. Callers tell those apart by End.
std::string DescribeOutcome(const ReplayOutcome& outcome) {
    switch (outcome.End) {
    case ReplayEnd::Departed:
        return "the game departs from the recording at landing " +
               std::to_string(outcome.DepartedAt) + ", " + DescribeMs(outcome.Ms) + " in";
    case ReplayEnd::CutShort:
        return "the recording is cut short at byte " + std::to_string(outcome.Offset) +
               ", after landing " + std::to_string(outcome.Landings) + ", " +
               DescribeMs(outcome.Ms) + " in; replayed up to there";
    case ReplayEnd::Refused:
        return outcome.Why;
    default:
        return {};
    }
}

} // namespace zirks::record
