#pragma once
// The player's settings, from "name = value" lines with '#' comments (CR LF line ends
// too). A line that cannot be read gives one warning naming the file and the line, and
// its setting keeps its default; after MostWarnings such warnings one more says how many
// further lines were skipped. Every setting is one row of SettingsTable(): its name, the
// value the manual shows, how it is read and how it is written.

#include "platform/Controls.h"
#include "saved/Warn.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zirks::saved {

using platform::Action;
using platform::ActionCount;
using platform::ActionNames;
using platform::PictureShape;
using platform::WindowSystem;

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
    bool ColourSigns = false;
    int Level = 1;
    std::array<std::vector<std::string>, ActionCount> Keys;
    // Empty: the usual buttons for that action.
    std::array<std::vector<std::string>, ActionCount> PadButtons;
    int RepeatDelayMs = platform::UsualRepeatDelayMs;
    int RepeatIntervalMs = platform::UsualRepeatIntervalMs;
    // The score board played for: its address (empty: none), the player's name on it,
    // which of its boards, and whether each game goes to it without asking.
    std::string Board;
    std::string BoardName;
    std::string BoardList = "all";
    bool BoardSendAlways = false;
};

// Whether a key or button name means anything; the window's host knows the names.
struct NameCheck {
    std::function<bool(std::string_view)> IsKey = [](std::string_view) { return true; };
    std::function<bool(std::string_view)> IsButton = [](std::string_view) { return true; };
};

// One setting.
struct Setting {
    std::string Name;
    // The value as the manual shows it after "NAME = ".
    std::string Value;
    // Sets the setting from a value; when it is not one, what to tell the player after
    // "NAME: " (the setting keeps its default).
    std::function<std::optional<std::string>(std::string_view value, const NameCheck& names,
                                             Settings& settings)>
        Parse;
    // The value as the file has it.
    std::function<std::string(const Settings& settings)> Format;
};

// Every setting, in the manual's order.
const std::vector<Setting>& SettingsTable();

// The setting `name` (one of the table's) of `settings`, as the file writes it.
std::string FormatSetting(std::string_view name, const Settings& settings);

// Warnings given for one file at most; the rest are counted in one more.
constexpr int MostWarnings = 20;

// Reads settings text; `source` names it in the warnings ("FILE, line N: ...").
Settings ParseSettings(std::string_view text, const std::string& source, const NameCheck& names,
                       const Warn& warn);

// The settings file, or the defaults when it is missing; a file that cannot be read (no
// rights, not a regular file, a link to nothing, more than KeptFileLimit bytes) gives a
// warning and the defaults.
Settings LoadSettings(const std::filesystem::path& file, const NameCheck& names, const Warn& warn);

// Sets these names in the file, keeping every other line and comment as it was; writes
// nothing when every value is already there. Warns and returns false when it cannot.
bool UpdateSettings(const std::filesystem::path& file,
                    const std::map<std::string, std::string>& values, const Warn& warn);

} // namespace zirks::saved
