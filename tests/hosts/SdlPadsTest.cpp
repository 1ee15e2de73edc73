// Gamepads in the window: a virtual pad registered as a game controller, plugged in
// while the game runs, pressing the buttons a player would. Needs an X server.

#include "hosts/sdl/SdlHost.h"
#include "platform/Keys.h"
#include "screen/Screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zirks::hosts::sdl {
namespace {

using platform::ExtendedKey;
using platform::OrdinaryKey;
namespace scan = platform::scan;
namespace chars = platform::chars;
using Clock = std::chrono::steady_clock;

constexpr auto RepeatDelay = std::chrono::milliseconds(150);
constexpr auto RepeatInterval = std::chrono::milliseconds(20);

class SdlPadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL passes a pad's events on only to a window of its own that has the focus:
        // in the window tests' X11 or Wayland session there is one.
        if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY"))
            GTEST_SKIP() << "no display to open a window on";
        WindowOptions options;
        options.Pads.RepeatDelay = repeatDelay;
        options.Pads.RepeatInterval = RepeatInterval;
        options.PauseOnFocusLoss = false;
        host.emplace(options);
        host->AttachScreen(screen);
        host->SetPlaying(true);
        ASSERT_EQ(host->PollKey(), "");
        if (SDL_NumJoysticks() > 0)
            GTEST_SKIP() << "a joystick is plugged in; the test needs the virtual pad alone";
    }

    void TearDown() override { Unplug(); }

    // A pad with every button and axis of a game controller, plugged in during play.
    void PlugIn() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.name = "test pad";
        device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        ASSERT_TRUE(SDL_IsGameController(device)) << "the virtual pad has no mapping";
        pad = SDL_JoystickOpen(device);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
    }
    void Unplug() {
        if (pad)
            SDL_JoystickClose(pad);
        pad = nullptr;
        if (device >= 0)
            SDL_JoystickDetachVirtual(device);
        device = -1;
    }

    // With the virtual pad's automatic mapping, its buttons and axes are the game
    // controller's, in the same order.
    void Button(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(pad, button, down ? 1 : 0);
    }
    void Tap(SDL_GameControllerButton button) {
        Button(button, true);
        SDL_PumpEvents();
        Button(button, false);
        SDL_PumpEvents();
    }

    // Every press waiting now.
    std::vector<std::string> Presses() {
        std::vector<std::string> presses;
        for (std::string key = host->PollKey(); !key.empty(); key = host->PollKey())
            presses.push_back(key);
        return presses;
    }

    std::chrono::milliseconds repeatDelay = RepeatDelay;
    Screen screen;
    std::optional<SdlHost> host;
    int device = -1;
    SDL_Joystick* pad = nullptr;
};

TEST_F(SdlPadsTest, APadPluggedInDuringPlayPressesTheGamesKeys) {
    PlugIn();
    Presses();
    const struct {
        SDL_GameControllerButton button;
        std::string key;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, ExtendedKey(scan::Up)},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, ExtendedKey(scan::Up)},
        {SDL_CONTROLLER_BUTTON_B, ExtendedKey(scan::Down)},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, ExtendedKey(scan::Down)},
        {SDL_CONTROLLER_BUTTON_X, OrdinaryKey(chars::Space)},
        {SDL_CONTROLLER_BUTTON_Y, OrdinaryKey(chars::Space)},
        {SDL_CONTROLLER_BUTTON_BACK, OrdinaryKey(chars::Esc)},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, ExtendedKey(scan::Left)},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, ExtendedKey(scan::Right)},
    };
    for (const auto& c : cases) {
        Tap(c.button);
        EXPECT_EQ(Presses(), std::vector<std::string>{c.key})
            << SDL_GameControllerGetStringForButton(c.button);
    }
    // Pulled out, the pad presses nothing; plugged in again, it steers again.
    Unplug();
    Presses();
    PlugIn();
    Presses();
    Tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(Presses(), std::vector<std::string>{ExtendedKey(scan::Up)});
}

// A pad whose held moves repeat only after a long delay: whatever the machine's speed, the
// first look finds the press before any repeat of it.
class SdlPadsSlowRepeatTest : public SdlPadsTest {
protected:
    void SetUp() override {
        repeatDelay = std::chrono::seconds(30);
        SdlPadsTest::SetUp();
    }
};

TEST_F(SdlPadsSlowRepeatTest, AHeldMovePressesItsKeyAtOnce) {
    PlugIn();
    Presses();
    const auto start = Clock::now();
    Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    SDL_PumpEvents();
    const auto first = Presses();
    if (Clock::now() - start >= repeatDelay)
        GTEST_SKIP() << "the host took the repeat delay (30 s) to answer, so the press "
                        "cannot be told from its repeats";
    EXPECT_EQ(first, std::vector<std::string>{ExtendedKey(scan::Right)});
}

