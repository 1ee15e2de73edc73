/*
 * Runs the score table against real files: each test adds games to a table, then reads the
 * directory back, so that what lies on disk is checked as well as the returned rank and the
 * warnings. Tests about races, failing writes or held locks move part of the work into another
 * process, which answers with an exit status where 0 means that all went as expected. Tests about
 * ownership change what they do by whether root runs them, since root passes over file
 * permissions. A recording's name comes from its game's date and score, so the fixed date of the
 * games built here makes those names predictable.
 */
#include "../base/InChild.h"
#include "SavedTesting.h"

#include "saved/Files.h"
#include "saved/Scores.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace zirks::testing {
namespace {

namespace fs = std::filesystem;
using saved::ScoreEntry;
using saved::ScoreTable;

// The fixed default date puts all games in the same second, so two with equal scores compete for
// one recording name. Recording stays empty: a test sets it by hand, or the table names it when
// Add is given bytes.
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
    // The order is score, level, ending, starting level, date, recording. The recording may be
    // absent, as in the tables written by hand further down.
    EXPECT_EQ(saved::ScoreLine(entry), "12345 7 completed 5 2026-12-21T01:02:03 best-1.zrec");
    EXPECT_EQ(saved::ParseScoreLine(saved::ScoreLine(entry)), entry);
    // Nearly every line spoils a single field of a good one: level 33 and starting level 0 are out
    // of range, "won" is no known ending, a date needs its time, a recording may not lead out of
    // the folder, and 99999999999 does not fit in 32 bits.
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
    // Added out of order, so that the final order can come only from ranking. Ten games fit, so
    // even the 100 gets a rank above 0.
    for (int score : {500, 100, 900, 300, 700, 200, 800, 400, 600, 1000})
        EXPECT_GT(table.Add(Game(score)), 0);
    // An equal score goes below the one already there; one below all ten is not kept.
    EXPECT_EQ(table.Add(Game(700, 4)), 5);
    // The second 700 has already pushed out the 100, which leaves 200 as the lowest. Rank 0 alone
    // does not tell a game that is too low from a table that could not be written; LastAddKept
    // does.
    EXPECT_EQ(table.Add(Game(50)), 0);
    // Below the ten best, but the table was kept.
    EXPECT_TRUE(table.LastAddKept());
    const auto best = table.Load();
    ASSERT_EQ(best.size(), 10u);
    std::vector<std::int32_t> scores;
    for (const auto& entry : best)
        scores.push_back(entry.Score);
    EXPECT_EQ(scores,
              (std::vector<std::int32_t>{1000, 900, 800, 700, 700, 600, 500, 400, 300, 200}));
    // The levels tell the two 700s apart: the earlier game has 3, the later one 4.
    EXPECT_EQ(best[3].Level, 3);
    EXPECT_EQ(best[4].Level, 4);
    EXPECT_TRUE(warnings.empty());
    // Only the table and its lock file are there: no temporary file stayed behind.
    EXPECT_EQ(Names(), (std::vector<std::string>{"scores", "scores.lock"}));
    // Here 1000 is grouped as 1,000 and the ending "blocked" is shown in the player's words.
    EXPECT_NE(saved::FormatScoreTable(best).find("   1         1,000      3  Bottle full"),
              std::string::npos)
        << saved::FormatScoreTable(best);
}

