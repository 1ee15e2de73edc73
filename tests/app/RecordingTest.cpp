// Recordings as zirks-sim makes and replays them: the same game again, cut short,
// departing, damaged, or written where it cannot be.

#include "Crafted.h"
#include "RunProgram.h"
#include "record/Format.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zirks::testing {
namespace {

namespace record = zirks::record;

const std::string Sim = ZIRKS_SIM;
const std::string Fixtures = ZIRKS_FIXTURE_DIR;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A file name of this test's own: ctest runs every case in a process of its own, and
// many at once.
std::string Own(const std::string& name) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string own = std::string(test->test_suite_name()) + "." + test->name() + "-" + name;
    std::replace(own.begin(), own.end(), '/', '_');
    return own;
}

std::string ReadOwn(const std::string& name) {
    return ReadAll(OutputPath(Own(name)));
}

struct Played {
    std::string recording;
    std::string dump;
    std::string trace;
};

// Runs zirks-sim with `options`, recording the game.
Played Record(const std::string& name, const std::string& options) {
    Played played{OutputPath(Own(name) + ".zrec"), OutputPath(Own(name) + ".dump"),
                  OutputPath(Own(name) + ".trace")};
    const Outcome run = RunCommand(Sim + " " + options + " --record " + played.recording +
                                   " --dump " + played.dump + " --trace " + played.trace);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return played;
}

Outcome Replay(const std::string& recording, const std::string& name) {
    return RunCommand(Sim + " --replay " + recording + " --dump " +
                      OutputPath(Own(name) + ".dump") + " --trace " +
                      OutputPath(Own(name) + ".trace"));
}

struct Game {
    const char* name;
    std::string options;
};

class SameGame : public ::testing::TestWithParam<Game> {};

// A recorded game replays to the same final state and the same state after every landing.
TEST_P(SameGame, ReplayGivesTheScriptRunsDumpAndTrace) {
    const Game& game = GetParam();
    const Played played = Record(game.name, game.options);
    const Outcome replay = Replay(played.recording, std::string(game.name) + "-again");
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.err, "");
    EXPECT_EQ(ReadOwn(std::string(game.name) + "-again.dump"), ReadAll(played.dump));
    const std::string trace = ReadAll(played.trace);
    EXPECT_EQ(ReadOwn(std::string(game.name) + "-again.trace"), trace);
    EXPECT_FALSE(trace.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, SameGame,
    ::testing::Values(Game{"level1_cleared", "--keys " + Fixtures + "/game/level1-cleared.keys"},
                      Game{"steering", "--keys " + Fixtures + "/game/steering.keys"},
                      Game{"steering_over_midnight",
                           "--keys " + Fixtures + "/game/steering.keys --clock 23:59:55.00"},
                      Game{"bot_level_1", "--bot --max-seconds 40"},
                      Game{"bot_level_9", "--bot --level 9 --max-seconds 40 --clock 08:15:00.00"},
                      Game{"bot_level_20", "--bot --level 20 --max-seconds 40 --clock 18:30:00.00"},
                      Game{"bot_level_32", "--bot --level 32 --max-seconds 40"}),
    [](const ::testing::TestParamInfo<Game>& game) { return std::string(game.param.name); });

// The byte offsets at which the check records of a recording end.
std::vector<std::size_t> CheckEnds(const std::string& bytes) {
    const std::vector<record::Record> records = ReadRecords(bytes);
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].What == record::Record::Kind::Check)
            ends.push_back(i + 1 < records.size() ? records[i + 1].Offset : bytes.size());
    return ends;
}

// A recording cut off anywhere, as a kill leaves it, replays up to its last complete
// landing and says it was cut short.
TEST(Recording, CutAtARandomByteReplaysToWhereItStops) {
    const Played played = Record("cut", "--bot --level 3 --max-seconds 30");
    const std::string bytes = ReadAll(played.recording);
    const std::vector<std::string> trace = Lines(ReadAll(played.trace));
    const std::vector<std::size_t> checkEnds = CheckEnds(bytes);
    ASSERT_GT(checkEnds.size(), 20u);
    const std::size_t header = record::HeaderBytes(record::ParseRecording(bytes).TheHeader).size();

    std::mt19937 random(12);
    std::uniform_int_distribution<std::size_t> cutAt(header, bytes.size() - 1);
    for (int round = 0; round < 8; ++round) {
        const std::size_t size = cutAt(random);
        SCOPED_TRACE("cut at byte " + std::to_string(size));
        const std::string path = OutputPath(Own("cut-short.zrec"));
        WriteFile(path, bytes.substr(0, size));
        const Outcome replay = Replay(path, "cut-short");
        EXPECT_EQ(replay.status, 0) << replay.err;
        EXPECT_NE(replay.err.find(path + ": the recording is cut short at byte "),
                  std::string::npos)
            << replay.err;
        std::size_t complete = 0;
        while (complete < checkEnds.size() && checkEnds[complete] <= size)
            ++complete;
        EXPECT_NE(replay.err.find("after landing " + std::to_string(complete) + ","),
                  std::string::npos)
            << replay.err;
        const std::vector<std::string> replayed = Lines(ReadOwn("cut-short.trace"));
        ASSERT_EQ(replayed.size(), complete);
        EXPECT_TRUE(std::equal(replayed.begin(), replayed.end(), trace.begin()));
        EXPECT_EQ(nlohmann::json::parse(ReadOwn("cut-short.dump"))["end"], "cut-short");
    }
}

