#pragma once
// The first joystick SDL finds, read the way the game reads a stick: two axes as 0..255
// and the first button, both as pressed since the last look and as down now. A stick
// plugged in later is taken up as soon as SDL reports it; one pulled out reads as a
// stick at rest until another comes.

#include <SDL.h>

#include <cstdint>

namespace zirks::hosts::sdl {

class SdlStick {
public:
    // Starts SDL's joystick subsystem (SDL itself must be initialised already).
    SdlStick();
    ~SdlStick();
    SdlStick(const SdlStick&) = delete;
    SdlStick& operator=(const SdlStick&) = delete;

    // Every event the host takes from SDL's queue passes through here; the joystick ones
    // count. True when the event was about a joystick.
    bool Handle(const SDL_Event& event);

    bool Present() const { return joystick_ != nullptr; }
    // 0 at the left or top end, 255 at the right or bottom end, 128 at rest or without a
    // stick; read from SDL's current state, so pump SDL's events first.
    int Axis(int axis) const;
    // Whether the first button went down since the previous call.
    bool PressedSince();
    bool Down() const;

private:
    void OpenFirst();

    bool started_ = false;
    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
    bool pressed_ = false;
};

// An SDL axis value (-32768..32767) as the game's 0..255.
constexpr int StickReading(std::int16_t value) {
    return (value + 32768) >> 8;
}

} // namespace zirks::hosts::sdl
