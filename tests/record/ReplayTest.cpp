// Replays in this process through Replay.h: how each kind of ending is told, and the
// limits that bound what a replay may cost.

#include "record/Replay.h"
#include "Crafted.h"
#include "autoplay/Bot.h"
#include "game/Game.h"
#include "hosts/virtual/VirtualHost.h"
#include "record/Recorder.h"
#include "record/ReplayPace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

namespace zirks::testing {
namespace {

namespace record = zirks::record;
using record::ReplayEnd;

struct BotGame {
    std::string bytes;
    std::int32_t score = 0;
    int level = 0;
    int landings = 0;
};

// A bot game in the simulator, recorded as zirks-sim --bot --record records it.
BotGame PlayBot(int level, std::int64_t limitMs) {
    hosts::VirtualHost host({}, 8 * 3600 * 1000, limitMs);
    autoplay::BotHost bot(host, false);
    record::MemorySink sink;
    record::Recorder recorder(bot, sink,
                              record::MakeHeader(level, 8 * 3600 * 1000, "", "simulator (bot)"),
                              [&host] { return host.ElapsedMs(); });
    Game game(recorder);
    bot.Follow(game);
    game.StartingLevel = static_cast<std::int16_t>(level);
    BotGame played;
    game.AfterLanding = [&] {
        recorder.Landed(game);
        ++played.landings;
    };
    platform::EndReason end = platform::EndReason::Esc;
    try {
        game.Run();
    } catch (const platform::ProgramEnd& programEnd) {
        end = programEnd.Reason;
    }
    recorder.Finish(end);
    played.bytes = sink.Bytes();
    played.score = game.State.Score;
    played.level = game.State.Level;
    return played;
}

const BotGame& Game20s() {
    static const BotGame game = PlayBot(5, 20000);
    return game;
}

// A whole game replays to its score, its level, its landings, and its header.
TEST(Replay, AGameReplaysToItsEndScoreAndHeader) {
    const BotGame& game = Game20s();
    const record::ReplayOutcome outcome = record::ReplayBytes(game.bytes);
    EXPECT_EQ(outcome.End, ReplayEnd::TimeLimit);
    EXPECT_TRUE(outcome.Whole());
    EXPECT_FALSE(outcome.Counts());
    EXPECT_EQ(outcome.Score, game.score);
    EXPECT_EQ(outcome.Level, game.level);
    EXPECT_EQ(outcome.Landings, game.landings);
    EXPECT_TRUE(outcome.ClockTicksOnly);
    ASSERT_TRUE(outcome.HeaderRead);
    EXPECT_EQ(outcome.TheHeader.StartingLevel, 5);
    EXPECT_EQ(outcome.TheHeader.PlayedIn, "simulator (bot)");
    EXPECT_GE(outcome.Ms, 20000);
    EXPECT_LT(outcome.Answers, record::AnswersAllowed(outcome.Ms));
}

struct Ending {
    const char* name;
    std::function<std::string(std::string)> spoil;
    std::function<void(record::ReplayLimits&)> limit;
    ReplayEnd end;
};

// Where the last check record begins, and where its hash's last byte is.
std::pair<std::size_t, std::size_t> LastCheck(const std::string& bytes) {
    record::RecordReader reader(bytes);
    reader.ReadHeader();
    std::pair<std::size_t, std::size_t> at;
    while (const auto next = reader.Next())
        if (next->What == record::Record::Kind::Check)
            at = {next->Offset, reader.Offset() - 1};
    return at;
}

// Every way a replay can end, from one genuine game spoilt or limited.
TEST(Replay, EachEndingIsTold) {
    const auto same = [](std::string bytes) { return bytes; };
    const auto none = [](record::ReplayLimits&) {};
    const Ending endings[] = {
        {"a cut", [](std::string b) { return b.substr(0, b.size() * 2 / 3); }, none,
         ReplayEnd::CutShort},
        {"a changed check",
         [](std::string b) {
             b[LastCheck(b).second] ^= 1;
             return b;
         },
         none, ReplayEnd::Departed},
        {"a changed level",
         [](std::string b) {
             b[10] = 6;
             return b;
         },
         none, ReplayEnd::Departed},
        {"another build",
         [](std::string b) {
             b[9] ^= 1;
             return b;
         },
         none, ReplayEnd::Refused},
        {"a byte too many", same,
         [](record::ReplayLimits& l) { l.MaxBytes = Game20s().bytes.size() - 1; },
         ReplayEnd::Refused},
        {"recorded time", same, [](record::ReplayLimits& l) { l.MaxMs = 5000; }, ReplayEnd::Limit},
        {"answers", same, [](record::ReplayLimits& l) { l.MaxAnswers = 3000; }, ReplayEnd::Limit},
        {"a budget spent", same,
         [](record::ReplayLimits& l) { l.KeepGoing = [] { return false; }; }, ReplayEnd::Stopped},
        {"no processor time", same,
         [](record::ReplayLimits& l) {
             l.KeepGoing = record::ThreadCpuBudget(std::chrono::nanoseconds(0));
         },
         ReplayEnd::Stopped},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        record::ReplayLimits limits;
        ending.limit(limits);
        const record::ReplayOutcome outcome =
            record::ReplayBytes(ending.spoil(Game20s().bytes), limits);
        EXPECT_EQ(outcome.End, ending.end) << record::EndName(outcome.End);
        EXPECT_FALSE(outcome.Whole());
        EXPECT_EQ(record::DescribeOutcome(outcome).empty(),
                  ending.end == ReplayEnd::Limit || ending.end == ReplayEnd::Stopped)
            << record::DescribeOutcome(outcome);
    }
}

// A departure names the landing, the check that failed and where its record begins.
TEST(Replay, ADepartureNamesItsLandingAndCheck) {
    std::string bytes = Game20s().bytes;
    const auto [check, hashByte] = LastCheck(bytes);
    bytes[hashByte] ^= 1;
    const record::ReplayOutcome outcome = record::ReplayBytes(bytes);
    ASSERT_EQ(outcome.End, ReplayEnd::Departed);
    EXPECT_EQ(outcome.DepartedAt, Game20s().landings);
    EXPECT_EQ(outcome.Landings, Game20s().landings);
    EXPECT_EQ(outcome.Offset, check);
    EXPECT_EQ(outcome.Failed, "the state after the landing is not the one recorded");
    EXPECT_EQ(record::DescribeOutcome(outcome).rfind("the game departs from the recording at "
                                                     "landing " +
                                                         std::to_string(Game20s().landings) + ", ",
                                                     0),
              0u);
}

// Files of long runs of repeats are refused before a single answer is given.
TEST(Replay, AnswerBombsAreRefusedBeforeThePlay) {
    for (const std::string& bomb :
         {Crafted::EmptyPolls(2048), Crafted::SameClock(20480), Crafted::PollsAndReads(346)}) {
        const record::ReplayOutcome outcome = record::ReplayBytes(bomb);
        EXPECT_EQ(outcome.End, ReplayEnd::Refused);
        EXPECT_EQ(outcome.Answers, 0u);
        EXPECT_EQ(outcome.Offset, Crafted().Size());
        EXPECT_TRUE(outcome.HeaderRead);
    }
}

// Within the bound, a file whose recorded time never moves still ends where its answers
// do, and the caller is asked to go on while it plays.
TEST(Replay, ACallerIsAskedToGoOnWhileTheTimeStandsStill) {
    Crafted crafted;
    crafted.NoKey(45000).Clock(4320000, 1).Repeat(record::Ask::Clock, 4000);
    int asked = 0;
    record::ReplayLimits limits;
    limits.KeepGoing = [&asked] {
        ++asked;
        return true;
    };
    const record::ReplayOutcome outcome = record::ReplayBytes(crafted.Bytes(), limits);
    EXPECT_NE(outcome.End, ReplayEnd::Refused) << outcome.Why;
    EXPECT_LE(outcome.Answers, 49001u);
    EXPECT_GE(asked, static_cast<int>(outcome.Answers / 4096));
}

// A game paused ten seconds in a key poll: the mark after the pause tells the time that
// passed before the clock is read again, and then the clock shows it too; a viewer pacing
// the replay is told that time once, never twice.
TEST(Replay, APauseIsToldOnceAsTheMarkAndTheClockBothShowIt) {
    Crafted crafted;
    crafted.Clock(4320000, 1).NoKey(1).Time(1000).NoKey(1).Time(11000).Clock(1000, 1).NoKey(1);
    std::int64_t furthest = 0;
    record::ReplayHooks hooks;
    hooks.AtTime = [&furthest](std::int64_t ms) {
        furthest = std::max(furthest, ms);
        return true;
    };
    const record::ReplayOutcome outcome = record::ReplayBytes(crafted.Bytes(), {}, hooks);
    EXPECT_EQ(outcome.End, ReplayEnd::CutShort) << outcome.Why;
    EXPECT_LE(furthest, 11100);
    EXPECT_GE(furthest, 11000);
}

// The recorded pace on a host's clock: a change of speed or a pause goes on from where the
// replay stands, and a replay that fell behind goes on from where it is.
TEST(ReplayPace, ChangesOfSpeedAndPausesGoOnFromWhereTheReplayStands) {
    record::ReplayPace pace(1000, 2.0);
    EXPECT_DOUBLE_EQ(pace.DueAt(0), 1000);
    EXPECT_DOUBLE_EQ(pace.DueAt(400), 1200);
    // Held at host time 1100, with 200 ms of recorded time shown: nothing more is due.
    pace.Hold(1100, 300);
    EXPECT_TRUE(pace.Held());
    EXPECT_EQ(pace.DueAt(201), std::numeric_limits<double>::infinity());
    // On again a second later at a quarter of the pace.
    pace.Go(2100, 300, 0.25);
    EXPECT_DOUBLE_EQ(pace.DueAt(200), 2100);
    EXPECT_DOUBLE_EQ(pace.DueAt(210), 2140);
    // The replay fell behind (it shows 205 ms when 230 were due): it goes on from 205.
    pace.Go(2220, 205, 16);
    EXPECT_DOUBLE_EQ(pace.DueAt(205), 2220);
    EXPECT_DOUBLE_EQ(pace.DueAt(221), 2221);
}

} // namespace
} // namespace zirks::testing
