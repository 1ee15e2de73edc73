#include "hosts/web/WebKeys.h"

#include <array>
#include <utility>

namespace zirks::hosts::web {

namespace {

std::string Extended(int scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

// By KeyboardEvent.key, so the keypad's keys with NumLock off (which the browser names
// after the cursor keys printed on them) give the same codes.
std::optional<int> ExtendedScanCode(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, int>, 11> codes{{
        {"ArrowUp", 72},
        {"ArrowDown", 80},
        {"ArrowLeft", 75},
        {"ArrowRight", 77},
        {"Home", 71},
        {"End", 79},
        {"PageUp", 73},
        {"PageDown", 81},
        {"Insert", 82},
        {"Delete", 83},
        {"F12", 134},
    }};
    for (const auto& [name, code] : codes)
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
        if (number >= 1 && number <= 10 && key[1] != '0')
            return 58 + number;
    }
    return std::nullopt;
}

} // namespace

std::optional<GameKey> KeyFromBrowser(const BrowserKey& key) {
    if (key.ctrl || key.alt || key.meta)
        return std::nullopt;
    if (key.key == "Escape")
        return GameKey{std::string(1, '\x1b')};
    if (key.key == "Enter")
        return GameKey{std::string(1, '\r')};
    if (key.key == "Backspace")
        return GameKey{std::string(1, '\b')};
    if (key.key == "Tab")
        // Shift+Tab is the extended key 15. Tab still moves the focus on the page.
        return GameKey{key.shift ? Extended(15) : std::string(1, '\t'), false};
    if (const auto scanCode = ExtendedScanCode(key.key)) {
        const bool functionKey = key.key[0] == 'F';
        return GameKey{Extended(*scanCode), !functionKey};
    }
    if (key.key.size() == 1) {
        const auto byte = static_cast<unsigned char>(key.key[0]);
        if (byte >= 32 && byte < 127)
            return GameKey{std::string(key.key)};
    }
    return std::nullopt;
}

} // namespace zirks::hosts::web
