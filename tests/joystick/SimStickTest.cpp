/*
 * The simulator is run as a separate program on a key script written to a file, then judged by its
 * exit status, its output streams and its JSON dump. Stick events in the script bring the
 * calibration and its prompts; a script without them gives the keyboard game.
 */
#include "RunProgram.h"
#include "StickTesting.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace zirks::testing {
namespace {

const std::string Sim = ZIRKS_SIM;

// Each test passes a file name of its own, so one test's script does not overwrite another's.
std::string ScriptFile(const std::string& name, const std::string& text) {
    const std::string path = OutputPath(name);
    WriteFile(path, text);
    return path;
}

// Calibrated, the stick pushed left for a fifth of a second, then Esc.
const std::string SteeringScript =
    std::string(CalibrationScript) + "1 stick 3 128\n1.2 stick 128 128\n2 Esc\n";

TEST(SimStick, PromptsOnTheTerminalAndTheStickSteers) {
    const std::string keys = ScriptFile("sim-stick.keys", SteeringScript);
    const std::string dump = OutputPath("sim-stick.json");
    const Outcome run = RunCommand(Sim + " --keys " + keys + " --dump " + dump);
    // Stops the test here on failure, so that a dump left by an earlier run is not taken for this
    // one's.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Prompts);
    const auto state = nlohmann::json::parse(ReadAll(dump));
    EXPECT_EQ(state["end"], "esc");
    // The capsule starts in column 4 and moves left on every pass while the stick is held there,
    // so it ends at the wall, column 1.
    EXPECT_EQ(state["capsule"]["column"], 1);
}

TEST(SimStick, PromptsGoToTheErrorStreamWhenTheDumpTakesStandardOutput) {
    const std::string keys = ScriptFile("sim-stick-stdout.keys", SteeringScript);
    const Outcome run = RunCommand(Sim + " --keys " + keys + " --dump -");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, Prompts);
    // Parsing the whole of standard output also proves that no prompt got mixed into the JSON.
    EXPECT_EQ(nlohmann::json::parse(run.out)["capsule"]["column"], 1);
}

TEST(SimStick, AScriptWithoutTheStickPlaysTheKeyboardGame) {
    const std::string keys = ScriptFile("sim-no-stick.keys", "0.5 Left\n0.6 Left\n1 Esc\n");
    const std::string dump = OutputPath("sim-no-stick.json");
    const Outcome run = RunCommand(Sim + " --keys " + keys + " --dump " + dump);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "No joystick found: the keyboard steers.\n");
    const auto state = nlohmann::json::parse(ReadAll(dump));
    EXPECT_EQ(state["end"], "esc");
    // Two presses of Left take the capsule from column 4 to 2.
    EXPECT_EQ(state["capsule"]["column"], 2);
}

} // namespace
} // namespace zirks::testing