TEST_F(ScoresTest, ADamagedFileWarnsOnceAndKeepsItsUnreadableLinesAside) {
    // Two good lines, two unreadable ones, and a comment line that must not count as damage.
    Write(dir / "scores", "# a comment\n"
                          "300 3 esc 1 2026-12-20T10:00:00\n"
                          "garbage that is no score\n"
                          "100 2 blocked 1 2026-12-20T11:00:00\n"
                          "\x01\x02\xff\n");
    ScoreTable table(dir / "scores", warn);
    // 200 falls between the 300 and the 100, so the good lines around the damage still take part
    // in the ranking.
    EXPECT_EQ(table.Add(Game(200)), 2);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find((dir / "scores").string()), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("scores.damaged"), std::string::npos) << warnings[0];
    // The unreadable lines are kept byte for byte and in their order, control bytes included.
    EXPECT_EQ(Read(dir / "scores.damaged"), "garbage that is no score\n\x01\x02\xff\n");
    EXPECT_EQ(table.Load().size(), 3u);
    // Once set aside, the table reads cleanly: no second warning.
    EXPECT_EQ(warnings.size(), 1u);
    // Damage found later joins what was kept aside before.
    Write(dir / "scores", Read(dir / "scores") + "more damage\n");
    // No game is added after the new damage: a plain Load also sets bad lines aside, and appends
    // to what scores.damaged already holds.
    EXPECT_EQ(table.Load().size(), 3u);
    EXPECT_EQ(Read(dir / "scores.damaged"),
              "garbage that is no score\n\x01\x02\xff\nmore damage\n");
}

