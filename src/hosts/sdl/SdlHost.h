#pragma once
// The game in a window: SDL2 supplies the display, the keyboard and the local time of
// day. The window shows the game's Screen at a 4:3 display aspect (each pixel 1.2 times
// as tall as wide, as on the monitors the game was made for), with crisp pixels,
// letterboxed in whatever size the window has. The window appears when the game first
// looks at the keyboard or the clock, so that what the joystick build prints on the
// terminal before (its calibration) is seen there.

#include "hosts/common/KeyBuffer.h"
#include "hosts/common/Pacing.h"
#include "hosts/common/Pause.h"
#include "hosts/sdl/LocalTime.h"
#include "hosts/sdl/SdlPads.h"
#include "hosts/sdl/SdlStick.h"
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

// No window could be opened; what() gives SDL's reason.
struct WindowError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct WindowOptions {
    // The window is Scale x (320 x 240), or x (320 x 200) with square pixels, the largest
    // that fits the desktop when it does not; 0 chooses Width x Height when they are set,
    // else 960 x 720 (960 x 600), or less to fit the desktop.
    int Scale = 0;
    int Width = 0;
    int Height = 0;
    // Unset: centred.
    std::optional<int> X;
    std::optional<int> Y;
    bool Fullscreen = false;
    saved::PictureShape Picture = saved::PictureShape::FourByThree;
    bool PauseOnFocusLoss = true;
    // Off in the joystick build, where the stick owns the first joystick.
    bool Gamepads = true;
    PadOptions Pads;
    // Keys that act as one of the game's controls besides the usual ones.
    std::vector<std::pair<SDL_Keycode, saved::Action>> ExtraKeys;
    // Says what the host changed of what was asked for, in one line.
    std::function<void(const std::string&)> Note = [](const std::string&) {};
};

// The window as the player left it: its size and place out of the full screen, and
// whether it was on the full screen.
struct WindowPlace {
    int Width = 0;
    int Height = 0;
    int X = 0;
    int Y = 0;
    bool Fullscreen = false;
    bool operator==(const WindowPlace&) const = default;
};

// What the player chose on the panel at the end of a game.
enum class Choice { PlayAgain, Quit };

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

    // Shows the attached screen until the player chooses: Enter (Start or A on a pad)
    // plays again; Esc (Back), closing the window, SIGINT and SIGTERM quit.
    Choice WaitForChoice();

    // Where the window is now, and where it was when it was first shown.
    WindowPlace Place() const;
    WindowPlace FirstPlace() const { return firstPlace_; }

    // Closing the window, SIGINT and SIGTERM end the game: both calls then throw
    // ProgramEnd with EndReason::Closed.
    std::string PollKey() override;
    std::int32_t ClockHundredths() override;

    // For watching a recording, whose game asks another host: shows the screen and
    // handles the window until `until` or the next key the viewer presses, which it
    // returns (empty when none). Closing the window throws as above.
    std::string Watch(std::chrono::steady_clock::time_point until);

    // The first joystick SDL finds, taken up at the first of these calls.
    int StickAxis(int axis) override;
    bool ButtonPressedSince() override;
    bool ButtonDown() override;
    bool HasStick() override;

private:
    struct Library {
        Library();
        ~Library();
    };
    struct WindowDeleter {
        void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
    };
    struct RendererDeleter {
        void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
    };
    struct TextureDeleter {
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    };
    using Clock = Pacing::Clock;

    // The screen's change count, 0 before a screen is attached.
    std::uint64_t Change() const;
    void Pump();
    // Ends the game when another program destroyed the window, saying so once.
    void EndIfWindowDestroyed();
    void Handle(const SDL_Event& event);
    void HandleKeyDown(const SDL_KeyboardEvent& key);
    void Press(std::string key);
    void Act(saved::Action action);
    void StartPause();
    void WaitOutPause();
    void PresentIfDue();
    void Present();
    void SetTitle(const char* title);
    void ShowWhatWasSaid();
    void NoteWindowed();
    // Sleeps until the next event, the next clock tick or a frame that is due.
    void Idle();
    void ToggleFullscreen();
    bool IsFullscreen() const;
    void Show();
    SdlStick& Stick();

    Library library_;
    DayClock clock_;
    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;

    const Screen* screen_ = nullptr;
    const Screen* before_ = nullptr;
    std::uint64_t changeAtAttach_ = 0;
    KeyBuffer buffer_;

    // When to show a frame and when to sleep.
    Pacing pacing_{Clock::duration{}};

    bool shown_ = false;
    WindowOptions options_;
    std::unique_ptr<SdlPads> pads_;
    std::vector<saved::Action> padActions_;
    Pause pause_;
    // The key that ended a pause or stood for a control types no character for the game.
    bool swallowText_ = false;
    bool toldDestroyed_ = false;
    // The picture with "PAUSED" over it, while paused.
    std::optional<Screen> pausedPicture_;
    WindowPlace windowed_;
    WindowPlace beforeFullscreen_;
    WindowPlace firstPlace_;
    std::unique_ptr<SdlStick> stick_;
    // Events from the stick so far, for idling in a wait on the button.
    std::uint64_t stickEvents_ = 0;
};

} // namespace zirks::hosts::sdl