TEST_F(SdlPadsTest, AHeldMoveRepeatsAfterADelayAndTheStickMovesToo) {
    PlugIn();
    Presses();
    const auto start = Clock::now();
    Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    SDL_PumpEvents();
    // The press at once (and, on a machine slow to look, repeats already).
    const auto first = Presses();
    ASSERT_FALSE(first.empty());
    for (const std::string& key : first)
        EXPECT_EQ(key, ExtendedKey(scan::Right));
    // Held on, it repeats; the host waits for the repeats as for any other input.
    constexpr auto Deadline = std::chrono::seconds(60);
    int repeats = static_cast<int>(first.size()) - 1;
    while (repeats < 3 && Clock::now() - start < Deadline) {
        for (const std::string& key : Presses()) {
            EXPECT_EQ(key, ExtendedKey(scan::Right));
            ++repeats;
        }
    }
    ASSERT_GE(repeats, 3) << "a held move gave " << repeats << " repeats in 60 s, not 3";
    EXPECT_GE(Clock::now() - start, RepeatDelay + 2 * RepeatInterval);
    Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    SDL_PumpEvents();
    Presses();
    // Let go, it stops: a poll that idles until the next repeat would have come finds none.
    const auto released = Clock::now();
    while (Clock::now() - released < 2 * RepeatDelay)
        EXPECT_EQ(host->PollKey(), "");

    // The left stick pushed half way or more moves; back in the middle it stops.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -30000);
    SDL_PumpEvents();
    const auto pushed = Presses();
    ASSERT_FALSE(pushed.empty());
    EXPECT_EQ(pushed.front(), ExtendedKey(scan::Left));
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    SDL_PumpEvents();
    Presses();
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 10000);
    SDL_PumpEvents();
    EXPECT_TRUE(Presses().empty());
}

TEST_F(SdlPadsTest, StartPausesAndTheNextButtonResumesAndIsSwallowed) {
    PlugIn();
    Presses();
    // Start, then A while the pause holds the game: A only ends the pause.
    Tap(SDL_CONTROLLER_BUTTON_START);
    Tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(Presses(), std::vector<std::string>{});
    EXPECT_FALSE(host->Paused());
    Tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(Presses(), std::vector<std::string>{ExtendedKey(scan::Up)});
}

TEST_F(SdlPadsTest, OnTheEndPanelStartAndAPressEnterAndBackEsc) {
    // The end panel plays again on Enter and quits on Esc.
    PlugIn();
    Presses();
    host->SetPlaying(false);
    const std::string enter = platform::OrdinaryKey(platform::chars::Enter);
    Tap(SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(Presses(), std::vector<std::string>{enter});
    Tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(Presses(), std::vector<std::string>{enter});
    Tap(SDL_CONTROLLER_BUTTON_BACK);
    EXPECT_EQ(Presses(), std::vector<std::string>{platform::OrdinaryKey(platform::chars::Esc)});
}

TEST_F(SdlPadsTest, OnTheEndPanelThePadAnswersAsOnThePagesPanelsWhateverTheGamesButtons) {
    // The game's turn and pause given to other buttons change nothing on the panel.
    WindowOptions options;
    options.PauseOnFocusLoss = false;
    options.Pads.Buttons[static_cast<std::size_t>(Action::Turn)] = {SDL_CONTROLLER_BUTTON_X};
    options.Pads.Buttons[static_cast<std::size_t>(Action::Pause)] = {SDL_CONTROLLER_BUTTON_Y};
    host.reset();
    host.emplace(options);
    host->AttachScreen(screen);
    host->SetPlaying(false);
    PlugIn();
    Presses();
    const std::string enter = OrdinaryKey(chars::Enter);
    const std::string esc = OrdinaryKey(chars::Esc);
    const struct {
        SDL_GameControllerButton button;
        std::vector<std::string> keys;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, {enter}},
        {SDL_CONTROLLER_BUTTON_START, {enter}},
        {SDL_CONTROLLER_BUTTON_B, {esc}},
        {SDL_CONTROLLER_BUTTON_BACK, {esc}},
        // No focus to move on the window's panel, and the game's buttons are not
        // played with.
        {SDL_CONTROLLER_BUTTON_X, {}},
        {SDL_CONTROLLER_BUTTON_Y, {}},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, {}},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {}},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, {}},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {}},
    };
    for (const auto& c : cases) {
        Tap(c.button);
        EXPECT_EQ(Presses(), c.keys) << SDL_GameControllerGetStringForButton(c.button);
    }
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -30000);
    SDL_PumpEvents();
    EXPECT_EQ(Presses(), std::vector<std::string>{});
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    SDL_PumpEvents();
    EXPECT_EQ(Presses(), std::vector<std::string>{});
}

} // namespace
} // namespace zirks::hosts::sdl