TEST_F(ScoresTest, GamesEndingAtTheSameMomentAllKeepTheirEntries) {
    // Separate processes, as two windows would be, all released at once.
    int go[2];
    // The pipe is a starting gate: nothing is ever written to it, and its closing is the signal.
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int player = 0; player < 8; ++player) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // A child must drop its own copy of the write end first. A read sees end-of-file only when
        // no process holds that end open, so one forgotten copy would leave every child waiting.
        if (child == 0) {
            ::close(go[1]);
            char byte;
            [[maybe_unused]] auto got = ::read(go[0], &byte, 1);
            // The exit status tells the failures apart: 3 for a warning, 4 for a game without a
            // rank. _exit leaves at once, without running the exit handlers copied from the test
            // program.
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
    // Eight games are fewer than the ten kept, so none may be dropped for its rank: a smaller
    // count means that one process overwrote another's entry.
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
        // Going past the size limit raises SIGXFSZ, which kills the process by default. With it
        // ignored the write fails with an error instead, which is the case wanted here.
        std::signal(SIGXFSZ, SIG_IGN);
        // Eight bytes are less than one score line, so no table can be written whole.
        const rlimit tiny{8, 8};
        ::setrlimit(RLIMIT_FSIZE, &tiny);
        bool warned = false;
        ScoreTable full(dir / "scores", [&](const std::string&) { warned = true; });
        const int rank = full.Add(Game(200));
        ::_exit(rank == 0 && warned && !full.LastAddKept() ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The old table must be unchanged to the byte, which rules out writing over it in place before
    // the new text is known to fit.
    EXPECT_EQ(Read(dir / "scores"), before);
    EXPECT_EQ(Names(), (std::vector<std::string>{"scores", "scores.lock"}));
}

TEST_F(ScoresTest, AnUnreadableTableIsNeitherShownNorOverwritten) {
    // Root reads every file: as root the game runs as nobody, to whom the table is closed.
    ScoreTable table(dir / "scores", warn);
    table.Add(Game(100));
    // The folder is opened to everybody, so that the table's own mode is the only thing in the
    // way.
    fs::permissions(dir, fs::perms::all);
    fs::permissions(dir / "scores", fs::perms::none);
    // Returns 0 when all holds, as an exit status would. Load must come back empty with something
    // told, and Add must report the table as not kept, rather than start a new one holding just
    // the 200.
    const auto game = [&] {
        std::vector<std::string> told;
        ScoreTable theirs(dir / "scores", [&](const std::string& w) { told.push_back(w); });
        return theirs.Load().empty() && theirs.Add(Game(200), "its recording") == 0 &&
                       !theirs.LastAddKept() && !told.empty()
                   ? 0
                   : 1;
    };
    EXPECT_EQ(IsRoot() ? AsNobody(game) : game(), 0);
    // Readable again, the table still has its single entry: the 200 was not written.
    fs::permissions(dir / "scores", fs::perms::owner_read);
    EXPECT_EQ(table.Load().size(), 1u);
}

// Each case makes a good table with two recordings, spoils the table, ends a game on it and
// compares the whole folder before and after.
TEST_F(ScoresTest, ATableThatCannotBeReadTouchesNothingBesideIt) {
    struct Case {
        const char* name;
        // Makes `scores` in the folder unreadable; false when this user cannot.
        std::function<bool(const fs::path& scores)> spoil;
        // The game ends as nobody when root runs the test (root reads every file).
        bool asNobody = false;
    };
    const Case cases[] = {
        {"another user's file",
         [](const fs::path& scores) {
             // As root the file stays root's and is closed to nobody, who then plays the game. Any
             // other user takes the rights away from themselves.
             fs::permissions(scores, fs::perms::owner_read | fs::perms::owner_write);
             if (!IsRoot())
                 fs::permissions(scores, fs::perms::none);
             return true;
         },
         true},
        {"a folder",
         [](const fs::path& scores) {
             fs::remove(scores);
             return fs::create_directory(scores);
         }},
        {"a pipe",
         [](const fs::path& scores) {
             // Opening a pipe for reading normally waits for a writer, and none ever comes here,
             // so a plain open would hang the game's end.
             fs::remove(scores);
             return ::mkfifo(scores.c_str(), 0644) == 0;
         }},
        {"a link to a folder not mounted",
         [](const fs::path& scores) {
             // The link's target does not exist, so opening it fails just as it does for a table
             // not yet made. The two must be told apart, or a new table would take the place of
             // one that is only out of reach.
             fs::remove(scores);
             fs::create_symlink(scores.parent_path() / "usb" / "scores", scores);
             return true;
         }},
        {"a file too large to be a table",
         [](const fs::path& scores) {
             // One byte over the limit, the smallest size that is too large.
             Write(scores, std::string(saved::KeptFileLimit + 1, '\n'));
             return true;
         }},
        {"a player's link into root's own file",
         [](const fs::path& scores) {
             // Giving the link to another user takes root. asNobody stays false here, so the game
             // runs as root, who could read the target.
             if (!IsRoot())
                 return false;
             // One level above the case's folder, so only the link is part of the comparison.
             const fs::path secret = scores.parent_path().parent_path() / "secret";
             // The second line is no score: if the link were followed it would count as damage,
             // and root's text could be copied to where the player reads it.
             Write(secret, "100 3 esc 1 2026-12-20T10:00:00\nroot's own\n");
             fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
             fs::remove(scores);
             fs::create_symlink(secret, scores);
             // lchown changes the link itself; chown would follow it and give away the secret
             // file.
             return ::lchown(scores.c_str(), Nobody, Nobody) == 0;
         }},
    };
    for (const Case& c : cases) {
        const fs::path folder = dir / c.name;
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::all);
        {
            // Only the table names these two recordings. If an unreadable table were taken for an
            // empty one, they would look like leftovers and be cleared.
            ScoreTable table(folder / "scores", warn);
            ASSERT_EQ(table.Add(Game(300), "the best game"), 1);
            ASSERT_EQ(table.Add(Game(200), "the second game"), 2);
        }
        Write(folder / "best-not-named.zrec", "a recording of mine");
        if (!c.spoil(folder / "scores"))
            continue;
        // Taken after the spoiling, so the spoilt table is compared too. Contents opens regular
        // files only and gives the kind of anything else, so the pipe cannot block it.
        const auto before = Contents(folder);
        const auto game = [&] {
            std::vector<std::string> told;
            ScoreTable table(folder / "scores", [&](const std::string& w) { told.push_back(w); });
            const int rank = table.Add(Game(900), "a new best game");
            // The last warning has to say that the game is not kept; an earlier one may give the
            // cause.
            const bool said = !told.empty() && told.back().find("not kept") != std::string::npos;
            return rank == 0 && said ? 0 : 1;
        };
        EXPECT_EQ(c.asNobody && IsRoot() ? AsNobody(game) : game(), 0) << c.name;
        EXPECT_EQ(Contents(folder), before) << c.name;
    }
}

