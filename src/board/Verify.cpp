/*
 * Turns a recording and its token into an Outcome, where the first check that fails gives the
 * reason. Verify reads the header, lets ReadTiming measure the pace, compares both with the token,
 * and only then replays the bytes under a processor budget derived from the measured length. Two
 * hooks feed the fingerprint and the key signals during that replay, and their results are read
 * once it has ended well. A FormatError from reading the header, the timing or the fingerprint
 * becomes a refusal instead of leaving Verify.
 */
#include "board/Verify.h"

#include "board/Fingerprint.h"
#include "board/Signals.h"
#include "platform/TimeOfDay.h"
#include "record/Replay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace zirks::board {

namespace {

namespace record = zirks::record;
using record::ReplayEnd;

Outcome Refused(std::string reason) {
    Outcome outcome;
    outcome.What = Verdict::Refused;
    outcome.Reason = std::move(reason);
    return outcome;
}

// The recording's date (the player's local date at the start) and the UTC day the token
// was given differ by a day at most: the clocks of the world run from UTC-12 to UTC+14.
bool NearDay(const std::string& date, TimeMs issued) {
    int year = 0, month = 0, day = 0;
    // The length is tested too because sscanf is content with fewer digits ("2027-1-3") and
    // ignores text after the day.
    if (date.size() != 10 || std::sscanf(date.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3)
        return false;
    // tm counts years from 1900 and months from 0, and timegm takes the fields as UTC whatever the
    // machine's zone. Both sides become whole days since 1970: "2027-01-03" is day 20821, so a
    // token given on day 20820, 20821 or 20822 passes.
    std::tm civil{};
    civil.tm_year = year - 1900;
    civil.tm_mon = month - 1;
    civil.tm_mday = day;
    const TimeMs dayMs = platform::MsPerDay;
    const TimeMs recorded = static_cast<TimeMs>(timegm(&civil)) * 1000 / dayMs;
    const TimeMs given = issued / dayMs;
    return recorded >= given - 1 && recorded <= given + 1;
}

std::string Why(const record::ReplayOutcome& replay, std::int64_t cpuMs) {
    switch (replay.End) {
    case ReplayEnd::Departed:
        return record::DescribeOutcome(replay) + " (byte " + std::to_string(replay.Offset) +
               (replay.Failed.empty() ? "" : ": " + replay.Failed) + ")";
    case ReplayEnd::CutShort:
        return "the recording is cut short at byte " + std::to_string(replay.Offset) +
               ", after landing " + std::to_string(replay.Landings) + ", " +
               record::DescribeMs(replay.Ms) + " in";
    case ReplayEnd::Refused:
        return "not a recording: " + replay.Why;
    case ReplayEnd::Stopped:
        return "the replay took more than " + std::to_string(cpuMs) +
               " ms of processor time, after landing " + std::to_string(replay.Landings) + ", " +
               record::DescribeMs(replay.Ms) + " in";
    case ReplayEnd::Limit:
        return "the replay reached its limits after landing " + std::to_string(replay.Landings) +
               ", " + record::DescribeMs(replay.Ms) + " in";
    case ReplayEnd::TimeLimit:
        return "the game ended at a time limit, not by Esc, a blocked entry or the last level";
    case ReplayEnd::Closed:
        return "the game ended with its window closed, not by Esc, a blocked entry or the "
               "last level";
    // A game may count by these ends, so they have no reason to give and yield the empty string.
    case ReplayEnd::Esc:
    case ReplayEnd::Blocked:
    case ReplayEnd::Completed:
        break;
    }
    return {};
}

} // namespace

bool Assisted(const record::Header& head) {
    return head.PlayedIn.ends_with(" (bot)") || head.PlayedIn.ends_with(" (demo)");
}

// Cuts to hundredths without rounding and wraps at 24 hours: 3723450 ms is 372345 hundredths,
// shown as "01:02:03.45".
std::string ClockText(std::int64_t ms) {
    const std::int64_t hundredths = ms / 10;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld",
                  static_cast<long long>(hundredths / 360000 % 24),
                  static_cast<long long>(hundredths / 6000 % 60),
                  static_cast<long long>(hundredths / 100 % 60),
                  static_cast<long long>(hundredths % 100));
    return text;
}

