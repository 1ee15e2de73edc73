// zirks-sim as the tools that drive it see it: options, key scripts, screenshots, dumps
// and traces.

#include "RunProgram.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <cstdio>
#include <sstream>
#include <vector>

namespace zirks::testing {
namespace {

// Runs the simulator and turns what it writes back into values to compare: Script puts key presses
// into a file, RunCommand plays them, and Json and ReadPng decode the dump, the trace lines and
// the screenshot. With "--dump -" standard output holds the dump alone, so it can be parsed whole.
// Tests that parse a result assert status 0 first, because the output of a failed run would make
// the parser throw. Times are those of the simulated clock, so a run ends at --max-seconds or at a
// scripted Esc and its results can be checked to exact values.
const std::string Sim = Quoted(ZIRKS_SIM);

// A decoded screenshot. The defaults describe a file that could not be opened, so checks on the
// size fail for it. The pixels in rgb lie row by row from the top, three bytes each.
struct Picture {
    int width = 0;
    int height = 0;
    int colourType = -1;
    std::vector<unsigned char> rgb;
    // Packs a pixel as 0xRRGGBB. In a picture 320 wide, (60, 20) starts at byte (20 * 320 + 60) *
    // 3 = 19380. The position is not checked, so callers must know the size first.
    unsigned long At(int x, int y) const {
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return static_cast<unsigned long>(p[0]) << 16 | p[1] << 8 | p[2];
    }
};

// Returns whatever could be read: an unreadable file gives a Picture with defaults or without
// complete pixels, not an exception.
Picture ReadPng(const std::string& path) {
    Picture picture;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return picture;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a value other than 0. The body is then
    // skipped, and the clean-up below runs on both paths.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        picture.width = static_cast<int>(png_get_image_width(png, info));
        picture.height = static_cast<int>(png_get_image_height(png, info));
        picture.colourType = png_get_color_type(png, info);
        // Only 8-bit RGB matches the three bytes per pixel that At expects; for other formats rgb
        // stays empty.
        if (picture.colourType == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8) {
            picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
            for (int y = 0; y < picture.height; ++y)
                png_read_row(png, &picture.rgb[static_cast<std::size_t>(y) * picture.width * 3],
                             nullptr);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return picture;
}

// The ordered type keeps keys as they stand in the text, where plain nlohmann::json would sort
// them by name. The checks on field order depend on it. Text that is not JSON throws, which fails
// the test.
nlohmann::ordered_json Json(const std::string& text) {
    return nlohmann::ordered_json::parse(text);
}

// Returns the path for use after --keys. All scripts share the output folder and an existing file
// is overwritten, so each needs its own name.
std::string Script(const std::string& name, const std::string& text) {
    const std::string path = OutputPath(name);
    WriteFile(path, text);
    return path;
}

TEST(Sim, StartUpScreenshotIsTheOpeningScreen) {
    const std::string png = OutputPath("sim-start-up.png");
    // A picture left by an earlier run must not pass for this one.
    std::remove(png.c_str());
    // The first key poll, right after start-up, is at the limit.
    const Outcome run = RunCommand(Sim + " --max-seconds 0.001 --screenshot " + Quoted(png));
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture picture = ReadPng(png);
    // These stop the test on a mismatch, because At would read outside a smaller or empty picture.
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 200);
    ASSERT_EQ(picture.colourType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(picture.At(60, 20), 0xAA0000u);   // red ground
    EXPECT_EQ(picture.At(10, 100), 0x0000AAu);  // blue triangle
    EXPECT_EQ(picture.At(315, 100), 0x00AA00u); // green triangle
    EXPECT_EQ(picture.At(107, 100), 0xFFFFFFu); // the bottle's inner frame
    EXPECT_EQ(picture.At(200, 100), 0x000000u); // inside the bottle
}

TEST(Sim, DumpHasEveryFieldInItsOrder) {
    const Outcome run = RunCommand(Sim + " --max-seconds 0.001 --dump -");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto dump = Json(run.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : dump.items())
        keys.push_back(key);
    // Comparing the whole list catches a field that is missing, added or moved.
    EXPECT_EQ(keys, (std::vector<std::string>{"end", "ms", "clock", "level", "score", "zirksLeft",
                                              "zirkRows", "fallSpeed", "fastDrop", "landed",
                                              "capsule", "next", "colourGrid", "linkGrid"}));
    EXPECT_EQ(dump["end"], "time-limit");
    // Start-up reads the clock a few times before the first key poll.
    EXPECT_GE(dump["ms"].get<int>(), 1);
    EXPECT_LT(dump["ms"].get<int>(), 20);
    EXPECT_EQ(dump["level"], 1);
    EXPECT_EQ(dump["score"], 0);
    EXPECT_EQ(dump["zirksLeft"], 3);
    EXPECT_EQ(dump["zirkRows"], 2);
    EXPECT_EQ(dump["fallSpeed"], 2.0);
    EXPECT_EQ(dump["fastDrop"], false);
    EXPECT_EQ(dump["landed"], false);
    // The last clock reading, shown as the single-precision value it is.
    const double clock = dump["clock"];
    // 43200 seconds is noon, where the clock starts without --clock. Single-precision values near
    // it are 1/256 of a second apart, so an exact comparison would be too strict.
    EXPECT_NEAR(clock, 43200.0, 0.1);
    const auto& capsule = dump["capsule"];
    EXPECT_EQ(capsule["column"], 4);
    EXPECT_EQ(capsule["row"], 1);
    EXPECT_EQ(capsule["x"], 147);
    EXPECT_EQ(capsule["y"], 10);
    EXPECT_EQ(capsule["horizontal"], true);
    EXPECT_TRUE(capsule["orientation"] == 1 || capsule["orientation"] == 3);
    for (const char* key : {"colourA", "colourB"})
        EXPECT_TRUE(capsule[key].is_number_integer()) << key;
    for (const char* key : {"orientation", "colourA", "colourB"})
        EXPECT_TRUE(dump["next"][key].is_number_integer()) << key;
    EXPECT_EQ(dump["next"].size(), 3u);
    // Counts the negative cells of colourGrid, which are the zirks; linkGrid is only checked for
    // its shape. The total has to agree with zirksLeft.
    int zirks = 0;
    for (const char* grid : {"colourGrid", "linkGrid"}) {
        ASSERT_EQ(dump[grid].size(), 20u) << grid;
        for (const auto& row : dump[grid]) {
            ASSERT_EQ(row.size(), 8u) << grid;
            for (const auto& cell : row)
                zirks += std::string(grid) == "colourGrid" && cell.get<int>() < 0;
        }
    }
    EXPECT_EQ(zirks, 3);
    // Level 1 seeds its zirks in the two lowest rows: row 1 comes first.
    for (int row = 0; row < 18; ++row)
        for (const auto& cell : dump["colourGrid"][row])
            EXPECT_EQ(cell, 0) << "row " << row + 1;
}

// Times in the script are in seconds, and a press is delivered at the first key poll at or after
// its time. That is why the end is checked as a range from 1500 ms.
TEST(Sim, EscEndsTheGameAndTheSameScriptGivesTheSameGame) {
    const std::string keys = Script("sim-esc.keys", "# move twice, then leave\n"
                                                    "0.2 Left\n"
                                                    "0.4 Left\n"
                                                    "1.5 Esc\n");
    const Outcome first = RunCommand(Sim + " --keys " + Quoted(keys) + " --dump -");
    ASSERT_EQ(first.status, 0) << first.err;
    const auto dump = Json(first.out);
    EXPECT_EQ(dump["end"], "esc");
    EXPECT_GE(dump["ms"].get<int>(), 1500);
    EXPECT_LT(dump["ms"].get<int>(), 1600);
    // The capsule enters at column 4 and x 147. Two moves left give column 2, and at 13 pixels a
    // column x is 147 - 26 = 121. It starts in row 1, so four steps bring it to row 5.
    EXPECT_EQ(dump["capsule"]["column"], 2);
    EXPECT_EQ(dump["capsule"]["x"], 121);
    // Four steps of a third of a second in 1.5 s.
    EXPECT_EQ(dump["capsule"]["row"], 5);
    // The second run must match byte for byte, which rules out any influence of real time or of a
    // changing random seed.
    EXPECT_EQ(RunCommand(Sim + " --keys " + Quoted(keys) + " --dump -").out, first.out);
}

TEST(Sim, ScriptFromStandardInput) {
    // The pipe replaces the /dev/null that RunCommand gives as standard input.
    const Outcome run = RunCommand("printf '0.1 Esc\\n' | " + Sim + " --keys - --dump -");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Json(run.out)["end"], "esc");
}

TEST(Sim, TraceWritesOneLinePerLandingAfterTheHandOver) {
    // Down drops each capsule to the floor; three drops, then Esc. Keys of one pass are
    // flushed, so each press has its own time.
    const std::string keys = Script("sim-trace.keys", "0.5 Down\n"
                                                      "1.0 Right\n1.2 Down\n"
                                                      "1.5 Left\n1.7 Down\n"
                                                      "2.5 Esc\n");
    const std::string trace = OutputPath("sim-trace.jsonl");
    // The trace goes to a file and the dump to standard output, so the two do not mix.
    const Outcome run =
        RunCommand(Sim + " --keys " + Quoted(keys) + " --trace " + Quoted(trace) + " --dump -");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(ReadAll(trace));
    std::vector<nlohmann::ordered_json> landings;
    for (std::string line; std::getline(lines, line);)
        landings.push_back(Json(line));
    // getline gives no extra line after the final line break, so the count is that of the
    // landings: one for each Down.
    ASSERT_EQ(landings.size(), 3u);
    int previousMs = 0;
    for (const auto& landing : landings) {
        // A trace line describes a game still in progress, so it lacks the "end" that opens the
        // dump, and "ms" comes first.
        EXPECT_FALSE(landing.contains("end"));
        EXPECT_EQ(landing.begin().key(), "ms");
        EXPECT_GT(landing["ms"].get<int>(), previousMs);
        previousMs = landing["ms"];
        // The next capsule has already taken over at the entry.
        EXPECT_EQ(landing["landed"], false);
        EXPECT_EQ(landing["fastDrop"], false);
        EXPECT_EQ(landing["capsule"]["row"], 1);
        EXPECT_EQ(landing["capsule"]["x"], 147);
    }
    EXPECT_EQ(Json(run.out)["end"], "esc");
}

TEST(Sim, LevelOptionStartsFurtherOn) {
    const Outcome run = RunCommand(Sim + " --level 5 --max-seconds 0.001 --dump -");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto dump = Json(run.out);
    EXPECT_EQ(dump["level"], 5);
    // Level 1 has 3 zirks in 2 rows; level 5 has 15 in 6.
    EXPECT_EQ(dump["zirksLeft"], 15);
    EXPECT_EQ(dump["zirkRows"], 6);
    EXPECT_EQ(dump["score"], 0);
    // 2.0 + 0.1 + 0.1 + 0.1 + 0.1 in single precision.
    float speed = 2.0f;
    // Adds step by step, as rounding at each addition may give another value than 2.4f. The
    // comparison below is exact.
    for (int level = 1; level < 5; ++level)
        speed += 0.1f;
    EXPECT_EQ(static_cast<float>(dump["fallSpeed"].get<double>()), speed);
}

TEST(Sim, MillisecondsCountOnAcrossMidnight) {
    const Outcome run = RunCommand(Sim + " --clock 23:59:59.00 --max-seconds 2 --dump -");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto dump = Json(run.out);
    // The run starts at second 86399 and ends about 1 second past midnight. Subtracting the clock
    // readings would give -86398 seconds, so the day change has to be made up for to reach 2000
    // ms.
    EXPECT_EQ(dump["ms"], 2000);
    EXPECT_LT(dump["clock"].get<double>(), 1.5);
}

TEST(Sim, BadInputNamesWhatIsWrongAndExitsTwo) {
    struct Case {
        std::string script; // empty: no --keys
        std::string options;
        std::string says;
    };
    // The folder no-such-dir does not exist, so the path can be neither read nor created. Such a
    // result path is refused with status 2, unlike /dev/full, which opens and then fails with
    // status 1.
    const std::string missing = OutputPath("no-such-dir/x");
    const Case cases[] = {
        {"0.5 Left\n1 Jump\n", "", "line 2: unknown key \"Jump\""},
        {"# fine\n2 a\n\n1 b\n", "", "line 4: time 1 is earlier"},
        {"abc Left\n", "", "line 1:"},
        {"1\n", "", "line 1:"},
        {"", "--keys " + Quoted(missing), "cannot read key script " + missing},
        {"", "--clock 24:00:00.00", "--clock"},
        {"", "--clock noon", "--clock"},
        {"", "--max-seconds -1", "--max-seconds"},
        {"", "--max-seconds soon", "--max-seconds"},
        {"", "--level 0", "--level"},
        {"", "--level 33", "--level"},
        {"", "--level x", "--level"},
        {"", "--dump " + Quoted(missing), "cannot write " + missing},
        {"", "--trace " + Quoted(missing), "cannot write " + missing},
        {"", "--screenshot " + Quoted(missing), "cannot write " + missing},
        {"", "--frobnicate", "--frobnicate"},
        {"", "--keys", "--keys"},
        {"1 Left\n", "--bot", "excludes --bot"},
    };
    int number = 0;
    for (const Case& c : cases) {
        std::string options = c.options;
        // Only cases with a script use up a number, and each gets its own file.
        if (!c.script.empty())
            options += " --keys " +
                       Quoted(Script("sim-bad-" + std::to_string(++number) + ".keys", c.script));
        // The case's options come last, so a bare "--keys" really has no value after it. The limit
        // of one second keeps a case short should its input be accepted.
        const Outcome run = RunCommand(Sim + " --max-seconds 1 " + options);
        EXPECT_EQ(run.status, 2) << options;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << options << "\n" << run.err;
        // rfind from position 0 can only match at the start, so this asks whether the message
        // begins with the program's name.
        EXPECT_EQ(run.err.rfind("zirks-sim: ", 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(Sim, HelpAndVersion) {
    const Outcome help = RunCommand(Sim + " --help");
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--clock", "--keys", "--max-seconds", "--screenshot", "--dump",
                               "--trace", "--level", "--bot", "--help", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const Outcome version = RunCommand(Sim + " --version");
    EXPECT_EQ(version.status, 0);
    // Only the name is compared, so the test holds for any version number.
    EXPECT_EQ(version.out.rfind("zirks-sim ", 0), 0u) << version.out;
}

// With no key script the computer player presses every key: in 20 virtual seconds it
// clears level after level and never loses.
TEST(Sim, TheBotPlaysByItself) {
    const Outcome run = RunCommand(Sim + " --bot --max-seconds 20 --dump -");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto dump = Json(run.out);
    // Any other end would mean that the game stopped before the 20 seconds were up.
    EXPECT_EQ(dump["end"], "time-limit") << "the bot lost: " << run.out;
    EXPECT_GE(dump["level"].get<int>(), 3) << "the bot should clear two levels in 20 seconds";
    // Each level cleared earns at least the score of its zirks.
    EXPECT_GE(dump["score"].get<int>(), 2 * 3 * 250) << run.out;
}

} // namespace
} // namespace zirks::testing
