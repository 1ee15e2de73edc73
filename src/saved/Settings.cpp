#include "saved/Settings.h"

#include "saved/Files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <sstream>

namespace zirks::saved {

namespace fs = std::filesystem;

namespace {

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::optional<int> Integer(std::string_view text, int low, int high) {
    int value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc{} || stop != end || begin == end || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<bool> Flag(std::string_view text) {
    const std::string word = Lower(text);
    if (word == "yes" || word == "true" || word == "on" || word == "1")
        return true;
    if (word == "no" || word == "false" || word == "off" || word == "0")
        return false;
    return std::nullopt;
}

std::optional<std::pair<int, int>> Pair(std::string_view text, char separator, int low, int high) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto a = Integer(Trim(text.substr(0, at)), low, high);
    const auto b = Integer(Trim(text.substr(at + 1)), low, high);
    if (!a || !b)
        return std::nullopt;
    return std::pair{*a, *b};
}

// "A, Left, Keypad 4": names between commas, none empty.
std::optional<std::vector<std::string>>
NameList(std::string_view text, const std::function<bool(std::string_view)>& ok, std::string& bad) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        const auto name = Trim(text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (name.empty() || !ok(name)) {
            bad = std::string(name);
            return std::nullopt;
        }
        names.emplace_back(name);
        if (comma == std::string_view::npos)
            return names;
        start = comma + 1;
    }
}

// The name of a line, or nothing for a blank or comment line.
std::optional<std::string> NameOf(std::string_view line) {
    const auto hash = line.find('#');
    const auto text = Trim(line.substr(0, hash));
    const auto equals = text.find('=');
    if (text.empty() || equals == std::string_view::npos)
        return std::nullopt;
    return Lower(Trim(text.substr(0, equals)));
}

} // namespace

std::string YesNo(bool value) {
    return value ? "yes" : "no";
}

Settings ParseSettings(std::string_view text, const std::string& source, const NameCheck& names,
                       const Warn& warn) {
    Settings settings;
    std::set<std::string> seen;
    std::istringstream lines{std::string(text)};
    int number = 0;
    for (std::string raw; std::getline(lines, raw);) {
        ++number;
        const auto complain = [&](const std::string& why) {
            warn(source + ", line " + std::to_string(number) + ": " + why);
        };
        std::string_view line = raw;
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            complain("expected \"name = value\", got \"" + std::string(line) + "\"");
            continue;
        }
        const std::string name = Lower(Trim(line.substr(0, equals)));
        const std::string_view value = Trim(line.substr(equals + 1));
        const auto badValue = [&](const std::string& wanted) {
            complain(name + ": \"" + std::string(value) + "\" is not " + wanted +
                     "; the default stays");
        };
        if (name == "window-size") {
            const auto size = Pair(value, 'x', 240, 16384);
            if (size && size->first >= 320) {
                settings.WindowWidth = size->first;
                settings.WindowHeight = size->second;
            } else {
                badValue("a size WIDTHxHEIGHT of at least 320x240");
            }
        } else if (name == "window-position") {
            if (Lower(value) == "centred" || Lower(value) == "centered") {
                settings.WindowX.reset();
                settings.WindowY.reset();
            } else if (const auto at = Pair(value, ',', -65536, 65536)) {
                settings.WindowX = at->first;
                settings.WindowY = at->second;
            } else {
                badValue("a position X,Y or \"centred\"");
            }
        } else if (name == "fullscreen" || name == "pause-on-focus-loss" || name == "classic-end") {
            const auto flag = Flag(value);
            if (!flag) {
                badValue("yes or no");
                continue;
            }
            (name == "fullscreen"            ? settings.Fullscreen
             : name == "pause-on-focus-loss" ? settings.PauseOnFocusLoss
                                             : settings.ClassicEnd) = *flag;
        } else if (name == "picture") {
            const std::string shape = Lower(value);
            if (shape == "4:3")
                settings.Picture = PictureShape::FourByThree;
            else if (shape == "square")
                settings.Picture = PictureShape::Square;
            else if (shape == "whole")
                settings.Picture = PictureShape::Whole;
            else
                badValue("4:3, square or whole");
        } else if (name == "video") {
            const std::string system = Lower(value);
            if (system == "auto")
                settings.Video = WindowSystem::Auto;
            else if (system == "wayland")
                settings.Video = WindowSystem::Wayland;
            else if (system == "x11")
                settings.Video = WindowSystem::X11;
            else
                badValue("auto, wayland or x11");
        } else if (name == "level") {
            if (const auto level = Integer(value, 1, 32))
                settings.Level = *level;
            else
                badValue("a level from 1 to 32");
        } else if (name == "repeat-delay" || name == "repeat-interval") {
            if (const auto ms = Integer(value, 10, 5000))
                (name == "repeat-delay" ? settings.RepeatDelayMs : settings.RepeatIntervalMs) = *ms;
            else
                badValue("a time in milliseconds from 10 to 5000");
        } else {
            const bool pad = name.rfind("pad-", 0) == 0;
            const std::string action = pad ? name.substr(4) : name;
            const auto found = std::find(ActionNames.begin(), ActionNames.end(), action);
            if (found == ActionNames.end()) {
                complain("unknown setting \"" + name + "\"");
                continue;
            }
            const auto index = static_cast<std::size_t>(found - ActionNames.begin());
            std::string bad;
            const auto list = NameList(value, pad ? names.IsButton : names.IsKey, bad);
            if (!list) {
                complain(name + ": " +
                         (bad.empty()
                              ? std::string("an empty name")
                              : "\"" + bad + "\" is not a " + (pad ? "gamepad button" : "key")) +
                         "; the default stays");
                continue;
            }
            (pad ? settings.PadButtons : settings.Keys)[index] = *list;
        }
        if (!seen.insert(name).second)
            complain(name + " is set again; the last value counts");
    }
    return settings;
}

Settings LoadSettings(const fs::path& file, const NameCheck& names, const Warn& warn) {
    try {
        const auto text = ReadWholeFile(file);
        if (!text)
            return Settings{};
        return ParseSettings(*text, file.string(), names, warn);
    } catch (const FileError& error) {
        warn(std::string(error.what()) + "; the settings are the defaults");
        return Settings{};
    }
}

bool UpdateSettings(const fs::path& file, const std::map<std::string, std::string>& values,
                    const Warn& warn) {
    try {
        FileLock lock(file.string() + ".lock");
        const std::string old = ReadWholeFile(file).value_or("");
        std::string updated;
        std::set<std::string> done;
        std::istringstream lines(old);
        for (std::string line; std::getline(lines, line);) {
            const auto name = NameOf(line);
            const auto value = name ? values.find(*name) : values.end();
            if (value == values.end()) {
                updated += line + '\n';
            } else if (done.insert(*name).second) {
                updated += *name + " = " + value->second + '\n';
            }
            // A second line of a name being set would override it on the next start.
        }
        for (const auto& [name, value] : values)
            if (!done.count(name))
                updated += name + " = " + value + '\n';
        if (updated == old)
            return true;
        WriteWholeFile(file, updated);
        return true;
    } catch (const FileError& error) {
        warn(std::string(error.what()) + "; the window's size and place are not remembered");
        return false;
    }
}

} // namespace zirks::saved