// One answer changed: the game goes elsewhere, and the replay stops at the first landing
// after the change, naming it.
TEST(Recording, AChangedAnswerDepartsAtTheNextLanding) {
    const Played played = Record("changed", "--bot --level 2 --max-seconds 30");
    std::string bytes = ReadAll(played.recording);
    int checks = 0;
    std::size_t changed = 0;
    for (const record::Record& r : ReadRecords(bytes)) {
        if (r.What == record::Record::Kind::Check)
            ++checks;
        // The first press of Left after ten landings becomes a press of Right.
        if (checks >= 10 && r.What == record::Record::Kind::Answers && r.Fresh &&
            r.Value == record::ExtendedKey + 75) {
            changed = r.Offset + 1;
            break;
        }
    }
    ASSERT_NE(changed, 0u);
    bytes[changed] = 77;
    const std::string path = OutputPath(Own("changed-answer.zrec"));
    WriteFile(path, bytes);
    const Outcome replay = Replay(path, "changed-answer");
    EXPECT_EQ(replay.status, 1);
    EXPECT_NE(replay.err.find(path + ": the game departs from the recording at landing " +
                              std::to_string(checks + 1) + ", "),
              std::string::npos)
        << replay.err;
    EXPECT_NE(replay.err.find(" s in\n"), std::string::npos) << replay.err;
    EXPECT_EQ(Lines(ReadOwn("changed-answer.trace")).size(), static_cast<std::size_t>(checks));
}

std::string GoodRecording() {
    const std::string bytes = [] {
        const Played played = Record("good", "--keys " + Fixtures + "/game/level1-cleared.keys");
        return ReadAll(played.recording);
    }();
    return bytes;
}

// The first record of the first run of key polls that found no key.
std::size_t FirstEmptyPolls(const std::string& bytes) {
    for (const record::Record& r : ReadRecords(bytes))
        if (r.What == record::Record::Kind::Answers && r.Question == record::Ask::Key && r.Fresh &&
            r.Value == 0)
            return r.Offset;
    return 0;
}

struct Damage {
    const char* name;
    // A good recording made bad, and what the replay says of it.
    std::pair<std::string, std::string> (*spoil)(std::string);
};

class Damaged : public ::testing::TestWithParam<Damage> {};

// What is not a recording, or a damaged one, is named with the byte at fault; exit 2.
TEST_P(Damaged, IsNamedWithItsByteOffset) {
    const Damage& damage = GetParam();
    const std::string path = OutputPath(Own("damaged.zrec"));
    const auto [bytes, message] = damage.spoil(GoodRecording());
    WriteFile(path, bytes);
    const Outcome replay = Replay(path, "damaged");
    EXPECT_EQ(replay.status, 2);
    EXPECT_EQ(replay.err, "zirks-sim: " + path + ": " + message + "\n");
}

using Spoilt = std::pair<std::string, std::string>;

