// Twenty games ending at the same moment, ten rounds over, each in a process of its own
// as twenty windows would be: the table keeps the ten best, and every line names its own
// whole recording, which replays to that line's score.

#include "SavedTesting.h"

#include "autoplay/Bot.h"
#include "game/PlayGame.h"
#include "hosts/virtual/VirtualHost.h"
#include "record/Recorder.h"
#include "record/Replay.h"
#include "saved/Scores.h"

#include <set>

#include <sys/wait.h>

namespace zirks::testing {
namespace {

namespace fs = std::filesystem;
namespace record = zirks::record;
using platform::EndReason;

constexpr int Players = 20;
constexpr int Rounds = 10;
// Long enough for the bot to score, short enough for two hundred games.
constexpr std::int64_t GameMs = 20'000;

struct Played {
    saved::ScoreEntry entry;
    std::string recording;
};

// A bot game from this time of day, recorded as the window records it.
Played PlayRecorded(std::int64_t startMs) {
    hosts::VirtualHost host({}, startMs, GameMs);
    autoplay::BotHost bot(host, false);
    record::MemorySink sink;
    record::Recorder recorder(bot, sink,
                              record::MakeHeader(1, startMs, "2026-12-21", "simulator (bot)"),
                              [&host] { return host.ElapsedMs(); });
    Game game(recorder);
    bot.Follow(game);
    const EndReason end = PlayGame(game, 1, [&] { recorder.Landed(game); });
    recorder.Finish(end);
    Played played;
    played.entry.Score = game.State.Score;
    played.entry.Level = game.State.Level;
    played.entry.Ended = end == EndReason::Blocked ? "blocked" : "esc";
    played.entry.Date = "2026-12-21T12:00:00";
    played.recording = sink.Bytes();
    return played;
}

// The score a recording replays to, or -1 when it does not replay whole to its end.
std::int32_t ReplayedScore(const std::string& recording) {
    const record::ReplayOutcome outcome = record::ReplayBytes(recording);
    return outcome.Whole() ? outcome.Score : -1;
}

using BestGamesRaceTest = SavedFilesTest;

TEST_F(BestGamesRaceTest, TwentyGamesEndingAtOnceTenRoundsOverKeepTheTenBestWithTheirRecordings) {
    std::vector<std::int32_t> scores;
    for (int round = 0; round < Rounds; ++round) {
        // Each player plays, says its score, and waits for every other to be ready; then
        // all end their games at once.
        int ready[2];
        int go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int player = 0; player < Players; ++player) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(ready[0]);
                ::close(go[1]);
                const std::int64_t startMs = (round * Players + player) * 397'331LL % 86'400'000;
                const Played played = PlayRecorded(startMs);
                const std::string said = std::to_string(played.entry.Score) + "\n";
                if (::write(ready[1], said.data(), said.size()) !=
                    static_cast<ssize_t>(said.size()))
                    ::_exit(5);
                char byte;
                [[maybe_unused]] auto got = ::read(go[0], &byte, 1);
                bool warned = false;
                saved::ScoreTable table(dir / "scores", [&](const std::string&) { warned = true; });
                table.Add(played.entry, played.recording);
                ::_exit(warned ? 3 : 0);
            }
            children.push_back(child);
        }
        ::close(ready[1]);
        ::close(go[0]);
        std::string said;
        char chunk[256];
        while (std::count(said.begin(), said.end(), '\n') < Players) {
            const ssize_t got = ::read(ready[0], chunk, sizeof chunk);
            ASSERT_GT(got, 0) << "a player died before its game ended";
            said.append(chunk, static_cast<std::size_t>(got));
        }
        ::close(ready[0]);
        ::close(go[1]); // every player reads end-of-file at once
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        std::istringstream lines(said);
        for (std::int32_t score; lines >> score;)
            scores.push_back(score);
    }

    ASSERT_EQ(scores.size(), static_cast<std::size_t>(Players * Rounds));
    std::sort(scores.rbegin(), scores.rend());
    scores.resize(saved::BestScoresKept);
    const auto best = saved::ScoreTable(dir / "scores", warn).Load();
    std::vector<std::int32_t> kept;
    std::set<std::string> names;
    for (const saved::ScoreEntry& entry : best) {
        kept.push_back(entry.Score);
        EXPECT_TRUE(names.insert(entry.Recording).second) << entry.Recording << " named twice";
        EXPECT_EQ(ReplayedScore(Read(dir / entry.Recording)), entry.Score) << entry.Recording;
    }
    EXPECT_EQ(kept, scores);
    EXPECT_GT(scores.front(), scores.back()) << "the games should not all score alike";
    // Nothing but the table, its lock and the ten recordings stays.
    EXPECT_EQ(Names().size(), saved::BestScoresKept + 2);
    EXPECT_TRUE(warnings.empty());
}

} // namespace
} // namespace zirks::testing
