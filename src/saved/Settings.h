#pragma once
// The player's settings, from "name = value" lines with '#' comments. A line that cannot
// be read gives one warning naming the file and the line, and its setting keeps its
// default. Names:
//   window-size = WIDTHxHEIGHT     window-position = X,Y | centred     fullscreen = yes|no
//   picture = 4:3 | square | whole     pause-on-focus-loss = yes|no     classic-end = yes|no
//   level = 1..32     video = auto | wayland | x11
//   left, right, turn, drop, fall, pause, quit = KEY[, KEY ...]   (keys added to the usual ones)
//   pad-left, pad-right, pad-turn, pad-drop, pad-fall, pad-pause, pad-quit = BUTTON[, ...]
//   repeat-delay = MS     repeat-interval = MS   (a held move on a gamepad)

#include "saved/Scores.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zirks::saved {

// What the keys and gamepad buttons can do: the game's six controls and the pause.
enum class Action { Left, Right, Turn, Drop, Fall, Pause, Quit };
constexpr std::size_t ActionCount = 7;
constexpr std::array<std::string_view, ActionCount> ActionNames{"left", "right", "turn", "drop",
                                                                "fall", "pause", "quit"};

enum class PictureShape {
    FourByThree, // each pixel 1.2 times as tall as wide, as on the monitors of the time
    Square,      // square pixels: 320 x 200 shown at 8:5
    Whole,       // 4:3, at whole multiples of 320 x 240 only
};

// Which window system the window is opened on: Wayland when a Wayland session is there
// and SDL can, else X11 (auto); or one of the two.
enum class WindowSystem { Auto, Wayland, X11 };

struct Settings {
    int WindowWidth = 0; // 0: the default size
    int WindowHeight = 0;
    std::optional<int> WindowX; // unset: centred
    std::optional<int> WindowY;
    bool Fullscreen = false;
    PictureShape Picture = PictureShape::FourByThree;
    WindowSystem Video = WindowSystem::Auto;
    bool PauseOnFocusLoss = true;
    bool ClassicEnd = false;
    int Level = 1;
    std::array<std::vector<std::string>, ActionCount> Keys;
    // Empty: the usual buttons for that action.
    std::array<std::vector<std::string>, ActionCount> PadButtons;
    int RepeatDelayMs = 300;
    int RepeatIntervalMs = 60;
};

// Whether a key or button name means anything; the window's host knows the names.
struct NameCheck {
    std::function<bool(std::string_view)> IsKey = [](std::string_view) { return true; };
    std::function<bool(std::string_view)> IsButton = [](std::string_view) { return true; };
};

// Reads settings text; `source` names it in the warnings ("FILE, line N: ...").
Settings ParseSettings(std::string_view text, const std::string& source, const NameCheck& names,
                       const Warn& warn);

// The settings file, or the defaults when it is missing; a file or directory that cannot
// be read gives a warning and the defaults.
Settings LoadSettings(const std::filesystem::path& file, const NameCheck& names, const Warn& warn);

// Sets these names in the file, keeping every other line and comment as it was; writes
// nothing when every value is already there. Warns and returns false when it cannot.
bool UpdateSettings(const std::filesystem::path& file,
                    const std::map<std::string, std::string>& values, const Warn& warn);

// The value a setting is written with.
std::string YesNo(bool value);

} // namespace zirks::saved