TEST_F(ScoresTest, ALockFileThatIsAPipeOrALinkIsRefusedWithoutWaiting) {
    ScoreTable(dir / "scores", warn).Add(Game(100));
    const std::string before = Read(dir / "scores");
    // Opening a pipe can wait for its other end, and creating a file through a dangling link makes
    // the link's target. So the call has to return, and "elsewhere" must not appear.
    for (const auto& make : std::vector<std::function<void()>>{
             [&] { ASSERT_EQ(::mkfifo((dir / "scores.lock").c_str(), 0644), 0); },
             [&] { fs::create_symlink(dir / "elsewhere", dir / "scores.lock"); }}) {
        fs::remove(dir / "scores.lock");
        make();
        // Cleared in each round, so that the last warning belongs to this round's lock.
        warnings.clear();
        EXPECT_EQ(ScoreTable(dir / "scores", warn).Add(Game(900), "a game"), 0);
        ASSERT_FALSE(warnings.empty());
        EXPECT_NE(warnings.back().find("scores.lock"), std::string::npos) << warnings.back();
        EXPECT_EQ(Read(dir / "scores"), before);
        EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    }
}

TEST_F(ScoresTest, EveryGameKeepsItsOwnRecordingEvenInTheSameSecondAndScore) {
    ScoreTable table(dir / "scores", warn);
    // Esc, Enter, Esc: three games ended in one second, with the same score.
    for (const char* recording : {"first", "second", "third"})
        EXPECT_GT(table.Add(Game(0), recording), 0);
    std::set<std::string> names;
    for (const ScoreEntry& entry : table.Load()) {
        // insert reports false for a name already seen, so two lines sharing one recording fail
        // here.
        EXPECT_TRUE(names.insert(entry.Recording).second) << entry.Recording;
        EXPECT_EQ(entry.Recording.rfind("best-2026-12-21T01-02-03-0", 0), 0u) << entry.Recording;
    }
    // Compared as a multiset, since it matters that all three contents survive and not which name
    // holds which.
    std::multiset<std::string> kept;
    for (const std::string& name : names)
        kept.insert(Read(dir / name));
    EXPECT_EQ(kept, (std::multiset<std::string>{"first", "second", "third"}));
    EXPECT_TRUE(warnings.empty());
}

// A data folder so deep that the table's path fits and its recording's does not, as with a
// HOME of 4,052 characters: the warning says why, not that every name is taken.
TEST_F(ScoresTest, ARecordingWhosePathIsTooLongSaysSo) {
    // The table's path (and its lock's, and a temporary's) within PATH_MAX, the
    // recording's ("/best-...-700.zrec", 34 characters) beyond it.
    fs::path deep = dir;
    // Each part has at most 200 characters, as a single name may not be much longer, and the 1
    // taken off is for the slash. The path ends at 4070: with "/scores.lock" it is 4082, within
    // 4096, and with the recording's 34 characters 4104, beyond it.
    while (deep.string().size() < 4070)
        deep /= std::string(std::min<std::size_t>(200, 4070 - deep.string().size() - 1), 'd');
    fs::create_directories(deep);
    ScoreTable table(deep / "scores", warn);
    // The score still gets its rank: losing the recording does not lose the entry.
    EXPECT_EQ(table.Add(Game(700), "bytes"), 1);
    ASSERT_EQ(warnings.size(), 1u);
    // rfind with position 0 matches only at the very start, so the warning has to open with this
    // reason and the full path.
    EXPECT_EQ(warnings[0].rfind("the game's recording is not kept: cannot look at " +
                                    (deep / "best-2026-12-21T01-02-03-700.zrec").string(),
                                0),
              0u)
        << warnings[0].substr(0, 80) << "..." << warnings[0].substr(warnings[0].size() - 80);
    EXPECT_NE(warnings[0].find(std::strerror(ENAMETOOLONG)), std::string::npos)
        << warnings[0].substr(warnings[0].size() - 80);
}