INSTANTIATE_TEST_SUITE_P(
    Recordings, Damaged,
    ::testing::Values(
        Damage{"empty",
               [](std::string) {
                   return Spoilt{"", "byte 0: not a Zirks recording"};
               }},
        Damage{"key_script",
               [](std::string) {
                   return Spoilt{"0.5 Left\n1.0 Esc\n", "byte 0: not a Zirks recording"};
               }},
        Damage{"newer_version",
               [](std::string bytes) {
                   bytes[8] = 9;
                   return Spoilt{bytes, "byte 8: format version 9 is not known (this program "
                                        "reads version 1)"};
               }},
        Damage{"level_33",
               [](std::string bytes) {
                   bytes[10] = 33;
                   return Spoilt{bytes, "byte 10: starting level 33 is not one of 1 to 32"};
               }},
        Damage{"header_cut_short",
               [](std::string bytes) {
                   return Spoilt{bytes.substr(0, 14), "byte 14: the header is cut short"};
               }},
        Damage{"unknown_record",
               [](std::string bytes) {
                   const std::size_t at = FirstEmptyPolls(bytes);
                   bytes[at] = static_cast<char>(0xF5);
                   return Spoilt{bytes, "byte " + std::to_string(at) + ": an unknown record"};
               }},
        Damage{"empty_run",
               [](std::string bytes) {
                   const std::size_t at = FirstEmptyPolls(bytes) + 1;
                   bytes[at] = 0;
                   return Spoilt{bytes, "byte " + std::to_string(at) +
                                            ": a run of 0 answers (1 to 16777216 are possible)"};
               }},
        Damage{"after_the_end",
               [](std::string bytes) {
                   return Spoilt{bytes + "x", "byte " + std::to_string(bytes.size()) +
                                                  ": data after the end record"};
               }}),
    [](const ::testing::TestParamInfo<Damage>& damage) { return std::string(damage.param.name); });

// A recording from the other build is refused with a clear word.
TEST(Recording, TheOtherBuildsRecordingIsRefused) {
    std::string bytes = GoodRecording();
    bytes[9] = static_cast<char>(bytes[9] ^ 1);
    const std::string path = OutputPath(Own("other-build.zrec"));
    WriteFile(path, bytes);
    const Outcome replay = Replay(path, "other-build");
    EXPECT_EQ(replay.status, 2);
    EXPECT_NE(replay.err.find("zirks-sim: " + path + ": recorded "), std::string::npos)
        << replay.err;
    EXPECT_NE(replay.err.find("joystick build"), std::string::npos) << replay.err;
}

// A recording that cannot be written stops with one message; the game and its other
// outputs go on, and the exit status is 1, as for any result that cannot be written.
TEST(Recording, AFullDiskStopsTheRecordingNotTheGame) {
    const std::string dump = OutputPath(Own("dump"));
    const Outcome run = RunCommand(Sim + " --keys " + Fixtures +
                                   "/game/level1-cleared.keys --record /dev/full --dump " + dump);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.err,
        "zirks-sim: the recording stopped: cannot write /dev/full: No space left on device\n");
    EXPECT_EQ(nlohmann::json::parse(ReadAll(dump))["end"], "esc");
}

// Two programs recording into one file would mix two games: the second is refused.
TEST(Recording, ASecondProgramCannotRecordIntoTheSameFile) {
    const std::string path = OutputPath(Own("locked.zrec"));
    WriteFile(path, "");
    const Outcome run =
        RunCommand("flock " + path + " " + Sim + " --bot --max-seconds 1 --record " + path);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "zirks-sim: cannot write " + path + ": another program is recording into it\n");
}

TEST(Recording, ReplayTakesNoGameOptions) {
    const std::string path = OutputPath(Own("options.zrec"));
    WriteFile(path, GoodRecording());
    for (const std::string options :
         {"--keys x", "--bot", "--level 3", "--clock 10:00:00", "--record y"}) {
        const Outcome run = RunCommand(Sim + " --replay " + path + " " + options);
        EXPECT_EQ(run.status, 2) << options;
        EXPECT_NE(run.err.find("excludes"), std::string::npos) << options << ": " << run.err;
    }
    const Outcome missing = RunCommand(Sim + " --replay " + OutputPath(Own("no-such.zrec")));
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "zirks-sim: cannot read recording " + OutputPath(Own("no-such.zrec")) +
                               ": No such file or directory\n");
}

// --max-seconds stops a replay part way, in recorded time.
TEST(Recording, MaxSecondsStopsPartWay) {
    const Played played = Record("part-way", "--bot --max-seconds 30");
    const Outcome replay =
        RunCommand(Sim + " --replay " + played.recording + " --max-seconds 10 --dump -");
    EXPECT_EQ(replay.status, 0) << replay.err;
    const auto dump = nlohmann::json::parse(replay.out);
    EXPECT_EQ(dump["end"], "time-limit");
    EXPECT_GE(dump["ms"].get<std::int64_t>(), 10000);
    EXPECT_LT(dump["ms"].get<std::int64_t>(), 10100);
}

struct Replayed {
    const char* name;
    // The recording's bytes (or empty, for `path`) and the options after --replay FILE.
    std::function<std::string()> bytes;
    std::string path;
    std::string options;
    int status;
    // What the message says (after "zirks-sim: FILE: "), or nothing.
    std::string said;
};

