#pragma once
// What a player's keys and buttons can be set to do, the picture's shapes and the window
// systems: the words the settings and the window's host share.

#include <array>
#include <cstddef>
#include <string_view>

namespace zirks::platform {

// What the keys and gamepad buttons can do: the game's six controls and the pause.
enum class Action { Left, Right, Turn, Drop, Fall, Pause, Quit };
constexpr std::size_t ActionCount = 7;
constexpr std::array<std::string_view, ActionCount> ActionNames{"left", "right", "turn", "drop",
                                                                "fall", "pause", "quit"};

// A held move on a pad repeats as a held key does: a first repeat after a delay, then
// steady ones.
constexpr int UsualRepeatDelayMs = 300;
constexpr int UsualRepeatIntervalMs = 60;

enum class PictureShape {
    FourByThree,    // each pixel 1.2 times as tall as wide, as on the monitors of the time
    Square,         // square pixels: 320 x 200 shown at 8:5
    WholeMultiples, // 4:3, at whole multiples of 320 x 240 only
};

// Which window system the window is opened on: Wayland when a Wayland session is there
// and SDL can, else X11 (auto); or one of the two.
enum class WindowSystem { Auto, Wayland, X11 };

} // namespace zirks::platform
