#include "hosts/sdl/SdlStick.h"

namespace zirks::hosts::sdl {

SdlStick::SdlStick() {
    // The calibration reads the stick while the terminal has the focus and the window is
    // not shown yet; SDL would otherwise ignore a stick while no window of ours has it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Without the subsystem there is simply no stick: the game then steers by keyboard.
    started_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (started_)
        OpenFirst();
}

SdlStick::~SdlStick() {
    if (joystick_)
        SDL_JoystickClose(joystick_);
    if (started_)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void SdlStick::OpenFirst() {
    const int count = SDL_NumJoysticks();
    for (int device = 0; device < count && !joystick_; ++device) {
        joystick_ = SDL_JoystickOpen(device);
        if (joystick_)
            id_ = SDL_JoystickInstanceID(joystick_);
    }
}

bool SdlStick::Handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_JOYDEVICEADDED:
        if (!joystick_)
            OpenFirst();
        return true;
    case SDL_JOYDEVICEREMOVED:
        if (joystick_ && event.jdevice.which == id_) {
            SDL_JoystickClose(joystick_);
            joystick_ = nullptr;
            id_ = -1;
            OpenFirst();
        }
        return true;
    case SDL_JOYBUTTONDOWN:
        if (joystick_ && event.jbutton.which == id_ && event.jbutton.button == 0)
            pressed_ = true;
        return true;
    case SDL_JOYBUTTONUP:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
        return true;
    default:
        return false;
    }
}

int SdlStick::Axis(int axis) const {
    if (!joystick_)
        return 128;
    return StickReading(SDL_JoystickGetAxis(joystick_, axis));
}

bool SdlStick::PressedSince() {
    const bool pressed = pressed_;
    pressed_ = false;
    return pressed;
}

bool SdlStick::Down() const {
    return joystick_ && SDL_JoystickGetButton(joystick_, 0) != 0;
}

} // namespace zirks::hosts::sdl