// A replay as a user sees it: the status and the one message, for files of repeats that
// would hold a replay for minutes, files that are no recording at all, and the status
// --strict gives to one that is not replayed to its end.
TEST(Recording, EachReplayEndsWithTheStatusAUserExpects) {
    const auto good = [] { return GoodRecording(); };
    const auto cut = [] {
        const std::string bytes = GoodRecording();
        return bytes.substr(0, bytes.size() - 5);
    };
    const Replayed cases[] = {
        {"2 KB of runs of empty polls", [] { return Crafted::EmptyPolls(2048); }, "",
         "--max-seconds 1", 2, "byte 32: more answers than any game asks: 16777216 by 0.0 s"},
        {"20 KB of runs of one clock value", [] { return Crafted::SameClock(20480); }, "", "", 2,
         "byte 32: more answers than any game asks"},
        {"346 bytes of polls and reads", [] { return Crafted::PollsAndReads(346); }, "", "", 2,
         "byte 32: more answers than any game asks"},
        {"endless zeros", nullptr, "/dev/zero", "", 2, "byte 0: not a Zirks recording"},
        {"a whole game", good, "", "--strict", 0, ""},
        {"a cut game", cut, "", "", 0, "the recording is cut short at byte "},
        {"a cut game, strict", cut, "", "--strict", 1, "the recording is cut short at byte "},
        {"a game stopped by --max-seconds, strict", good, "", "--strict --max-seconds 1", 1,
         "the replay stopped at --max-seconds, 1."},
        {"time that never moves, within the bound",
         [] {
             return Crafted()
                 .NoKey(45000)
                 .Clock(4320000, 1)
                 .Repeat(record::Ask::Clock, 4000)
                 .Bytes();
         },
         "", "--strict", 1, "the recording is cut short at byte "},
    };
    for (const Replayed& replayed : cases) {
        SCOPED_TRACE(replayed.name);
        std::string path = replayed.path;
        if (path.empty()) {
            path = OutputPath(Own("crafted.zrec"));
            WriteFile(path, replayed.bytes());
        }
        const Outcome run = RunCommand(Sim + " --replay " + path + " " + replayed.options);
        EXPECT_EQ(run.status, replayed.status) << run.err;
        if (replayed.said.empty() && replayed.status == 0)
            EXPECT_EQ(run.err, "");
        else
            EXPECT_NE(run.err.find("zirks-sim: " + path + ": " + replayed.said), std::string::npos)
                << run.err;
    }
}

// "-" is standard output for --record and standard input for --replay, as for the other
// results; two results on standard output are refused, sinks are not "the same file".
TEST(Recording, StandardStreamsCarryRecordings) {
    const Played played = Record("direct", "--bot --max-seconds 8");
    const Outcome piped =
        RunCommand(Sim + " --bot --max-seconds 8 --record - | " + Sim + " --replay - --dump -");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, ReadAll(played.dump));

    const Outcome both = RunCommand(Sim + " --bot --max-seconds 1 --record - --dump -");
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err, "zirks-sim: --dump and --record both write to standard output\n");

    const Outcome sinks = RunCommand(Sim + " --bot --max-seconds 1 --record /dev/null --dump "
                                           "/dev/null --trace /dev/null");
    EXPECT_EQ(sinks.status, 0) << sinks.err;
    EXPECT_EQ(sinks.err, "");
}

// A FIFO that no program reads yet is waited for, with a word: the recording then reaches
// the reader whole.
TEST(Recording, AFifoIsWaitedForWithAWord) {
    const std::string fifo = OutputPath(Own("fifo"));
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string copy = OutputPath(Own("copy.zrec"));
    const std::string err = OutputPath(Own("writer.err"));
    const std::string notice = "zirks-sim: waiting for a program to read the FIFO " + fifo + "\n";
    // Not the word of an earlier run.
    std::remove(err.c_str());
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int in = ::open("/dev/null", O_RDWR);
        const int said = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || said < 0 || ::dup2(in, 0) < 0 || ::dup2(in, 1) < 0 || ::dup2(said, 2) < 0)
            ::_exit(127);
        ::execl(Sim.c_str(), Sim.c_str(), "--bot", "--max-seconds", "3", "--record", fifo.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The reader comes once the writer has said that it waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadAll(err) != notice && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string said = ReadAll(err);
    if (said != notice) {
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        std::remove(fifo.c_str());
        FAIL() << "zirks-sim did not say in 60 s that it waits for a reader; it said: " << said;
    }
    WriteFile(copy, ReadAll(fifo));
    int status = -1;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadAll(err), notice);
    EXPECT_EQ(RunCommand(Sim + " --replay " + copy + " --strict").status, 0);
    std::remove(fifo.c_str());
}

} // namespace
} // namespace zirks::testing