Outcome Verify(std::string_view bytes, const Token& token, TimeMs received,
               const VerifyLimits& limits) {
    TimingFinding pace;
    record::Header head;
    try {
        record::RecordReader reader(bytes);
        if (!reader.ReadHeader())
            return Refused("not a recording: the header is cut short");
        head = reader.TheHeader();
        if (const std::string why = record::WhyNotReplayable(head); !why.empty())
            return Refused(why);
        // ReadTiming walks the records with a reader of its own. Malformed bytes throw and are
        // caught below, but a bad pace only fills Fault, which is looked at after the token's
        // level, clock and day, so those reasons come first.
        pace = ReadTiming(bytes, limits.Timing);
    } catch (const record::FormatError& error) {
        return Refused(std::string("not a recording: ") + error.what());
    }
    if (head.StartingLevel != token.Level)
        return Refused("the game starts at level " + std::to_string(head.StartingLevel) +
                       ", the token's level is " + std::to_string(token.Level));
    if (head.StartMs != token.ClockMs)
        return Refused("the game starts at " + ClockText(head.StartMs) + ", the token's clock is " +
                       ClockText(token.ClockMs));
    if (limits.CheckDay && !head.Date.empty() && !NearDay(head.Date, token.Issued))
        return Refused("the game's date " + head.Date + " is not the day its token was given");
    if (!pace.Fault.empty())
        return Refused("the pace does not hold: " + pace.Fault);
    // A game cannot last longer than the time since its token was given: one of 90000 ms sent
    // 60000 ms after the token is refused, one sent after exactly 90000 ms passes.
    if (received - token.Issued < pace.LengthMs)
        return Refused("sent " + record::DescribeMs(received - token.Issued) +
                       " after its token, but the game lasted " +
                       record::DescribeMs(pace.LengthMs));

    // The budget grows with the recorded length up to a cap. With the default limits of a plain
    // build, ten minutes (600000 ms) give 1000 + 200 * 600000 / 60000 = 3000 ms.
    const std::int64_t cpuMs =
        std::min(limits.MostCpuMs, limits.CpuMs + limits.CpuMsPerMinute * pace.LengthMs / 60000);
    record::ReplayLimits replayLimits;
    replayLimits.KeepGoing = record::ThreadCpuBudget(std::chrono::milliseconds(cpuMs));
    Fingerprinter fingerprint;
    KeyWatch keys(limits.Signals);
    record::ReplayHooks hooks;
    // The hooks hold fingerprint and keys by reference, so both must outlive the ReplayBytes call.
    // KeyWatch needs keys and landings alike, in the order the replay reports them.
    hooks.Key = [&](std::int64_t key, std::int64_t ms) { keys.Key(key, ms); };
    hooks.Landed = [&](const Game& game, std::int64_t ms) {
        fingerprint.Landed(game);
        keys.Landed(game, ms);
    };
    const record::ReplayOutcome replay = record::ReplayBytes(bytes, replayLimits, hooks);
    if (!replay.Counts())
        return Refused(Why(replay, cpuMs));
    if (!replay.ClockTicksOnly)
        return Refused("the pace does not hold: a clock answer is no timer tick");

    Outcome outcome;
    outcome.What = Verdict::Counted;
    outcome.Score = replay.Score;
    outcome.Level = replay.Level;
    outcome.LengthMs = replay.Ms;
    const KeySignals signals = keys.Result(pace.FastKeys);
    // Bot-like signals only mark the game for review; it still counts with its score.
    outcome.Review = !signals.BotLike.empty();
    outcome.Signals = signals.Json();
    outcome.Assisted = Assisted(head);
    try {
        outcome.Fingerprint = fingerprint.Finish(bytes);
    } catch (const record::FormatError& error) {
        return Refused(std::string("not a recording: ") + error.what());
    }
    return outcome;
}

} // namespace zirks::board
