// zirks's command line, and what it does without a display. The window itself is tested
// under Xvfb by zirks_window_test.sh.

#include "app/window/ZirksOptions.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace zirks::testing {
namespace {

// Only the program is quoted. What a test appends goes into the command line as written, so
// "--scale 0" splits into an option and its value.
const std::string Zirks = Quoted(ZIRKS_WINDOW);

TEST(Zirks, HelpNamesEveryOption) {
    const Outcome help = RunCommand(Zirks + " --help");
    EXPECT_EQ(help.status, 0);
    const std::vector<std::string> options = app::ZirksCommand().OptionNames();
    // Without a floor, an empty option list would pass the loop below with nothing checked.
    EXPECT_GE(options.size(), 12u);
    // The space after the name keeps a longer option from standing in for a shorter one: "--level
    // " is not found in "--levels ".
    for (const std::string& option : options)
        EXPECT_NE(help.out.find(option + ' '), std::string::npos) << option;
    const Outcome version = RunCommand(Zirks + " --version");
    EXPECT_EQ(version.status, 0);
    // rfind from position 0 can match only at the very start, so this is a prefix test; the checks
    // of error messages below use it the same way.
    EXPECT_EQ(version.out.rfind("zirks ", 0), 0u);
}

TEST(Zirks, UnknownOptionsGiveTheErrorAndTheUsage) {
    // Levels 0 and 33 lie just outside the range 1 to 32, and "extra" is an argument with no
    // option before it.
    for (const char* options : {"--frobnicate", "--scale 0", "--scale big", "extra", "--level 0",
                                "--level 33", "--level one"}) {
        const Outcome run = RunCommand(Zirks + " " + options);
        // Status 2 stands for a command line that cannot be used; a missing display gives 1
        // instead.
        EXPECT_EQ(run.status, 2) << options;
        EXPECT_EQ(run.err.rfind("zirks: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("Usage: zirks"), std::string::npos) << run.err;
    }
}

TEST(Zirks, ALevelIsWrittenInDecimalAndTheMessageSaysSo) {
    // The same words as zirks-sim's.
    for (const char* level : {"0x10", "+5", "abc", "''", "1e1"}) {
        // A lenient parser would read 0x10 as 16, +5 as 5 and 1e1 as 10, all within range, so
        // these must fail for their spelling and not for their value.
        const Outcome run = RunCommand(Zirks + " --level " + level);
        EXPECT_EQ(run.status, 2) << level;
        // The message is matched in two halves around the quoted value, which lets one pair of
        // checks serve every spelling.
        EXPECT_NE(run.err.find("zirks: --level: \""), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("\" is not a level (a whole number from 1 to 32)\n"),
                  std::string::npos)
            << run.err;
    }
}

TEST(Zirks, WithoutADisplaySaysSoAndExitsOne) {
    // With WAYLAND_DISPLAY unset, libwayland still tries its default socket name in the runtime
    // directory. That directory is therefore pointed at a missing path too, or a run inside a
    // desktop session could find a display.
    const Outcome run =
        RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=/nonexistent " + Zirks);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "zirks: cannot open a window: no display: neither DISPLAY nor WAYLAND_DISPLAY is "
              "set\n");
}

TEST(Zirks, ScoresPrintsTheTableAndSetsItsDamageAsideWithOneWarning) {
    const std::string data = OutputPath("scores-data");
    // Scores left by an earlier run would make the first call print a table instead of "No games
    // kept yet".
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data + "/zirks");
    const std::string env = "env XDG_DATA_HOME=" + data + " ";
    const Outcome none = RunCommand(env + Zirks + " --scores");
    EXPECT_EQ(none.status, 0);
    EXPECT_NE(none.out.find("No games kept yet"), std::string::npos) << none.out;

    // The lower score is written first, so the order expected below comes from ranking and not
    // from the file: 98765 must move up to place 1. The line for 1200 names no recording.
    WriteFile(data + "/zirks/scores", "1200 4 blocked 2 2026-12-20T21:00:00\n"
                                      "this line is damaged\n"
                                      "98765 12 esc 9 2026-12-20T22:30:00 best.zrec\n");
    const Outcome listed = RunCommand(env + Zirks + " --scores");
    EXPECT_EQ(listed.status, 0);
    // Headed and worded as the page's best table, each column under its heading.
    EXPECT_EQ(listed.out.rfind("   #         Score  Level  How it ended     First level  "
                               "Date                 Recording\n",
                               0),
              0u)
        << listed.out;
    // The newline in front ties the match to the start of a row.
    EXPECT_NE(listed.out.find("\n   1        98,765     12  Ended with Esc             9  "
                              "2026-12-20 22:30:00  best.zrec\n"),
              std::string::npos)
        << listed.out;
    // A row without a recording ends right after the time, with no padding behind it.
    EXPECT_NE(listed.out.find("\n   2         1,200      4  Bottle full                2  "
                              "2026-12-20 21:00:00\n"),
              std::string::npos)
        << listed.out;
    // The whole of the error output is compared, so a second warning would fail here.
    EXPECT_EQ(listed.err, "zirks: warning: " + data +
                              "/zirks/scores is damaged: its unreadable "
                              "lines are kept in " +
                              data + "/zirks/scores.damaged\n");
    EXPECT_EQ(ReadAll(data + "/zirks/scores.damaged"), "this line is damaged\n");
    // Set aside once, the damage warns no more.
    EXPECT_EQ(RunCommand(env + Zirks + " --scores").err, "");
}

TEST(Zirks, ScoresNeverWaitsOnAPipeAndQuotesNamesATerminalWouldObey) {
    const std::string data = OutputPath("scores-odd");
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data + "/zirks");
    const std::string env = "env XDG_DATA_HOME=" + data + " ";
    // Opening a FIFO for reading blocks until a writer comes, and none does here. A program that
    // simply opened the scores file would hang the test.
    ASSERT_EQ(::mkfifo((data + "/zirks/scores").c_str(), 0644), 0);
    const Outcome pipe = RunCommand(env + Zirks + " --scores");
    EXPECT_EQ(pipe.status, 0);
    EXPECT_NE(pipe.err.find("it is a pipe (FIFO), not a regular file"), std::string::npos)
        << pipe.err;
    EXPECT_EQ(pipe.out, "");

