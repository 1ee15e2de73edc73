#include "SavedTesting.h"

#include "saved/Files.h"
#include "saved/Scores.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

namespace zirks::testing {
namespace {

using saved::ScoreEntry;
using saved::ScoreTable;

ScoreEntry Game(std::int32_t score, int level = 3, std::string date = "2026-12-21T01:02:03") {
    ScoreEntry entry;
    entry.Score = score;
    entry.Level = level;
    entry.Ended = "blocked";
    entry.StartLevel = 1;
    entry.Date = std::move(date);
    return entry;
}

using ScoresTest = SavedFilesTest;

TEST(ScoreLine, ReadsWhatItWritesAndRefusesEverythingElse) {
    ScoreEntry entry = Game(12345, 7);
    entry.Ended = "completed";
    entry.StartLevel = 5;
    entry.Recording = "best-1.zrec";
    EXPECT_EQ(saved::ScoreLine(entry), "12345 7 completed 5 2026-12-21T01:02:03 best-1.zrec");
    EXPECT_EQ(saved::ParseScoreLine(saved::ScoreLine(entry)), entry);
    for (const char* bad :
         {"", "12345", "x 7 esc 1 2026-12-21T01:02:03", "-5 7 esc 1 2026-12-21T01:02:03",
          "5 33 esc 1 2026-12-21T01:02:03", "5 7 won 1 2026-12-21T01:02:03",
          "5 7 esc 0 2026-12-21T01:02:03", "5 7 esc 1 2026-12-21",
          "5 7 esc 1 2026-12-21T01:02:03 ../x", "5 7 esc 1 2026-12-21T01:02:03 a b",
          "99999999999 7 esc 1 2026-12-21T01:02:03"})
        EXPECT_FALSE(saved::ParseScoreLine(bad)) << bad;
    EXPECT_EQ(saved::GroupedScore(0), "0");
    EXPECT_EQ(saved::GroupedScore(1234567), "1,234,567");
    EXPECT_EQ(saved::GroupedScore(999), "999");
}

TEST_F(ScoresTest, KeepsTheTenBestBestFirstAndGivesTheNewGamesRank) {
    ScoreTable table(dir / "scores", warn);
    EXPECT_TRUE(table.Load().empty());
    for (int score : {500, 100, 900, 300, 700, 200, 800, 400, 600, 1000})
        EXPECT_GT(table.Add(Game(score)), 0);
    // An equal score goes below the one already there; one below all ten is not kept.
    EXPECT_EQ(table.Add(Game(700, 4)), 5);
    EXPECT_EQ(table.Add(Game(50)), 0);
    const auto best = table.Load();
    ASSERT_EQ(best.size(), 10u);
    std::vector<std::int32_t> scores;
    for (const auto& entry : best)
        scores.push_back(entry.Score);
    EXPECT_EQ(scores,
              (std::vector<std::int32_t>{1000, 900, 800, 700, 700, 600, 500, 400, 300, 200}));
    EXPECT_EQ(best[3].Level, 3);
    EXPECT_EQ(best[4].Level, 4);
    EXPECT_TRUE(warnings.empty());
    // Only the table and its lock file are there: no temporary file stayed behind.
    EXPECT_EQ(Names(), (std::vector<std::string>{"scores", "scores.lock"}));
    EXPECT_NE(saved::FormatScoreTable(best).find("   1      1,000      3  blocked"),
              std::string::npos)
        << saved::FormatScoreTable(best);
}

TEST_F(ScoresTest, ADamagedFileWarnsOnceAndKeepsItsUnreadableLinesAside) {
    Write(dir / "scores", "# a comment\n"
                          "300 3 esc 1 2026-12-20T10:00:00\n"
                          "garbage that is no score\n"
                          "100 2 blocked 1 2026-12-20T11:00:00\n"
                          "\x01\x02\xff\n");
    ScoreTable table(dir / "scores", warn);
    EXPECT_EQ(table.Add(Game(200)), 2);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find((dir / "scores").string()), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("scores.damaged"), std::string::npos) << warnings[0];
    EXPECT_EQ(Read(dir / "scores.damaged"), "garbage that is no score\n\x01\x02\xff\n");
    EXPECT_EQ(table.Load().size(), 3u);
    // Once set aside, the table reads cleanly: no second warning.
    EXPECT_EQ(warnings.size(), 1u);
    // Damage found later joins what was kept aside before.
    Write(dir / "scores", Read(dir / "scores") + "more damage\n");
    EXPECT_EQ(table.Load().size(), 3u);
    EXPECT_EQ(Read(dir / "scores.damaged"),
              "garbage that is no score\n\x01\x02\xff\nmore damage\n");
}

TEST_F(ScoresTest, GamesEndingAtTheSameMomentAllKeepTheirEntries) {
    // Separate processes, as two windows would be, all released at once.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int player = 0; player < 8; ++player) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(go[1]);
            char byte;
            [[maybe_unused]] auto got = ::read(go[0], &byte, 1);
            ScoreTable table(dir / "scores", [](const std::string&) { ::_exit(3); });
            ::_exit(table.Add(Game(1000 + player)) > 0 ? 0 : 4);
        }
        children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]); // every child reads end-of-file at once
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(ScoreTable(dir / "scores", warn).Load().size(), 8u);
}

TEST_F(ScoresTest, AWriteThatFailsLeavesTheOldTableWhole) {
    ScoreTable table(dir / "scores", warn);
    table.Add(Game(100));
    const std::string before = Read(dir / "scores");
    // A child that may write no more than a few bytes, as on a full disk.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit tiny{8, 8};
        ::setrlimit(RLIMIT_FSIZE, &tiny);
        bool warned = false;
        ScoreTable full(dir / "scores", [&](const std::string&) { warned = true; });
        const int rank = full.Add(Game(200));
        ::_exit(rank == 0 && warned ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Read(dir / "scores"), before);
    EXPECT_EQ(Names(), (std::vector<std::string>{"scores", "scores.lock"}));
}

TEST_F(ScoresTest, AnUnreadableTableIsNeitherShownNorOverwritten) {
    if (!RightsAreEnforced())
        GTEST_SKIP() << "running as root, every file is readable";
    ScoreTable table(dir / "scores", warn);
    table.Add(Game(100));
    std::filesystem::permissions(dir / "scores", std::filesystem::perms::none);
    EXPECT_TRUE(table.Load().empty());
    EXPECT_EQ(table.Add(Game(200)), 0);
    std::filesystem::permissions(dir / "scores", std::filesystem::perms::owner_read);
    EXPECT_EQ(table.Load().size(), 1u);
    EXPECT_FALSE(warnings.empty());
}

TEST_F(ScoresTest, XdgDirectoriesFollowTheEnvironment) {
    ::setenv("XDG_DATA_HOME", "/data/here", 1);
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    ::setenv("HOME", "/home/player", 1);
    EXPECT_EQ(saved::DataDirectory(), std::filesystem::path("/data/here/zirks"));
    EXPECT_EQ(saved::ConfigDirectory(), std::filesystem::path("/home/player/.config/zirks"));
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(saved::DataDirectory(), std::filesystem::path("/home/player/.local/share/zirks"));
    ::unsetenv("HOME");
    EXPECT_FALSE(saved::DataDirectory());
}

} // namespace
} // namespace zirks::testing
