// Every setting once: its name, the value the manual shows, its reader and its writer.

#include "saved/SettingText.h"
#include "saved/Settings.h"

#include "base/Bounded.h"
#include "base/Quote.h"
#include "platform/BoardLists.h"
#include "platform/Levels.h"

#include <algorithm>
#include <cctype>

namespace zirks::saved {

namespace {

// Trims first, so the halves that Pair cuts out may have blanks around them: "10, 20" gives 10 and
// 20. Text that does not parse within the bounds comes back as nullopt, which the readers turn
// into a warning.
std::optional<int> Integer(std::string_view text, int low, int high) {
    return base::ParseBoundedAs<int>(Trim(text), low, high, base::Sign::Either);
}

// Takes four spellings for each answer, in any letter case. Other text, a word with blanks around
// it included, gives nullopt rather than false, so a typo cannot switch a setting off.
std::optional<bool> Flag(std::string_view text) {
    const std::string word = Lower(text);
    if (word == "yes" || word == "true" || word == "on" || word == "1")
        return true;
    if (word == "no" || word == "false" || word == "off" || word == "0")
        return false;
    return std::nullopt;
}

// Cuts at the first separator and holds both halves to the same limits. A caller that needs a
// tighter limit for one half checks it afterwards, as window-size does for the width.
std::optional<std::pair<int, int>> Pair(std::string_view text, char separator, int low, int high) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto a = Integer(text.substr(0, at), low, high);
    const auto b = Integer(text.substr(at + 1), low, high);
    if (!a || !b)
        return std::nullopt;
    return std::pair{*a, *b};
}

// "http://HOST[:PORT][/PATH]" or https, without spaces, a query or a login.
bool BoardAddress(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos ||
        (url.substr(0, scheme) != "http" && url.substr(0, scheme) != "https"))
        return false;
    const auto host = url.substr(scheme + 3);
    return !host.empty() && host.front() != '/' &&
           std::none_of(url.begin(), url.end(), [](unsigned char c) {
               return c <= 0x20 || c == 0x7f || c == '?' || c == '#' || c == '@';
           });
}

// The wording promises that the setting was left alone, so a reader has to return this before it
// writes to a field.
std::string NotA(std::string_view value, const std::string& wanted) {
    return base::Quoted(value) + " is not " + wanted + "; the default stays";
}

using Parser = decltype(Setting::Parse);
using Formatter = decltype(Setting::Format);

// The member pointer is captured by value, so the same pair of functions serves any bool field of
// whichever Settings is passed in. The writer's "yes" and "no" are words that Flag reads back.
Setting Flagged(std::string name, bool Settings::*field) {
    return {std::move(name), "yes | no",
            [field](std::string_view value, const NameCheck&,
                    Settings& settings) -> std::optional<std::string> {
                const auto flag = Flag(value);
                if (!flag)
                    return NotA(value, "yes or no");
                settings.*field = *flag;
                return std::nullopt;
            },
            [field](const Settings& settings) { return settings.*field ? "yes" : "no"; }};
}

Setting Milliseconds(std::string name, int Settings::*field) {
    return {std::move(name), "MS",
            [field](std::string_view value, const NameCheck&,
                    Settings& settings) -> std::optional<std::string> {
                // These limits and the numbers in the message below are separate literals and have
                // to change together.
                const auto ms = Integer(value, 10, 5000);
                if (!ms)
                    return NotA(value, "a time in milliseconds from 10 to 5000");
                settings.*field = *ms;
                return std::nullopt;
            },
            [field](const Settings& settings) { return std::to_string(settings.*field); }};
}

// One of a few words, each meaning one value of the field.
template <typename Value>
Setting OneOf(std::string name, Value Settings::*field,
              std::vector<std::pair<std::string, Value>> words) {
    std::string shown;
    std::string wanted;
    // Builds the manual's text and the warning's text from one list: 4:3, square and whole give
    // "4:3 | square | whole" and "4:3, square or whole". The last word takes " or ", so two words
    // give "ask or always" without a comma.
    for (std::size_t i = 0; i < words.size(); ++i) {
        shown += (i == 0 ? "" : " | ") + words[i].first;
        wanted += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i].first;
    }
    // Both functions hold their own copies of the words, because the table outlives this call.
    return {std::move(name), shown,
            [field, words, wanted](std::string_view value, const NameCheck&,
                                   Settings& settings) -> std::optional<std::string> {
                // Only the typed value is lowered, so the words in the list must be in lower case
                // themselves or they could never match.
                const std::string word = Lower(value);
                for (const auto& [text, meaning] : words)
                    if (text == word) {
                        settings.*field = meaning;
                        return std::nullopt;
                    }
                return NotA(value, wanted);
            },
            [field, words](const Settings& settings) {
                // Were two words to share a meaning, the first in the list would be written. A
                // value that has no word gives an empty string.
                for (const auto& [text, meaning] : words)
                    if (meaning == settings.*field)
                        return text;
                return std::string();
            }};
}

