#include "board/Verify.h"

#include "board/Digest.h"
#include "game/Game.h"
#include "hosts/record/Replayer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <deque>
#include <ostream>
#include <streambuf>

namespace zirks::board {

namespace {

using hosts::record::Ask;
using hosts::record::Replayer;
using platform::EndReason;

// The replay took more processor time than a game may.
struct OverTime {};

std::int64_t ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// Stands between the game and the replayer: notes every answer the game takes, as runs
// (the fingerprint of the game, whatever its encoding), the times keys came, and stops
// a replay that takes too long.
class Watcher final : public platform::Host {
public:
    Watcher(Replayer& replayer, std::int64_t cpuNs, int keysPerSecond)
        : replayer_(replayer), deadlineNs_(ThreadCpuNs() + cpuNs), keysPerSecond_(keysPerSecond) {}

    std::string PollKey() override {
        std::string key = replayer_.PollKey();
        Note(Ask::Key, key.empty()
                           ? 0
                           : (static_cast<unsigned char>(key[0]) << 8) +
                                 (key.size() > 1 ? static_cast<unsigned char>(key[1]) : 0) + 1);
        if (!key.empty())
            Keyed();
        return key;
    }
    std::int32_t ClockHundredths() override {
        const std::int32_t value = replayer_.ClockHundredths();
        Note(Ask::Clock, value);
        return value;
    }
    int StickAxis(int axis) override {
        const int value = replayer_.StickAxis(axis);
        Note(axis == 0 ? Ask::StickX : Ask::StickY, value);
        return value;
    }
    bool ButtonPressedSince() override {
        const bool value = replayer_.ButtonPressedSince();
        Note(Ask::Pressed, value);
        return value;
    }
    bool ButtonDown() override {
        const bool value = replayer_.ButtonDown();
        Note(Ask::Down, value);
        return value;
    }
    bool HasStick() override {
        const bool value = replayer_.HasStick();
        Note(Ask::HasStick, value);
        return value;
    }

    std::string Fingerprint() {
        Emit();
        return hash_.Finish();
    }
    bool FastKeys() const { return fastKeys_; }

private:
    void Note(Ask question, std::int64_t value) {
        if (++asked_ % 4096 == 0 && ThreadCpuNs() > deadlineNs_)
            throw OverTime{};
        if (count_ != 0 && question == question_ && value == value_) {
            ++count_;
            return;
        }
        Emit();
        question_ = question;
        value_ = value;
        count_ = 1;
    }

    void Emit() {
        if (count_ == 0)
            return;
        std::array<std::int64_t, 3> run{static_cast<std::int64_t>(question_), value_,
                                        static_cast<std::int64_t>(count_)};
        hash_.Add(std::string_view(reinterpret_cast<const char*>(run.data()), sizeof run));
        count_ = 0;
    }

    void Keyed() {
        const std::int64_t now = replayer_.ElapsedMs();
        keys_.push_back(now);
        while (!keys_.empty() && keys_.front() <= now - 1000)
            keys_.pop_front();
        if (static_cast<int>(keys_.size()) > keysPerSecond_)
            fastKeys_ = true;
    }

