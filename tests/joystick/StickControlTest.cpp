#include "GameTesting.h"
#include "StickTesting.h"
#include <ostream>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

namespace zirks::testing {
namespace {

// A game calibrated by CalibrationScript, its bottle emptied, the stick in the middle.
class StickGame : public ::testing::Test {
protected:
    explicit StickGame(std::string script = std::string(CalibrationScript)) : host(script) {}

    void SetUp() override {
        game.Terminal = &terminal;
        game.StartUp();
        ASSERT_TRUE(game.StickInUse);
        EmptyBottle(game);
    }

    std::optional<platform::EndReason> Pass() {
        return EndOf([this] { game.MainLoopPass(); });
    }

    void Hold(int x, int y) { host.HeldAt = {x, y}; }

    StickHost host;
    Game game{host};
    std::ostringstream terminal;
};

struct StickCase {
    int x;
    int y;
    // The key code the pass acts on; nullopt when the stick gives nothing.
    std::optional<std::int16_t> code;
};

void PrintTo(const StickCase& c, std::ostream* os) {
    *os << "stick at " << c.x << ", " << c.y;
}

class StickPositions : public StickGame, public ::testing::WithParamInterface<StickCase> {};

TEST_P(StickPositions, MoveOnlyAtTheCalibratedExtremesAndOneBelowThem) {
    const StickCase& c = GetParam();
    Hold(c.x, c.y);
    EXPECT_EQ(Pass(), std::nullopt);
    if (!c.code) {
        // The stick at rest: the pass ends after the fall tick.
        EXPECT_EQ(game.State.KeyString, "");
        EXPECT_EQ(game.State.KeyCode, 0);
        EXPECT_EQ(game.Current.Column, 4);
        return;
    }
    EXPECT_EQ(game.State.KeyString, " ");
    EXPECT_EQ(game.State.KeyCode, *c.code);
    EXPECT_EQ(game.Current.Column, *c.code == KeyLeft ? 3 : *c.code == KeyRight ? 5 : 4);
    if (*c.code == KeySpace) {
        EXPECT_EQ(game.State.FallDeadline, game.TheServices.LastClock);
    }
}

// Calibrated: left 3 (and 2), right 250 (and 249), bottom 245 (and 244).
INSTANTIATE_TEST_SUITE_P(
    Stick, StickPositions,
    ::testing::Values(StickCase{128, 128, std::nullopt}, StickCase{3, 128, KeyLeft},
                      StickCase{2, 128, KeyLeft}, StickCase{1, 128, std::nullopt},
                      StickCase{0, 128, std::nullopt}, StickCase{4, 128, std::nullopt},
                      StickCase{250, 128, KeyRight}, StickCase{249, 128, KeyRight},
                      StickCase{251, 128, std::nullopt}, StickCase{248, 128, std::nullopt},
                      StickCase{255, 128, std::nullopt}, StickCase{128, 245, KeySpace},
                      StickCase{128, 244, KeySpace}, StickCase{128, 246, std::nullopt},
                      StickCase{128, 243, std::nullopt}, StickCase{128, 5, std::nullopt},
                      StickCase{128, 0, std::nullopt},
                      // Either lower corner gives the Space action.
                      StickCase{3, 245, KeySpace}, StickCase{2, 244, KeySpace},
                      StickCase{250, 245, KeySpace}, StickCase{249, 244, KeySpace},
                      // The upper corners move, as the top is not looked at.
                      StickCase{3, 5, KeyLeft}, StickCase{250, 5, KeyRight}),
    [](const ::testing::TestParamInfo<StickCase>& param) {
        return "x" + std::to_string(param.param.x) + "y" + std::to_string(param.param.y);
    });

TEST_F(StickGame, HoldingAMovePositionMovesOnEveryPass) {
    Hold(2, 128);
    for (int column = 3; column >= 1; --column) {
        Pass();
        EXPECT_EQ(game.Current.Column, column);
    }
    Pass();
    EXPECT_EQ(game.Current.Column, 1);
    EXPECT_EQ(game.State.KeyCode, KeyLeft);
}

TEST_F(StickGame, HoldingTheBottomDropsOneRowAPassAndNeverStartsAFastDrop) {
    Hold(250, 245);
    for (int pass = 1; pass <= 12; ++pass) {
        Pass();
        EXPECT_EQ(game.Current.Row, pass);
        EXPECT_EQ(game.State.FastDrop, 0);
    }
}

TEST(StickReading, NoPositionOfTheStickGivesTheFastDrop) {
    StickHost host(CalibrationScript, 1'000'000);
    Services services(host);
    StickCalibration calibration;
    std::ostringstream out;
    CalibrateStick(host, calibration, out);
    while (ButtonActive(host)) {
    }
    for (int x = 0; x <= 255; ++x)
        for (int y = 0; y <= 255; ++y) {
            host.HeldAt = {x, y};
            const StickCommand command = ReadStick(host, services, calibration);
            ASSERT_NE(command.KeyCode, KeyDown) << x << ", " << y;
            ASSERT_EQ(command.SetsKeyCode, command.KeyString == " ") << x << ", " << y;
            ASSERT_FALSE(command.Rotate);
        }
}

TEST_F(StickGame, EscFromTheKeyboardStillEndsTheGame) {
    host.Press(KeyEscString);
    EXPECT_EQ(Pass(), platform::EndReason::Esc);
    EXPECT_EQ(game.State.KeyCode, KeyEsc);
}

TEST_F(StickGame, EscWhileTheStickStandsAtAMovePositionIsSpentOnTheMove) {
    Hold(3, 128);
    host.Press(KeyEscString);
    host.Press(KeyEscString);
    EXPECT_EQ(Pass(), std::nullopt);
    EXPECT_EQ(game.Current.Column, 3);
    // The flush took the second press too.
    EXPECT_EQ(host.WaitingKeys(), 0u);
}

TEST_F(StickGame, OtherKeysRepeatTheLastStickActionAndTheArrowsDoNothingOfTheirOwn) {
    // Kept as the game has always had it: a key that is not Esc leaves the key code alone.
    host.Press(KeyRightString);
    Pass();
    EXPECT_EQ(game.Current.Column, 4);
    Hold(3, 128);
    Pass();
    EXPECT_EQ(game.Current.Column, 3);
    Hold(128, 128);
    host.Press("a");
    Pass();
    EXPECT_EQ(game.Current.Column, 2);
    host.Press(KeyDownString);
    Pass();
    EXPECT_EQ(game.State.FastDrop, 0);
    EXPECT_EQ(game.Current.Column, 1);
}

// The button goes down at 2 s, the stick is pushed left while it is held, and the button
// comes up at 3.5 s.
class HeldButton : public StickGame {
protected:
    HeldButton()
        : StickGame(std::string(CalibrationScript) + "2 button down\n"
                                                     "2.5 stick 3 128\n"
                                                     "3.5 button up\n") {}
};

TEST_F(HeldButton, OneTurnThenTheCapsuleKeepsFallingUntilTheButtonIsLetGo) {
    const std::int16_t orientation = game.Current.Orientation;
    std::int16_t rowAtPress = 0;
    int passes = 0;
    while (game.Current.Orientation == orientation) {
        ASSERT_LT(++passes, 100'000) << "the capsule never turned";
        rowAtPress = game.Current.Row;
        ASSERT_EQ(Pass(), std::nullopt);
    }
    EXPECT_EQ(game.Current.Orientation, orientation % 4 + 1);
    // The pass that turned it lasted as long as the button was held; the capsule fell at
    // its pace (three rows a second) and was steered by nothing else.
    EXPECT_GE(host.ElapsedMs(), 3500);
    EXPECT_LT(host.ElapsedMs(), 3510);
    EXPECT_GE(game.Current.Row, rowAtPress + 4);
    EXPECT_LE(game.Current.Row, rowAtPress + 5);
    EXPECT_EQ(game.Current.Column, 4);
    EXPECT_EQ(BottleMismatch(game), "");
    // The next pass moves; the press is not seen a second time.
    Pass();
    EXPECT_EQ(game.Current.Column, 3);
    EXPECT_EQ(game.Current.Orientation, orientation % 4 + 1);
}

class BonusButton : public StickGame {
protected:
    BonusButton() : StickGame(std::string(CalibrationScript) + "3 button down\n3.1 button up\n") {}
};

TEST_F(BonusButton, TheBonusBoxIsLeftOnTheButtonAndKeysAreLeftWaiting) {
    game.State.ZirksLeft = 0;
    game.State.KeyString = " ";
    host.Press("x");
    game.CompleteLevel();
    EXPECT_GE(host.ElapsedMs(), 3000);
    EXPECT_LT(host.ElapsedMs(), 3010);
    EXPECT_EQ(game.State.Level, 2);
    EXPECT_EQ(game.State.KeyString, " ");
    EXPECT_EQ(host.WaitingKeys(), 1u);
}

TEST(NoStick, SaysSoAndTheKeyboardSteers) {
    StickHost host("0.5 Right\n0.6 Up\n0.7 Down\n");
    Game game(host);
    std::ostringstream terminal;
    game.Terminal = &terminal;
    game.StartUp();
    EXPECT_EQ(terminal.str(), "No joystick found: the keyboard steers.\n");
    EXPECT_FALSE(game.StickInUse);
    const std::int16_t orientation = game.Current.Orientation;
    while (game.State.FastDrop == 0) {
        ASSERT_LT(host.ElapsedMs(), 1000);
        game.MainLoopPass();
    }
    EXPECT_EQ(game.Current.Column, 5);
    EXPECT_EQ(game.Current.Orientation, orientation % 4 + 1);
    EXPECT_EQ(game.State.KeyCode, KeyDown);
}

TEST(NoStick, EscEndsTheKeyboardGame) {
    StickHost host("0.5 Esc\n");
    Game game(host);
    std::ostringstream terminal;
    game.Terminal = &terminal;
    EXPECT_EQ(PlayGame(game, 1), platform::EndReason::Esc);
}

} // namespace
} // namespace zirks::testing