// "A, Left, Keypad 4": names between commas, none empty, each one `known`.
Setting Names(std::string name, std::size_t action, bool pad) {
    // Generic, so that the reader gets a list it can assign to and the writer a const one. The
    // auto& return type matters: with plain auto the reader would assign to a temporary copy and
    // the setting would not change.
    const auto list = [ action, pad ](auto& settings) -> auto& {
        return (pad ? settings.PadButtons : settings.Keys)[action];
    };
    return {std::move(name), pad ? "BUTTON[, ...]" : "KEY[, KEY ...]",
            [list, pad](std::string_view value, const NameCheck& names,
                        Settings& settings) -> std::optional<std::string> {
                const auto& known = pad ? names.IsButton : names.IsKey;
                std::vector<std::string> found;
                // For "A, Left" the first pass finds the comma at 1, takes "A" and sets start to
                // 2; the second finds no comma, takes the rest, trims it to "Left" and ends the
                // loop.
                for (std::size_t start = 0;;) {
                    const auto comma = value.find(',', start);
                    const auto one = Trim(value.substr(
                        start, comma == std::string_view::npos ? comma : comma - start));
                    // This also refuses an empty value and a trailing comma. After "A," start is
                    // 2, the length of the text, where substr still gives an empty view instead of
                    // throwing.
                    if (one.empty())
                        return "an empty name; the default stays";
                    if (!known(one))
                        return base::Quoted(one) + " is not a " + (pad ? "gamepad button" : "key") +
                               "; the default stays";
                    found.emplace_back(one);
                    if (comma == std::string_view::npos)
                        break;
                    start = comma + 1;
                }
                // The names replace the old list in one step, after the last of them has passed,
                // so a bad third name leaves the earlier list whole. A name given twice is kept
                // twice.
                list(settings) = std::move(found);
                return std::nullopt;
            },
            [list](const Settings& settings) {
                std::string text;
                for (const std::string& one : list(settings))
                    text += (text.empty() ? "" : ", ") + one;
                return text;
            }};
}

