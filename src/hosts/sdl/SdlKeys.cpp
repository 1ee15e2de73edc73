#include "hosts/sdl/SdlKeys.h"

namespace zirks::hosts::sdl {

namespace {

std::string Extended(int scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

std::optional<int> ExtendedScanCode(SDL_Scancode code) {
    switch (code) {
    case SDL_SCANCODE_UP:
        return 72;
    case SDL_SCANCODE_DOWN:
        return 80;
    case SDL_SCANCODE_LEFT:
        return 75;
    case SDL_SCANCODE_RIGHT:
        return 77;
    case SDL_SCANCODE_HOME:
        return 71;
    case SDL_SCANCODE_END:
        return 79;
    case SDL_SCANCODE_PAGEUP:
        return 73;
    case SDL_SCANCODE_PAGEDOWN:
        return 81;
    case SDL_SCANCODE_INSERT:
        return 82;
    case SDL_SCANCODE_DELETE:
        return 83;
    case SDL_SCANCODE_F12:
        return 134;
    default:
        break;
    }
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10)
        return 59 + (code - SDL_SCANCODE_F1);
    return std::nullopt;
}

// With NumLock off the keypad digits are the cursor keys printed on them.
std::optional<int> KeypadScanCode(SDL_Scancode code) {
    switch (code) {
    case SDL_SCANCODE_KP_8:
        return 72;
    case SDL_SCANCODE_KP_2:
        return 80;
    case SDL_SCANCODE_KP_4:
        return 75;
    case SDL_SCANCODE_KP_6:
        return 77;
    case SDL_SCANCODE_KP_7:
        return 71;
    case SDL_SCANCODE_KP_1:
        return 79;
    case SDL_SCANCODE_KP_9:
        return 73;
    case SDL_SCANCODE_KP_3:
        return 81;
    case SDL_SCANCODE_KP_0:
        return 82;
    case SDL_SCANCODE_KP_PERIOD:
        return 83;
    default:
        return std::nullopt;
    }
}

} // namespace

bool IsFullscreenToggle(const SDL_Keysym& key) {
    if (key.scancode == SDL_SCANCODE_F11)
        return true;
    return (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER) &&
           (key.mod & KMOD_ALT) != 0;
}

std::optional<std::string> KeyFromKeyDown(const SDL_Keysym& key) {
    switch (key.scancode) {
    case SDL_SCANCODE_ESCAPE:
        return std::string(1, '\x1b');
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return std::string(1, '\r');
    case SDL_SCANCODE_BACKSPACE:
        return std::string(1, '\b');
    case SDL_SCANCODE_TAB:
        // Shift+Tab is the extended key 15.
        if ((key.mod & KMOD_SHIFT) != 0)
            return Extended(15);
        return std::string(1, '\t');
    default:
        break;
    }
    if (const auto code = ExtendedScanCode(key.scancode))
        return Extended(*code);
    if ((key.mod & KMOD_NUM) == 0)
        if (const auto code = KeypadScanCode(key.scancode))
            return Extended(*code);
    // Ctrl with a letter types a control character; no text input comes for it.
    if ((key.mod & KMOD_CTRL) != 0 && (key.mod & KMOD_ALT) == 0 && key.sym >= SDLK_a &&
        key.sym <= SDLK_z)
        return std::string(1, static_cast<char>(key.sym - SDLK_a + 1));
    return std::nullopt;
}

std::vector<std::string> KeysFromText(const char* utf8) {
    std::vector<std::string> keys;
    for (const char* c = utf8; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte >= 32 && byte < 127)
            keys.emplace_back(1, *c);
    }
    return keys;
}

} // namespace zirks::hosts::sdl