TEST_F(ScoresTest, OnlyTheGamesOwnRecordingsNoLineNamesAndKilledWritersLeftoversAreCleared) {
    ScoreTable table(dir / "scores", warn);
    ASSERT_EQ(table.Add(Game(500), "kept"), 1);
    const std::string named = table.Load().at(0).Recording;
    // Two temporaries with a random ending, and two recordings in the table's own form of date and
    // score, the last with the number that sets apart equal names.
    for (const char* stale :
         {".scores.Ab12Cd", ".best-2026-12-21T01-02-03-7.zrec.Xy34Zw",
          "best-2026-12-19T08-00-00-50.zrec", "best-2026-12-19T08-00-00-50-2.zrec"})
        Write(dir / stale, "left behind");
    // Files the player put there, whatever their names look like.
    const std::vector<std::string> theirs{"my-notes.zrec", "best-from-a-friend.zrec",
                                          "best-2026-12-19T08-00-00-50-copy.zrec",
                                          "best-2026-12-19T08-00-00-50.zrec.txt"};
    // These come close to the table's own names but miss the form: no date and score, "-copy"
    // where a number could stand, or a further ending after .zrec.
    for (const std::string& name : theirs)
        Write(dir / name, "not the table's");
    ASSERT_EQ(table.Add(Game(400), "also kept"), 2);
    const std::string second = table.Load().at(1).Recording;
    std::vector<std::string> expected = theirs;
    for (const std::string& name :
         {std::string("scores"), std::string("scores.lock"), named, second})
        expected.push_back(name);
    // Names returns a sorted list, so the expected one is sorted to match.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
    for (const std::string& name : theirs)
        EXPECT_EQ(Read(dir / name), "not the table's") << name;
}

TEST_F(ScoresTest, ARecordingNamedByADamagedLineIsKeptWithIt) {
    // The name has the table's own form, so it would be cleared as a leftover if nothing were
    // taken to name it.
    const std::string recording = "best-2026-12-20T10-00-00-300.zrec";
    // A best line spoilt by an editor: a word too many.
    Write(dir / "scores", "300 3 esc 1 2026-12-20T10:00:00 " + recording + " spoilt\n");
    Write(dir / recording, "the best game");
    ScoreTable table(dir / "scores", warn);
    // Rank 1, though the spoilt line says 300: a damaged line takes no place in the ranking.
    ASSERT_EQ(table.Add(Game(200), "a game"), 1);
    ASSERT_NE(Read(dir / "scores.damaged").find(recording), std::string::npos);
    // Once more, now that the line is only in scores.damaged.
    ASSERT_EQ(table.Add(Game(100), "another game"), 2);
    // The second game found no trace of the recording in scores itself, so the names in
    // scores.damaged have to count as well.
    EXPECT_EQ(Read(dir / recording), "the best game");
}