    Replayer& replayer_;
    std::int64_t deadlineNs_;
    int keysPerSecond_;
    std::uint64_t asked_ = 0;
    Ask question_ = Ask::Key;
    std::int64_t value_ = 0;
    std::uint64_t count_ = 0;
    Sha256 hash_;
    std::deque<std::int64_t> keys_;
    bool fastKeys_ = false;
};

// Where the game's words to a terminal go in a replay: nowhere.
class NoTerminal final : public std::streambuf {
    int overflow(int c) override { return c; }
};

Outcome Refused(std::string reason) {
    Outcome outcome;
    outcome.What = Verdict::Refused;
    outcome.Reason = std::move(reason);
    return outcome;
}

const char* EndWords(EndReason reason) {
    switch (reason) {
    case EndReason::Esc:
        return "by Esc";
    case EndReason::Blocked:
        return "blocked";
    case EndReason::Completed:
        return "with the last level";
    case EndReason::TimeLimit:
        return "at a time limit";
    case EndReason::Closed:
        break;
    }
    return "with the window closed";
}

// The recording's date (the player's local date at the start) and the UTC day the token
// was given differ by a day at most: the clock of the world runs from UTC-12 to UTC+14.
bool NearDay(const std::string& date, TimeMs issued) {
    int year = 0, month = 0, day = 0;
    if (date.size() != 10 || std::sscanf(date.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3)
        return false;
    std::tm civil{};
    civil.tm_year = year - 1900;
    civil.tm_mon = month - 1;
    civil.tm_mday = day;
    const TimeMs dayMs = 86400000;
    const TimeMs recorded = static_cast<TimeMs>(timegm(&civil)) * 1000 / dayMs;
    const TimeMs given = issued / dayMs;
    return recorded >= given - 1 && recorded <= given + 1;
}

} // namespace

std::string ClockText(std::int64_t ms) {
    const std::int64_t hundredths = ms / 10;
    char text[16];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld",
                  static_cast<long long>(hundredths / 360000 % 24),
                  static_cast<long long>(hundredths / 6000 % 60),
                  static_cast<long long>(hundredths / 100 % 60),
                  static_cast<long long>(hundredths % 100));
    return text;
}

Outcome Verify(std::string_view bytes, const Token& token, TimeMs received,
               const VerifyLimits& limits) {
    namespace record = hosts::record;
    record::Recording recording;
    try {
        recording = record::ParseRecording(bytes);
    } catch (const record::FormatError& error) {
        return Refused(std::string("not a recording: ") + error.what());
    }
    if (const std::string why = record::WhyNotReplayable(recording.Head); !why.empty())
        return Refused(why);
    const record::Header& head = recording.Head;
    if (head.StartingLevel != token.Level)
        return Refused("the game starts at level " + std::to_string(head.StartingLevel) +
                       ", the token's level is " + std::to_string(token.Level));
    if (head.StartMs != token.ClockMs)
        return Refused("the game starts at " + ClockText(head.StartMs) + ", the token's clock is " +
                       ClockText(token.ClockMs));
    if (limits.CheckDay && !head.Date.empty() && !NearDay(head.Date, token.Issued))
        return Refused("the game's date " + head.Date + " is not the day its token was given");
    const PaceFinding pace = ReadPace(recording, limits.Pace);
    if (!pace.Fault.empty())
        return Refused("the pace does not hold: " + pace.Fault);
    if (received - token.Issued < pace.LengthMs)
        return Refused("sent " + record::DescribeMs(received - token.Issued) +
                       " after its token, but the game lasted " +
                       record::DescribeMs(pace.LengthMs));

    const std::int64_t cpuMs =
        std::min(limits.MostCpuMs, limits.CpuMs + limits.CpuMsPerMinute * pace.LengthMs / 60000);
    Replayer replayer(std::move(recording));
    Watcher watcher(replayer, cpuMs * 1000000, limits.ReviewKeysPerSecond);
    zirks::Game game(watcher);
    NoTerminal nowhere;
    std::ostream terminal(&nowhere);
    game.Terminal = &terminal;
    game.StartingLevel = static_cast<std::int16_t>(token.Level);
    game.AfterLanding = [&] { replayer.Landed(game); };
    EndReason end = EndReason::Esc;
    try {
        try {
            game.Run();
        } catch (const platform::ProgramEnd& programEnd) {
            end = programEnd.reason;
        }
        replayer.Finish(end);
    } catch (const record::Departure& departure) {
        return Refused("the game departs from the recording at landing " +
                       std::to_string(departure.Landing) + ", " + record::DescribeMs(departure.Ms) +
                       " in");
    } catch (const record::CutShort& cut) {
        return Refused("the recording is cut short at byte " + std::to_string(cut.Offset) +
                       ", after landing " + std::to_string(cut.Landings) + ", " +
                       record::DescribeMs(cut.Ms) + " in");
    } catch (const OverTime&) {
        return Refused("the replay took more than " + std::to_string(cpuMs) +
                       " ms of processor time, after landing " +
                       std::to_string(replayer.Landings()) + ", " +
                       record::DescribeMs(replayer.ElapsedMs()) + " in");
    }
    if (end != EndReason::Esc && end != EndReason::Blocked && end != EndReason::Completed)
        return Refused(std::string("the game ended ") + EndWords(end) +
                       ", not by Esc, a blocked entry or the last level");

    Outcome outcome;
    outcome.What = Verdict::Counted;
    outcome.Score = game.State.Score;
    outcome.Level = game.State.Level;
    outcome.LengthMs = replayer.ElapsedMs();
    outcome.Review = watcher.FastKeys();
    outcome.Fingerprint = watcher.Fingerprint();
    return outcome;
}

} // namespace zirks::board
