#pragma once
// What the player asks of the window, and where the player left it.

#include "hosts/sdl/SdlPads.h"
#include "platform/Controls.h"

#include <SDL.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zirks::hosts::sdl {

struct WindowOptions {
    // The window is Scale x (320 x 240), or x (320 x 200) with square pixels, the largest
    // that fits the desktop when it does not; 0 chooses Width x Height when they are set,
    // else 960 x 720 (960 x 600), or less to fit the desktop (see WindowSize.h).
    int Scale = 0;
    int Width = 0;
    int Height = 0;
    // Unset: centred.
    std::optional<int> X;
    std::optional<int> Y;
    bool Fullscreen = false;
    platform::PictureShape Picture = platform::PictureShape::FourByThree;
    // Which window system to use (see VideoDriver.h).
    platform::WindowSystem Video = platform::WindowSystem::Auto;
    bool PauseOnFocusLoss = true;
    // A sign of its colour's own over each piece (ColourSigns.h).
    bool ColourSigns = false;
    // Off in the joystick build, where the stick owns the first joystick.
    bool Gamepads = true;
    PadOptions Pads;
    // Keys that act as one of the game's controls besides the usual ones.
    std::vector<std::pair<SDL_Keycode, platform::Action>> ExtraKeys;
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

} // namespace zirks::hosts::sdl
