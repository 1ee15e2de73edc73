#pragma once
// The game in a window: SDL2 supplies the display, the keyboard and the local time of
// day. The window shows the game's Screen at a 4:3 display aspect (each pixel 1.2 times
// as tall as wide, as on the monitors the game was made for), with crisp pixels,
// letterboxed in whatever size the window has. The window appears when the game first
// looks at the keyboard or the clock, so that what the joystick build prints on the
// terminal before (its calibration) is seen there.
//
// The host answers the game here (SdlHost.cpp) and turns SDL's events into keys and the
// pause (SdlInput.cpp); the window itself is an SdlWindow: which video driver
// (VideoDriver.h), which renderer (Renderer.h), what size (WindowSize.h), presenting a
// picture (Presenting.cpp) and the full screen (FullScreen.cpp).

#include "hosts/common/FramePacing.h"
#include "hosts/common/KeyBuffer.h"
#include "hosts/common/PlayerPause.h"
#include "hosts/sdl/LocalTime.h"
#include "hosts/sdl/SdlPads.h"
#include "hosts/sdl/SdlStick.h"
#include "hosts/sdl/SdlWindow.h"
// The host throws WindowError: whoever opens one catches it.
#include "hosts/sdl/WindowError.h" // IWYU pragma: export
#include "hosts/sdl/WindowOptions.h"
#include "platform/Host.h"
#include "screen/Screen.h"

#include <SDL.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zirks::hosts::sdl {

// What the player chose on the panel at the end of a game.
class SdlHost final : public platform::Host {
public:
    // The time of day comes from `clock`: by default the local time at start, carried on
    // by a monotonic clock.
    explicit SdlHost(const WindowOptions& options, DayClock clock = DayClock{});
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // The screen the window shows, whenever it has changed.
    void AttachScreen(const Screen& screen) {
        screen_ = &screen;
        before_ = nullptr;
        pacing_.WindowChanged();
    }
    // Shows `before` instead until the game first draws on `screen`, and opens the window
    // at once: for what is said before play when there is no terminal to say it on.
    void AttachScreen(const Screen& screen, const Screen& before) {
        AttachScreen(screen);
        before_ = &before;
        changeAtAttach_ = screen.ChangeCount();
        Show();
    }

    // While a game is being played, the Pause key, Start on a pad and (if so set) the
    // window losing the focus pause it: the host then answers the game's next call only
    // once a key is pressed, which is swallowed, and shows "PAUSED" over the picture.
    void SetPlaying(bool playing);
    bool Paused() const { return pause_.Paused(); }

    // The time of day from now on: a game played for a score board starts at the
    // board's clock.
    void SetClock(DayClock clock) { clock_ = std::move(clock); }

    // Where the window is now, and where it was when it was first shown.
    WindowPlace Place() const;
    WindowPlace FirstPlace() const { return firstPlace_; }

    // Closing the window, SIGINT and SIGTERM end the game: both calls then throw
    // ProgramEnd with EndReason::Closed.
    std::string PollKey() override;
    std::int32_t ClockHundredths() override;

    // Shows the attached screen and handles the window until `until` or the next key,
    // which it returns (empty when none): for what the window program waits on beside a
    // game (its end panel, a recording being watched). Closing the window, SIGINT and
    // SIGTERM throw as above.
    std::string PumpUntil(std::chrono::steady_clock::time_point until);

    // The first joystick SDL finds, taken up at the first of these calls.
    int StickAxis(int axis) override;
    bool ButtonPressedSince() override;
    bool ButtonDown() override;
    bool HasStick() override;

private:
    // SDL, up until the host is gone.
    struct Library {
        Library() = default;
        ~Library();
    };
    using Clock = FramePacing::Clock;

    // The screen's change count, 0 before a screen is attached.
    std::uint64_t Change() const;
    void Pump();
    // Ends the game when another program destroyed the window, saying so once.
    void EndIfWindowDestroyed();
    void Handle(const SDL_Event& event);
    void HandleKeyDown(const SDL_KeyboardEvent& key);
    void Press(std::string key);
    void Act(platform::Action action);
    // A pad's button pressed while no game is played: the end panel's key it stands for
    // (hosts/common/PanelButtons.h).
    void PressOnPanel(Uint8 button);
    void StartPause();
    void WaitOutPause();
    void PresentIfDue();
    void Present();
    void ShowWhatWasSaid();
    // Sleeps until the next event, the next clock tick or a frame that is due.
    void Idle();
    void ToggleFullscreen();
    void Show();
    SdlStick& Stick();

    Library library_;
    DayClock clock_;
    SdlWindow window_;

    const Screen* screen_ = nullptr;
    const Screen* before_ = nullptr;
    std::uint64_t changeAtAttach_ = 0;
    KeyBuffer buffer_;

    // When to show a frame and when to sleep.
    FramePacing pacing_{Clock::duration{}};

    bool shown_ = false;
    WindowOptions options_;
    std::unique_ptr<SdlPads> pads_;
    std::vector<platform::Action> padActions_;
    PlayerPause pause_;
    // The key that ended a pause or stood for a control types no character for the game.
    bool swallowText_ = false;
    bool toldDestroyed_ = false;
    // The picture with "PAUSED" over it, while paused.
    std::optional<Screen> pausedPicture_;
    WindowPlace firstPlace_;
    std::unique_ptr<SdlStick> stick_;
    // Events from the stick so far, for idling in a wait on the button.
    std::uint64_t stickEvents_ = 0;
};

} // namespace zirks::hosts::sdl