TEST_F(ScoresTest, ATableWithCrLfLineEndsKeepsItsRecordings) {
    // A carriage return left on the line would become part of its last word: the recording's name
    // in the first entry, the date in the second, which has no recording. Both are checked below.
    Write(dir / "scores", "# zirks best scores\r\n"
                          "300 3 esc 1 2026-12-20T10:00:00 best-a.zrec\r\n"
                          "200 2 blocked 1 2026-12-20T11:00:00\r\n");
    Write(dir / "best-a.zrec", "game a");
    ScoreTable table(dir / "scores", warn);
    EXPECT_EQ(table.Add(Game(100), "game c"), 3);
    const auto best = table.Load();
    ASSERT_EQ(best.size(), 3u);
    EXPECT_EQ(best[0].Recording, "best-a.zrec");
    EXPECT_EQ(best[1].Date, "2026-12-20T11:00:00");
    EXPECT_EQ(Read(dir / "best-a.zrec"), "game a");
    EXPECT_FALSE(fs::exists(dir / "scores.damaged"));
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST(ScoreTableText, ARecordingNameATerminalWouldObeyIsShownQuoted) {
    ScoreEntry entry = Game(10);
    // Escape sequences a terminal acts on: the first sets the window's title up to the \x07, the
    // second clears the screen.
    entry.Recording = "best-\x1b]0;owned\x07\x1b[2J.zrec";
    const std::string shown = saved::FormatScoreTable({entry});
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    // Control bytes come out as visible text such as \x1B, and the quotes show that the name was
    // altered.
    EXPECT_NE(shown.find("\"best-\\x1B]0;owned\\x07\\x1B[2J.zrec\""), std::string::npos) << shown;
    // Letters outside ASCII are not control bytes: such a name is shown as it is, without quotes.
    entry.Recording = "best-ünïcode.zrec";
    EXPECT_NE(saved::FormatScoreTable({entry}).find(" best-ünïcode.zrec\n"), std::string::npos);
}

TEST_F(ScoresTest, ALinkedTableIsWrittenThroughKeepingItsMode) {
    fs::create_directories(dir / "synced");
    ScoreTable(dir / "synced" / "scores", warn).Add(Game(100));
    fs::permissions(dir / "synced" / "scores", fs::perms::owner_read | fs::perms::owner_write);
    // A relative target is resolved from the folder that holds the link, not from the working
    // directory.
    fs::create_symlink("synced/scores", dir / "scores");
    ScoreTable table(dir / "scores", warn);
    EXPECT_EQ(table.Add(Game(200), "linked"), 1);
    // Renaming a new file over the link's own name would replace the link and leave the synced
    // table with its old contents.
    EXPECT_TRUE(fs::is_symlink(dir / "scores"));
    // A file newly put in the table's place would have a mode of its own, so the old mode has to
    // be carried over.
    EXPECT_EQ(fs::status(dir / "synced" / "scores").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(table.Load().size(), 2u);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ScoresTest, RootPlayingInAPlayersFolderLeavesEverythingThePlayers) {
    if (!IsRoot())
        GTEST_SKIP() << "needs root, to play in another user's folder";
    ASSERT_EQ(::chown(dir.c_str(), Nobody, Nobody), 0);
    // The score is 100 times the argument, so the player's two games score 100 and 200 and stay
    // below root's 300 and 400.
    const auto playersGame = [&](int rank) {
        return AsNobody([&] {
            return ScoreTable(dir / "scores", warn).Add(Game(100 * rank), "theirs") > 0 ? 0 : 1;
        });
    };
    // Root plays first: the lock it makes is the player's, closed to everybody else.
    ASSERT_EQ(ScoreTable(dir / "scores", warn).Add(Game(300), "root's game"), 1);
    EXPECT_EQ(playersGame(1), 0);
    ASSERT_EQ(ScoreTable(dir / "scores", warn).Add(Game(400), "root's second game"), 1);
    // This covers the table, its lock and the recordings: one file left to root could shut the
    // player out later.
    for (const std::string& name : Names()) {
        struct stat status {};
        ASSERT_EQ(::stat((dir / name).c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, Nobody) << name;
        if (name == "scores.lock") {
            EXPECT_EQ(status.st_mode & 0777, 0600u);
        }
    }
    // The player goes on after root has rewritten the table, which shows that the files are usable
    // and not only owned rightly.
    EXPECT_EQ(playersGame(2), 0);
    EXPECT_EQ(ScoreTable(dir / "scores", warn).Load().size(), 4u);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(ScoresTest, RootNeverGivesAwayALockFileItDidNotJustMake) {
    if (!IsRoot())
        GTEST_SKIP() << "needs root, to play in another user's folder";
    ASSERT_EQ(::chown(dir.c_str(), Nobody, Nobody), 0);
    fs::create_directories(dir / "roots");
    struct Case {
        const char* what;
        std::function<void(const fs::path& lock)> make;
    };
    const Case cases[] = {
        {"a hard link to root's file",
         [&](const fs::path& lock) {
             // A hard link is the same file under a second name, so changing the lock's owner or
             // mode would change the secret's too.
             Write(dir / "roots" / "secret", "root's");
             // Readable by root alone, so the player cannot open the lock that shares this file.
             fs::permissions(dir / "roots" / "secret", fs::perms::owner_read);
             fs::create_hard_link(dir / "roots" / "secret", lock);
         }},
        // What an earlier root run left (or a hard link whose other name is gone): it
        // still serves the player, who may read it.
        {"root's own old lock file", [&](const fs::path& lock) { Write(lock, ""); }},
    };
    for (const Case& c : cases) {
        fs::remove(dir / "scores.lock");
        c.make(dir / "scores.lock");
        struct stat before {};
        ASSERT_EQ(::stat((dir / "scores.lock").c_str(), &before), 0);
        ScoreTable(dir / "scores", warn).Add(Game(300), "root's game");
        struct stat after {};
        ASSERT_EQ(::stat((dir / "scores.lock").c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, 0u) << c.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
        // Behind the hard link the player's game is not kept, hence 1; the old lock file still
        // serves, hence 0. Comparing the pointers is enough, as both come from the same array
        // element.
        EXPECT_EQ(AsNobody([&] {
                      return ScoreTable(dir / "scores", warn).Add(Game(100), "theirs") > 0 ? 0 : 1;
                  }),
                  c.what == cases[0].what ? 1 : 0)
            << c.what;
    }
    // Looked at once more under its own name, after the link to it is gone.
    struct stat secret {};
    ASSERT_EQ(::stat((dir / "roots" / "secret").c_str(), &secret), 0);
    EXPECT_EQ(secret.st_uid, 0u);
    EXPECT_EQ(Read(dir / "roots" / "secret"), "root's");
}

// `flock -s` on the lock file, held until the returned pipe is closed.
struct SharedLockHolder {
    // Above 0 only while the child runs and the lock is held; Holding relies on this.
    pid_t Pid = -1;
    // The write end of the pipe the shell reads from. Closing it ends the shell's read, and with
    // it flock and the lock.
    int Release = -1;

    // Returns only once the lock is held or the attempt has failed, so a test can ask Holding
    // straight away without sleeping.
    explicit SharedLockHolder(const fs::path& lock) {
        int told[2];
        int hold[2];
        if (::pipe(told) != 0 || ::pipe(hold) != 0)
            return;
        Pid = ::fork();
        if (Pid == 0) {
            ::dup2(hold[0], 0);
            ::dup2(told[1], 1);
            ::close(hold[1]);
            ::close(told[0]);
            // -o: the lock stays with flock itself, which ends when the shell does.
            ::execlp("flock", "flock", "-s", "-o", lock.c_str(), "sh", "-c", "echo held; read x",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(told[1]);
        ::close(hold[0]);
        Release = hold[1];
        char line[8] = {};
        // Blocks until the lock is held, or until flock failed and closed the pipe.
        const ssize_t got = ::read(told[0], line, sizeof line - 1);
        ::close(told[0]);
        // The shell says "held" only once flock has the lock. Anything shorter means that flock
        // failed or could not be started, and Stop then sets Pid back to -1.
        if (got < 4 || std::string(line, 4) != "held")
            Stop();
    }
    bool Holding() const { return Pid > 0; }
    // The pipe is closed before the wait: the other way round the shell would wait for input and
    // this process for the shell. Both fields go back to -1, so the destructor may call it again
    // after a test has.
    void Stop() {
        if (Release >= 0)
            ::close(Release);
        Release = -1;
        if (Pid > 0)
            ::waitpid(Pid, nullptr, 0);
        Pid = -1;
    }
    ~SharedLockHolder() { Stop(); }
};

TEST_F(ScoresTest, TheLockIsItsOwnersAloneAndAHolderDelaysAGamesEndOnlyABoundedTime) {
    ScoreTable table(dir / "scores", warn);
    ASSERT_EQ(table.Add(Game(500), "kept"), 1);
    const fs::path lock = dir / "scores.lock";
    struct stat status {};
    ASSERT_EQ(::stat(lock.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // A lock made open to every reader, as it once was, is closed to them.
    ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
    // The next Add narrows the mode of a lock that already exists, not only of one it makes.
    ASSERT_EQ(table.Add(Game(400), "also kept"), 2);
    ASSERT_EQ(::stat(lock.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    if (IsRoot()) {
        EXPECT_EQ(AsNobody([&] { return ::open(lock.c_str(), O_RDONLY) < 0 ? 0 : 1; }), 0);
    }

    // A shared lock is enough to hold up a game's end, and this one is not let go until Stop.
    SharedLockHolder holder(lock);
    ASSERT_TRUE(holder.Holding());
    const std::string before = Read(dir / "scores");
    // The result names the step that failed: 2 the game was kept after all, 3 a warning lacks the
    // lock's or the recording's name, 4 the table is not shown, 5 the lock was not named in
    // exactly one warning.
    const int status2 = WithinAMinute([&] {
        std::vector<std::string> told;
        ScoreTable theirs(dir / "scores", [&](const std::string& w) { told.push_back(w); });
        if (theirs.Add(Game(900), "the game held up") != 0 || theirs.LastAddKept())
            return 2;
        // The lock and the file kept aside may be named in different warnings, so the first and
        // the last are joined. The test for empty matters because front and back need at least one
        // element.
        const std::string all = told.empty() ? "" : told.front() + told.back();
        if (all.find("scores.lock") == std::string::npos ||
            all.find("score-not-kept-2026-12-21T01-02-03-900.zrec") == std::string::npos)
            return 3;
        // The end panel still shows the table, without a second wait or warning.
        if (theirs.Load().size() != 2)
            return 4;
        return std::count_if(told.begin(), told.end(),
                             [](const std::string& w) {
                                 return w.find("scores.lock") != std::string::npos;
                             }) == 1
                   ? 0
                   : 5;
    });
    EXPECT_EQ(status2, 0);
    holder.Stop();
    EXPECT_EQ(Read(dir / "scores"), before);
    // The game missed the table, but its recording is kept whole under a name that sets it apart
    // from the table's own.
    EXPECT_EQ(Read(dir / "score-not-kept-2026-12-21T01-02-03-900.zrec"), "the game held up");
    // Once let go, the next game is kept, and the one kept aside stays.
    EXPECT_EQ(table.Add(Game(600), "free again"), 1);
    EXPECT_TRUE(table.LastAddKept());
    EXPECT_TRUE(fs::exists(dir / "score-not-kept-2026-12-21T01-02-03-900.zrec"));
}

TEST_F(ScoresTest, XdgDirectoriesFollowTheEnvironment) {
    ::setenv("XDG_DATA_HOME", "/data/here", 1);
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    ::setenv("HOME", "/home/player", 1);
    EXPECT_EQ(saved::DataDirectory(), std::filesystem::path("/data/here/zirks"));
    // The relative XDG_CONFIG_HOME is passed over, so the folder is built from HOME.
    EXPECT_EQ(saved::ConfigDirectory(), std::filesystem::path("/home/player/.config/zirks"));
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(saved::DataDirectory(), std::filesystem::path("/home/player/.local/share/zirks"));
    ::unsetenv("HOME");
    // With neither variable set there is nowhere to put the data, and the result is empty rather
    // than a guessed path.
    EXPECT_FALSE(saved::DataDirectory());
}

} // namespace
} // namespace zirks::testing
