// The window's stick through SDL's own joystick path, with SDL's virtual joystick standing
// in for a real one and SDL's dummy video driver for the display.

#include "hosts/sdl/SdlStick.h"
#include "StickTesting.h"
#include "game/Game.h"
#include "hosts/sdl/SdlHost.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace zirks::testing {
namespace {

using hosts::sdl::SdlHost;
using hosts::sdl::StickReading;

TEST(SdlStickReading, TheAxisRangeMapsOntoTheGamesRange) {
    EXPECT_EQ(StickReading(-32768), 0);
    EXPECT_EQ(StickReading(-32513), 0);
    EXPECT_EQ(StickReading(-32512), 1);
    EXPECT_EQ(StickReading(-1), 127);
    EXPECT_EQ(StickReading(0), 128);
    EXPECT_EQ(StickReading(32511), 254);
    EXPECT_EQ(StickReading(32512), 255);
    EXPECT_EQ(StickReading(32767), 255);
}

// A window on SDL's dummy display and, once plugged in, a virtual stick of two axes and
// one button.
class SdlStickTest : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        // As in the joystick build's program: the stick owns the joystick, no pad is read.
        hosts::sdl::WindowOptions options;
        options.Gamepads = false;
        host.emplace(options);
        if (host->HasStick())
            GTEST_SKIP() << "a joystick is plugged in; the test needs the virtual one alone";
    }

    void TearDown() override {
        if (stick)
            SDL_JoystickClose(stick);
        if (device >= 0)
            SDL_JoystickDetachVirtual(device);
    }

    // The host has started SDL's joystick subsystem by now: its first look did that.
    void PlugIn() {
        device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 1, 0);
        ASSERT_GE(device, 0) << SDL_GetError();
        stick = SDL_JoystickOpen(device);
        ASSERT_NE(stick, nullptr) << SDL_GetError();
    }

    void Move(Sint16 x, Sint16 y) {
        SDL_JoystickSetVirtualAxis(stick, 0, x);
        SDL_JoystickSetVirtualAxis(stick, 1, y);
    }
    void Button(bool down) { SDL_JoystickSetVirtualButton(stick, 0, down ? 1 : 0); }

    std::optional<SdlHost> host;
    int device = -1;
    SDL_Joystick* stick = nullptr;
};

TEST_F(SdlStickTest, AStickPluggedInLaterIsTakenUpAndReadAnewAtEveryLook) {
    EXPECT_EQ(host->StickAxis(0), 128);
    EXPECT_FALSE(host->ButtonDown());
    PlugIn();
    EXPECT_TRUE(host->HasStick());
    const struct {
        Sint16 x, y;
        int readX, readY;
    } positions[] = {{-32768, 32767, 0, 255}, {0, -1, 128, 127}, {32767, -32768, 255, 0}};
    for (const auto& p : positions) {
        Move(p.x, p.y);
        EXPECT_EQ(host->StickAxis(0), p.readX);
        EXPECT_EQ(host->StickAxis(1), p.readY);
    }
}

TEST_F(SdlStickTest, APressBetweenTwoLooksIsRememberedOnce) {
    PlugIn();
    ASSERT_TRUE(host->HasStick());
    EXPECT_FALSE(host->ButtonPressedSince());
    // Down and up again before the game looks: SDL's events keep the press.
    Button(true);
    SDL_PumpEvents();
    Button(false);
    SDL_PumpEvents();
    EXPECT_FALSE(host->ButtonDown());
    EXPECT_TRUE(host->ButtonPressedSince());
    EXPECT_FALSE(host->ButtonPressedSince());
    Button(true);
    EXPECT_TRUE(host->ButtonDown());
    EXPECT_TRUE(host->ButtonPressedSince());
    EXPECT_TRUE(host->ButtonDown());
    EXPECT_FALSE(host->ButtonPressedSince());
}

TEST_F(SdlStickTest, AStickPulledOutReadsAsAtRest) {
    PlugIn();
    ASSERT_TRUE(host->HasStick());
    Move(-32768, -32768);
    Button(true);
    EXPECT_EQ(host->StickAxis(0), 0);
    EXPECT_TRUE(host->ButtonDown());
    SDL_JoystickClose(stick);
    stick = nullptr;
    SDL_JoystickDetachVirtual(device);
    device = -1;
    EXPECT_FALSE(host->HasStick());
    EXPECT_EQ(host->StickAxis(0), 128);
    EXPECT_FALSE(host->ButtonDown());
}

// Passes every call on to the window's host; before each look at the stick, the player
// (the test) may move it.
class Player : public platform::Host {
public:
    explicit Player(SdlHost& inner) : inner_(inner) {}
    std::function<void()> BeforeLook;

