/*
 * Timed stick and button events are played to the calibration through a StickHost, and the two
 * records, the printed prompts and the host's clock are checked afterwards. Some cases call
 * CalibrateStick directly; those about start-up and the time limit go through Game::StartUp. Where
 * the order of events matters, the OnStickQuery hook looks at the state while the calibration is
 * still running.
 */
#include "StickTesting.h"
#include "game/Game.h"
#include "game/PlayGame.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace zirks::testing {
namespace {

// Replaces the first match only. The text must contain it: otherwise find gives npos and replace
// throws, so a script that no longer has the expected line fails the test instead of running
// unchanged.
std::string Replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string result(text);
    result.replace(result.find(from), from.size(), to);
    return result;
}

TEST(Calibration, MeasuresTheCentreAndBothCornersIntoTwoRecords) {
    StickHost host(CalibrationScript);
    StickCalibration calibration;
    std::ostringstream out;
    CalibrateStick(host, calibration, out);
    EXPECT_EQ(calibration.Record1, MeasuredRecord);
    EXPECT_EQ(calibration.Record2, MovedRecord);
    EXPECT_EQ(out.str(), Prompts);
}

TEST(Calibration, RunsAtStartUpBeforeTheGraphicsScreenAndPlayWaitsForTheButtonToBeLetGo) {
    // The player keeps the button down after the last corner until 1.5 s.
    StickHost host(Replaced(CalibrationScript, "0.6 button up", "1.5 button up"));
    Game game(host);
    std::ostringstream terminal;
    game.Terminal = &terminal;
    bool graphicsDuringCalibration = false;
    // Any query that finds the pixel lit latches the flag. Queries from 500 ms on are not counted,
    // because the wait for the button's release may run with the graphics screen already up.
    host.OnStickQuery = [&] {
        if (host.ElapsedMs() < 500)
            graphicsDuringCalibration |= game.TheScreen.Pixel(60, 20) != 0;
    };
    game.StartUp();
    EXPECT_TRUE(game.StickInUse);
    EXPECT_EQ(game.Calibration.Record1, MeasuredRecord);
    EXPECT_EQ(game.Calibration.Record2, MovedRecord);
    EXPECT_EQ(terminal.str(), Prompts);
    EXPECT_FALSE(graphicsDuringCalibration);
    // The button comes up only at 1.5 s in this script, so an earlier return would mean that
    // StartUp had not waited for it.
    EXPECT_GE(host.ElapsedMs(), 1500);
    // The first fall deadline was set before the wait, so the first step is due at once.
    EXPECT_LT(game.State.FallDeadline, game.TheServices.ClockSeconds() - 0.5f);
}

TEST(Calibration, TheLowerRightPromptComesBeforeTheWaitForTheButtonToBeLetGo) {
    StickHost host(CalibrationScript);
    StickCalibration calibration;
    std::ostringstream out;
    std::string shownWhileHeld;
    // Only the first text caught is kept, so prompts printed after the release cannot make up for
    // one that was late.
    host.OnStickQuery = [&] {
        // The button went down on the upper-left corner at 0.2 s and comes up at 0.3 s.
        if (shownWhileHeld.empty() && host.ElapsedMs() >= 250)
            shownWhileHeld = out.str();
    };
    CalibrateStick(host, calibration, out);
    EXPECT_EQ(shownWhileHeld, Prompts);
}

TEST(Calibration, TheUpperLeftCornerIsLookedForOnlyOnceTheButtonIsLetGo) {
    // The button is down from the start; the stick visits (10, 10) while it is held.
    StickHost host("0 button down\n"
                   "0.03 stick 10 10\n"
                   "0.04 stick 60 70\n"
                   "0.05 button up\n"
                   "0.1 stick 20 30\n"
                   "0.2 button down\n"
                   "0.3 button up\n"
                   "0.4 stick 250 245\n"
                   "0.5 button down\n"
                   "0.6 button up\n");
    StickCalibration calibration;
    std::ostringstream out;
    CalibrateStick(host, calibration, out);
    // Had the visit to (10, 10) counted, the left and top edges could have come out as 10 instead
    // of 20 and 30.
    EXPECT_EQ(calibration.Record1, (StickRecord{.CentreX = 128,
                                                .CentreY = 128,
                                                .TopY = 30,
                                                .BottomY = 245,
                                                .LeftX = 20,
                                                .RightX = 250}));
    // The second record lies one count from the first: left 20 becomes 19, top 30 becomes 31. For
    // left, right and bottom, play accepts the value from either record.
    EXPECT_EQ(calibration.Record2.LeftX, 19);
    EXPECT_EQ(calibration.Record2.TopY, 31);
}

TEST(Calibration, AButtonClickedBetweenTwoQueriesStillEndsACorner) {
    // Down and up again within one millisecond: only the memory of the press sees it.
    StickHost host("0.1 stick 3 5\n"
                   "0.2 button down\n"
                   "0.2 button up\n"
                   "0.4 stick 250 245\n"
                   "0.5 button down\n"
                   "0.5 button up\n");
    StickCalibration calibration;
    std::ostringstream out;
    CalibrateStick(host, calibration, out);
    EXPECT_EQ(calibration.Record1.LeftX, 3);
    EXPECT_EQ(calibration.Record1.RightX, 250);
    // The second click is at 500 ms and no other press follows, so ending within 10 ms of it shows
    // that this click was the one that ended the corner.
    EXPECT_LT(host.ElapsedMs(), 510);
}

TEST(Calibration, WithoutAPressTheWaitEndsOnlyAtTheSimulatorsTimeLimit) {
    StickHost host("0 stick 128 128\n", 5'000);
    Game game(host);
    std::ostringstream terminal;
    game.Terminal = &terminal;
    EXPECT_EQ(EndOf([&] { game.StartUp(); }), platform::EndReason::TimeLimit)
        << "the calibration ended without a press";
    // The text stops at the upper-left prompt, so the calibration was still on its first corner
    // when the limit ended the run.
    EXPECT_EQ(terminal.str(), "Joystick Calibration, please wait...\n"
                              "Move joystick to upper left corner then press botton\n");
}

} // namespace
} // namespace zirks::testing
