#pragma once
// The game in a window: SDL2 supplies the display, the keyboard and the local time of
// day. The window shows the game's Screen at a 4:3 display aspect (each pixel 1.2 times
// as tall as wide, as on the monitors the game was made for), with crisp pixels,
// letterboxed in whatever size the window has. The window appears when the game first
// looks at the keyboard or the clock, so that what the joystick build prints on the
// terminal before (its calibration) is seen there.

#include "hosts/sdl/LocalTime.h"
#include "hosts/sdl/Pacing.h"
#include "hosts/sdl/SdlStick.h"
#include "platform/Host.h"
#include "screen/Screen.h"

#include <SDL.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>

namespace zirks::hosts::sdl {

// No window could be opened; what() gives SDL's reason.
struct WindowError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct WindowOptions {
    // The window is Scale x (320 x 240); 0 chooses 960 x 720, or the largest 4:3 size
    // below it that fits the desktop.
    int Scale = 0;
    bool Fullscreen = false;
};

class SdlHost final : public platform::Host {
public:
    // The time of day comes from `clock`: by default the local time at start, carried on
    // by a monotonic clock.
    explicit SdlHost(const WindowOptions& options, DayClock clock = DayClock{});
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // The screen the window shows, whenever it has changed.
    void AttachScreen(const Screen& screen) { screen_ = &screen; }

    // Closing the window, SIGINT and SIGTERM end the game: both calls then throw
    // ProgramEnd with EndReason::Closed.
    std::string PollKey() override;
    std::int32_t ClockHundredths() override;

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
    void Handle(const SDL_Event& event);
    void Press(std::string key);
    void PresentIfDue();
    void Present();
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
    std::deque<std::string> buffer_;

    // When to show a frame and when to sleep.
    Pacing pacing_{Clock::duration{}};

    bool shown_ = false;
    std::unique_ptr<SdlStick> stick_;
    // Events from the stick so far, for idling in a wait on the button.
    std::uint64_t stickEvents_ = 0;
};

} // namespace zirks::hosts::sdl
