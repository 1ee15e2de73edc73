/*
 * Turns a browser key press into the press the game's keyboard buffer holds, or into the pause
 * signal, and works out which browser key names play the game. KeyFromBrowser tests from the
 * special to the general: shortcuts, pause, named keys, extended keys, then printable characters.
 * GameKeyNames runs a list of names through that same translation, so it needs no second table of
 * codes.
 */
#include "hosts/web/WebKeys.h"

#include "hosts/common/ActionKeys.h"
#include "hosts/common/PlayerPause.h"
#include "platform/Controls.h"
#include "platform/Keys.h"

#include <array>
#include <utility>

namespace zirks::hosts::web {

namespace {

using platform::ExtendedKey;
using platform::OrdinaryKey;
namespace chars = platform::chars;
namespace scan = platform::scan;

// By KeyboardEvent.key, so the keypad's keys with NumLock off (which the browser names
// after the cursor keys printed on them) give the same codes.
constexpr std::array<std::pair<std::string_view, int>, 11> ExtendedCodes{{
    {"ArrowUp", scan::Up},
    {"ArrowDown", scan::Down},
    {"ArrowLeft", scan::Left},
    {"ArrowRight", scan::Right},
    {"Home", scan::Home},
    {"End", scan::End},
    {"PageUp", scan::PgUp},
    {"PageDown", scan::PgDn},
    {"Insert", scan::Ins},
    {"Delete", scan::Del},
    {"F12", scan::F12},
}};

std::optional<int> ExtendedScanCode(std::string_view key) {
    for (const auto& [name, code] : ExtendedCodes)
        if (key == name)
            return code;
    // F1 to F10.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        int number = 0;
        for (char digit : key.substr(1)) {
            if (digit < '0' || digit > '9')
                return std::nullopt;
            number = number * 10 + (digit - '0');
        }
        // For "F10" the number is 10, giving scan::F1 + 9, so the ten codes must be consecutive.
        // "F01" is turned away by its zero and "F11" by its number; "F12" was already found in the
        // table.
        if (number >= 1 && number <= 10 && key[1] != '0')
            return scan::F1 + number - 1;
    }
    return std::nullopt;
}

// Every name KeyFromBrowser knows.
std::vector<std::string> BrowserKeyNames() {
    // A key added to KeyFromBrowser needs its name here as well, or GameKeyNames can't find it.
    // F12 comes in with the table.
    std::vector<std::string> names{"Pause", "Escape", "Enter", "Backspace", "Tab"};
    for (const auto& [name, code] : ExtendedCodes)
        names.emplace_back(name);
    for (int number = 1; number <= 10; ++number)
        names.push_back("F" + std::to_string(number));
    for (char character = ' '; character < 127; ++character)
        names.emplace_back(1, character);
    return names;
}

} // namespace

std::optional<GameKey> KeyFromBrowser(const BrowserKey& key) {
    if (key.Ctrl || key.Alt || key.Meta)
        return std::nullopt;
    // Tested ahead of the one-character case below, so a pause letter never becomes a typed
    // character; its Press stays empty.
    if (key.Key == "Pause" || (key.Key.size() == 1 && IsPauseLetter(key.Key[0])))
        return GameKey{{}, true, true};
    if (key.Key == "Escape")
        return GameKey{OrdinaryKey(chars::Esc)};
    if (key.Key == "Enter")
        return GameKey{OrdinaryKey(chars::Enter)};
    if (key.Key == "Backspace")
        return GameKey{OrdinaryKey(chars::Backspace)};
    if (key.Key == "Tab")
        // Shift+Tab is an extended key. Tab still moves the focus on the page.
        return GameKey{key.Shift ? ExtendedKey(scan::ShiftTab) : OrdinaryKey(chars::Tab), false};
    if (const auto scanCode = ExtendedScanCode(key.Key)) {
        const bool functionKey = key.Key[0] == 'F';
        return GameKey{ExtendedKey(*scanCode), !functionKey};
    }
    // A character beyond ASCII takes several bytes in UTF-8, and a name such as "Shift" is longer
    // than one, so both fall through to nothing.
    if (key.Key.size() == 1) {
        const auto byte = static_cast<unsigned char>(key.Key[0]);
        if (byte >= 32 && byte < 127)
            return GameKey{std::string(key.Key)};
    }
    return std::nullopt;
}

std::vector<std::string> GameKeyNames() {
    const std::vector<std::string> known = BrowserKeyNames();
    std::vector<std::string> game;
    for (std::size_t i = 0; i < platform::ActionCount; ++i) {
        // An action without a usual key is matched by the Pause flag, the others by the exact
        // press.
        const std::optional<std::string> usual = KeyForAction(static_cast<platform::Action>(i));
        for (const std::string& name : known) {
            const auto key = KeyFromBrowser({name, name});
            if (key && (usual ? key->Press == *usual : key->Pause))
                game.push_back(name);
        }
    }
    return game;
}

} // namespace zirks::hosts::web