    std::string PollKey() override { return inner_.PollKey(); }
    std::int32_t ClockHundredths() override { return inner_.ClockHundredths(); }
    int StickAxis(int axis) override {
        Look();
        return inner_.StickAxis(axis);
    }
    bool ButtonPressedSince() override {
        Look();
        return inner_.ButtonPressedSince();
    }
    bool ButtonDown() override {
        Look();
        return inner_.ButtonDown();
    }
    bool HasStick() override { return inner_.HasStick(); }

private:
    void Look() {
        if (BeforeLook)
            BeforeLook();
    }
    SdlHost& inner_;
};

TEST_F(SdlStickTest, CalibratesAndSteersThroughTheWindowsStick) {
    PlugIn();
    Player player(*host);
    Game game(player);
    host->AttachScreen(game.TheScreen);
    std::ostringstream terminal;
    game.Terminal = &terminal;

    // The player answers the prompts as they appear, and presses the button once the
    // calibration has seen the stick in the corner asked for.
    int stage = 0;
    int releaseIn = 0;
    const StickRecord& seen = game.Calibration.Record1;
    const StickRecord& ended = game.Calibration.Record2;
    const auto said = [&](const char* text) {
        return terminal.str().find(text) != std::string::npos;
    };
    int allLooks = 0;
    player.BeforeLook = [&] {
        // A calibration that missed a step would wait for ever.
        if (++allLooks > 5000)
            throw std::runtime_error("the game is still waiting on the stick");
        switch (stage) {
        case 0:
            if (said("upper left")) {
                Move(-32768, -32768);
                stage = 1;
            }
            break;
        case 1:
            if (seen.TopY == 0 && seen.LeftX == 0) {
                Button(true);
                stage = 2;
            }
            break;
        case 2:
            if (said("lower right")) {
                Button(false);
                Move(32767, 32767);
                stage = 3;
            }
            break;
        case 3:
            if (seen.BottomY == 255 && seen.RightX == 255) {
                Button(true);
                stage = 4;
            }
            break;
        case 4:
            // The calibration has ended; play waits for the button to come up.
            if (ended.RightX == 254) {
                Button(false);
                Move(0, 0);
                stage = 5;
            }
            break;
        default:
            if (releaseIn > 0 && --releaseIn == 0)
                Button(false);
            break;
        }
    };

    game.StartUp();
    ASSERT_EQ(stage, 5);
    EXPECT_TRUE(game.StickInUse);
    EXPECT_EQ(terminal.str(), Prompts);
    EXPECT_EQ(
        game.Calibration.Record1,
        (StickRecord{
            .CentreX = 128, .CentreY = 128, .TopY = 0, .BottomY = 255, .LeftX = 0, .RightX = 255}));
    EXPECT_EQ(game.Calibration.Record2, (StickRecord{.CentreX = 127,
                                                     .CentreY = 127,
                                                     .TopY = 1,
                                                     .BottomY = 254,
                                                     .LeftX = -1,
                                                     .RightX = 254}));

    game.MainLoopPass();
    EXPECT_EQ(game.State.KeyString, "");
    Move(-32768, 0);
    game.MainLoopPass();
    EXPECT_EQ(game.Current.Column, 3);
    // One count short of the right end still moves right.
    Move(32511, 0);
    game.MainLoopPass();
    EXPECT_EQ(game.Current.Column, 4);
    Move(0, 32767);
    game.MainLoopPass();
    EXPECT_EQ(game.State.KeyCode, KeySpace);

    Move(0, 0);
    const std::int16_t orientation = game.Current.Orientation;
    Button(true);
    releaseIn = 3;
    game.MainLoopPass();
    EXPECT_EQ(game.Current.Orientation, orientation % 4 + 1);
    EXPECT_EQ(releaseIn, 0);
}

TEST_F(SdlStickTest, WithoutAStickTheWindowsKeyboardSteers) {
    Game game(*host);
    host->AttachScreen(game.TheScreen);
    std::ostringstream terminal;
    game.Terminal = &terminal;
    game.StartUp();
    EXPECT_EQ(terminal.str(), "No joystick found: the keyboard steers.\n");
    EXPECT_FALSE(game.StickInUse);

    SDL_Event press{};
    press.type = SDL_KEYDOWN;
    press.key.state = SDL_PRESSED;
    press.key.keysym.scancode = SDL_SCANCODE_RIGHT;
    press.key.keysym.sym = SDLK_RIGHT;
    ASSERT_EQ(SDL_PushEvent(&press), 1) << SDL_GetError();
    game.MainLoopPass();
    EXPECT_EQ(game.Current.Column, 5);
}

} // namespace
} // namespace zirks::testing