    // The FIFO has to go first: WriteFile on the same path would otherwise open the pipe for
    // writing, with nobody reading it.
    std::filesystem::remove(data + "/zirks/scores");
    // The name of the recording holds a sequence that sets a terminal's title and one that clears
    // its screen, and the line ends in CR LF.
    WriteFile(data + "/zirks/scores",
              "500 2 esc 1 2026-12-20T21:00:00 best-\x1b]2;title\x07\x1b[2J.zrec\r\n");
    const Outcome odd = RunCommand(env + Zirks + " --scores");
    EXPECT_EQ(odd.status, 0);
    EXPECT_EQ(odd.out.find('\x1b'), std::string::npos) << odd.out;
    // The newline directly after the closing quote shows that the CR was not taken as part of the
    // name. The control bytes come out as two upper-case hex digits, 0x1b as \x1B.
    EXPECT_NE(odd.out.find("\"best-\\x1B]2;title\\x07\\x1B[2J.zrec\"\n"), std::string::npos)
        << odd.out;
    EXPECT_EQ(odd.err, "");
}

TEST(Zirks, ASpeedIsAFiniteNumberFromAQuarterToSixteen) {
    // Every comparison with a NaN is false, so a check for "too small or too large" alone would
    // let it pass.
    for (const char* speed : {"nan", "-nan", "NaN", "inf", "0", "-1", "17"}) {
        // The file to replay does not exist either, yet the message must be about the speed.
        const Outcome run = RunCommand(Zirks + " --replay /nonexistent --speed " + speed);
        EXPECT_EQ(run.status, 2) << speed;
        EXPECT_EQ(run.err.rfind("zirks: --speed", 0), 0u) << speed << ": " << run.err;
    }
}

// A data folder, or a file to replay, named with bytes a terminal would obey: every message
// shows them as escapes.
TEST(Zirks, FileNamesATerminalWouldObeyAreShownEscaped) {
    const std::string odd = OutputPath("odd-\x1b]2;title\x07\x1b[2J");
    std::filesystem::remove_all(odd);
    std::filesystem::create_directories(odd + "/.local/share/zirks/outbox");
    WriteFile(odd + "/.local/share/zirks/outbox/1-1.zsend",
              "{\"board\":\"http://127.0.0.1:9\",\"token\":\"t\"}\n");
    // With XDG_DATA_HOME unset, the data folder lies below HOME, which puts the odd bytes into its
    // path.
    const Outcome scores =
        RunCommand("env -u XDG_DATA_HOME HOME=" + Quoted(odd) + " " + Zirks + " --scores");
    EXPECT_EQ(scores.status, 0);
    EXPECT_EQ(scores.out.find('\x1b'), std::string::npos) << scores.out;
    EXPECT_NE(scores.out.find("\\x1B]2;title\\x07"), std::string::npos) << scores.out;
    // The folder "missing" is never created, so reading and writing both fail and each has to name
    // the path.
    for (const char* option : {"--replay", "--record"}) {
        const Outcome run =
            RunCommand(Zirks + " " + option + " " + Quoted(odd + "/missing/game.zrec"));
        EXPECT_EQ(run.status, 2) << option;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << option << ": " << run.err;
        EXPECT_NE(run.err.find("\\x1B]2;title\\x07"), std::string::npos) << run.err;
    }
    std::filesystem::remove_all(odd);
}

} // namespace
} // namespace zirks::testing