std::vector<Setting> MakeTable() {
    std::vector<Setting> table;
    table.push_back({"window-size", "WIDTHxHEIGHT",
                     [](std::string_view value, const NameCheck&,
                        Settings& settings) -> std::optional<std::string> {
                         // Pair's lower limit of 240 is the one for the height. The width needs
                         // its own test against 320: "300x240" passes Pair and is refused by the
                         // next line.
                         const auto size = Pair(value, 'x', 240, 16384);
                         if (!size || size->first < 320)
                             return NotA(value, "a size WIDTHxHEIGHT of at least 320x240");
                         settings.WindowWidth = size->first;
                         settings.WindowHeight = size->second;
                         return std::nullopt;
                     },
                     [](const Settings& settings) {
                         return std::to_string(settings.WindowWidth) + "x" +
                                std::to_string(settings.WindowHeight);
                     }});
    table.push_back({"window-position", "X,Y | centred",
                     [](std::string_view value, const NameCheck&,
                        Settings& settings) -> std::optional<std::string> {
                         if (Lower(value) == "centred" || Lower(value) == "centered") {
                             // Both coordinates are cleared or set together; the writer shows
                             // "centred" as soon as one of them is missing.
                             settings.WindowX.reset();
                             settings.WindowY.reset();
                         } else if (const auto at = Pair(value, ',', -65536, 65536)) {
                             settings.WindowX = at->first;
                             settings.WindowY = at->second;
                         } else {
                             return NotA(value, "a position X,Y or \"centred\"");
                         }
                         return std::nullopt;
                     },
                     [](const Settings& settings) {
                         if (!settings.WindowX || !settings.WindowY)
                             return std::string("centred");
                         return std::to_string(*settings.WindowX) + "," +
                                std::to_string(*settings.WindowY);
                     }});
    table.push_back(Flagged("fullscreen", &Settings::Fullscreen));
    // The value type is deduced from the member pointer alone, as a braced list takes no part in
    // template deduction.
    table.push_back(OneOf("picture", &Settings::Picture,
                          {{"4:3", PictureShape::FourByThree},
                           {"square", PictureShape::Square},
                           {"whole", PictureShape::WholeMultiples}}));
    table.push_back(OneOf("video", &Settings::Video,
                          {{"auto", WindowSystem::Auto},
                           {"wayland", WindowSystem::Wayland},
                           {"x11", WindowSystem::X11}}));
    table.push_back(Flagged("pause-on-focus-loss", &Settings::PauseOnFocusLoss));
    table.push_back(Flagged("classic-end", &Settings::ClassicEnd));
    table.push_back(Flagged("colour-signs", &Settings::ColourSigns));
    table.push_back(
        {"level", "N",
         [](std::string_view value, const NameCheck&,
            Settings& settings) -> std::optional<std::string> {
             const auto level = Integer(value, platform::FirstLevel, platform::LastLevel);
             if (!level)
                 return NotA(value, "a level from 1 to " + std::to_string(platform::LastLevel));
             settings.Level = *level;
             return std::nullopt;
         },
         [](const Settings& settings) { return std::to_string(settings.Level); }});
    for (std::size_t action = 0; action < ActionCount; ++action)
        table.push_back(Names(std::string(ActionNames[action]), action, false));
    // The prefix keeps an action's button setting apart from its key setting, which FormatSetting
    // needs because it stops at the first matching name.
    for (std::size_t action = 0; action < ActionCount; ++action)
        table.push_back(Names("pad-" + std::string(ActionNames[action]), action, true));
    table.push_back(Milliseconds("repeat-delay", &Settings::RepeatDelayMs));
    table.push_back(Milliseconds("repeat-interval", &Settings::RepeatIntervalMs));
    table.push_back({"board", "URL | none",
                     [](std::string_view value, const NameCheck&,
                        Settings& settings) -> std::optional<std::string> {
                         // Trimming has to come first, since BoardAddress refuses blanks anywhere
                         // in the text.
                         const std::string url(Trim(value));
                         if (Lower(url) == "none") {
                             // An empty Board stands for "none", and the writer turns it back into
                             // that word. An empty value typed by the user is not taken as "none":
                             // it fails BoardAddress.
                             settings.Board.clear();
                             return std::nullopt;
                         }
                         if (!BoardAddress(url))
                             return NotA(value, "an http:// or https:// address, or \"none\"");
                         settings.Board = url;
                         return std::nullopt;
                     },
                     [](const Settings& settings) {
                         return settings.Board.empty() ? std::string("none") : settings.Board;
                     }});
    table.push_back({"board-name", "NAME",
                     [](std::string_view value, const NameCheck&,
                        Settings& settings) -> std::optional<std::string> {
                         // The size is counted in bytes, so a character that takes two bytes in
                         // UTF-8 counts twice.
                         const std::string name(Trim(value));
                         // The board says which names it takes; this is only their size.
                         if (name.empty() || name.size() > 64 ||
                             std::any_of(name.begin(), name.end(),
                                         [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
                             return NotA(value,
                                         "a name of 1 to 16 letters, digits, spaces, - or _");
                         settings.BoardName = name;
                         return std::nullopt;
                     },
                     [](const Settings& settings) { return settings.BoardName; }});
    table.push_back({"board-list", "all | today | week | level-N",
                     [](std::string_view value, const NameCheck&,
                        Settings& settings) -> std::optional<std::string> {
                         const auto list = platform::ParseBoardList(Lower(Trim(value)));
                         if (!list)
                             return NotA(value, platform::BoardListChoices());
                         // Stores the name that belongs to the parsed list, not the text as typed.
                         settings.BoardList = platform::BoardListName(*list);
                         return std::nullopt;
                     },
                     [](const Settings& settings) { return settings.BoardList; }});
    table.push_back(
        OneOf("board-send", &Settings::BoardSendAlways, {{"ask", false}, {"always", true}}));
    return table;
}

} // namespace

// The result is a view into the caller's characters, so it must not outlive them. Dropping "\r"
// takes care of lines that end in CR LF; a "\n" is not removed.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    // Text of blanks alone has to leave here, because substr throws when its start is npos.
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char before the call.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Built on the first call and kept until the program ends, so references to its entries stay
// valid.
const std::vector<Setting>& SettingsTable() {
    static const std::vector<Setting> table = MakeTable();
    return table;
}

// Names are compared exactly, letter case included. An unknown name gives an empty string, but so
// does a key setting with an empty list, so an empty result does not prove that the name is
// unknown.
std::string FormatSetting(std::string_view name, const Settings& settings) {
    for (const Setting& setting : SettingsTable())
        if (setting.Name == name)
            return setting.Format(settings);
    return {};
}

} // namespace zirks::saved
