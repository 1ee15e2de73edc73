/*
 * Turns SDL's key-down and text-input events into the game's key strings. KeyFromKeyDown tries the
 * named keys first, then the extended ones, then the keypad with NumLock off, then Ctrl with a
 * letter; for the rest it gives nothing, and KeysFromText takes their characters from the text
 * event instead. The two share the keyboard between them, so a key answered by both would be typed
 * twice. No state is kept between calls.
 */
#include "hosts/sdl/SdlKeys.h"

#include "platform/Keys.h"

namespace zirks::hosts::sdl {

namespace {

using platform::ExtendedKey;
namespace scan = platform::scan;

std::optional<int> ExtendedScanCode(SDL_Scancode code) {
    switch (code) {
    case SDL_SCANCODE_UP:
        return scan::Up;
    case SDL_SCANCODE_DOWN:
        return scan::Down;
    case SDL_SCANCODE_LEFT:
        return scan::Left;
    case SDL_SCANCODE_RIGHT:
        return scan::Right;
    case SDL_SCANCODE_HOME:
        return scan::Home;
    case SDL_SCANCODE_END:
        return scan::End;
    case SDL_SCANCODE_PAGEUP:
        return scan::PgUp;
    case SDL_SCANCODE_PAGEDOWN:
        return scan::PgDn;
    case SDL_SCANCODE_INSERT:
        return scan::Ins;
    case SDL_SCANCODE_DELETE:
        return scan::Del;
    // F12 stands apart because the run below ends at F10. F11 gets no code here, being a
    // full-screen key.
    case SDL_SCANCODE_F12:
        return scan::F12;
    default:
        break;
    }
    // Counts on both numberings running without a gap from F1 to F10: F3 is two past F1 in SDL, so
    // it gives scan::F1 + 2.
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10)
        return scan::F1 + (code - SDL_SCANCODE_F1);
    return std::nullopt;
}

// With NumLock off the keypad digits are the cursor keys printed on them.
std::optional<int> KeypadScanCode(SDL_Scancode code) {
    switch (code) {
    case SDL_SCANCODE_KP_8:
        return scan::Up;
    case SDL_SCANCODE_KP_2:
        return scan::Down;
    case SDL_SCANCODE_KP_4:
        return scan::Left;
    case SDL_SCANCODE_KP_6:
        return scan::Right;
    case SDL_SCANCODE_KP_7:
        return scan::Home;
    case SDL_SCANCODE_KP_1:
        return scan::End;
    case SDL_SCANCODE_KP_9:
        return scan::PgUp;
    case SDL_SCANCODE_KP_3:
        return scan::PgDn;
    case SDL_SCANCODE_KP_0:
        return scan::Ins;
    case SDL_SCANCODE_KP_PERIOD:
        return scan::Del;
    default:
        return std::nullopt;
    }
}

} // namespace

// Ask this before KeyFromKeyDown, which does not look at Alt for Enter and would give Alt+Enter as
// a plain Enter. Either Alt key will do, and F11 counts with or without modifiers.
bool IsFullscreenToggle(const SDL_Keysym& key) {
    if (key.scancode == SDL_SCANCODE_F11)
        return true;
    return (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER) &&
           (key.mod & KMOD_ALT) != 0;
}

// The Ctrl step counts letters from 1, so Ctrl+C gives the character 3. It leaves out Ctrl with
// Alt, because AltGr can be reported as the two together and then types text of its own.
std::optional<std::string> KeyFromKeyDown(const SDL_Keysym& key) {
    switch (key.scancode) {
    case SDL_SCANCODE_ESCAPE:
        return platform::OrdinaryKey(platform::chars::Esc);
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return platform::OrdinaryKey(platform::chars::Enter);
    case SDL_SCANCODE_BACKSPACE:
        return platform::OrdinaryKey(platform::chars::Backspace);
    case SDL_SCANCODE_TAB:
        // Shift+Tab is the extended key 15.
        if ((key.mod & KMOD_SHIFT) != 0)
            return ExtendedKey(scan::ShiftTab);
        return platform::OrdinaryKey(platform::chars::Tab);
    default:
        break;
    }
    if (const auto code = ExtendedScanCode(key.scancode))
        return ExtendedKey(*code);
    if ((key.mod & KMOD_NUM) == 0)
        if (const auto code = KeypadScanCode(key.scancode))
            return ExtendedKey(*code);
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
        // Every byte of a multi-byte UTF-8 character is 128 or more, so such a character is
        // dropped whole: "a" followed by an e with an acute accent gives one press, not three. 127
        // is the delete control character, not a printable one.
        if (byte >= 32 && byte < 127)
            keys.emplace_back(1, *c);
    }
    return keys;
}

} // namespace zirks::hosts::sdl
