/*
 * Checks how SDL key events become the strings the game reads as presses. KeyFromKeyDown answers
 * at once for keys that type no text and gives no value for the others, whose characters arrive
 * through KeysFromText. A key answered by both would count twice, and one answered by neither
 * would be lost. IsFullscreenToggle is asked separately about the keys that switch the full
 * screen.
 */
#include "hosts/sdl/SdlKeys.h"

#include <gtest/gtest.h>

namespace zirks::hosts::sdl {
namespace {

// Cases that give only a scancode leave sym unknown, so they hold only if the code under test goes
// by the scancode.
SDL_Keysym Key(SDL_Scancode scancode, SDL_Keycode sym = SDLK_UNKNOWN, Uint16 mod = KMOD_NONE) {
    SDL_Keysym key{};
    key.scancode = scancode;
    key.sym = sym;
    key.mod = mod;
    return key;
}

// An extended key is two bytes, a zero and then its code. The brace list keeps the zero, at which
// a C string would end.
std::string Ext(int code) {
    return std::string{'\0', static_cast<char>(code)};
}

TEST(SdlKeys, KeysWithoutTextGiveTheGamesCodes) {
    struct Case {
        SDL_Keysym key;
        std::string press;
    };
    // Modifiers change some results: Tab alone is one byte but with Shift it is Ext(15), and
    // Ctrl+C gives byte 3, C being the third letter.
    const Case cases[] = {
        {Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), "\x1b"},
        {Key(SDL_SCANCODE_RETURN, SDLK_RETURN), "\r"},
        {Key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), "\r"},
        {Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), "\b"},
        {Key(SDL_SCANCODE_TAB, SDLK_TAB), "\t"},
        {Key(SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT), Ext(15)},
        {Key(SDL_SCANCODE_UP), Ext(72)},
        {Key(SDL_SCANCODE_DOWN), Ext(80)},
        {Key(SDL_SCANCODE_LEFT), Ext(75)},
        {Key(SDL_SCANCODE_RIGHT), Ext(77)},
        {Key(SDL_SCANCODE_HOME), Ext(71)},
        {Key(SDL_SCANCODE_END), Ext(79)},
        {Key(SDL_SCANCODE_PAGEUP), Ext(73)},
        {Key(SDL_SCANCODE_PAGEDOWN), Ext(81)},
        {Key(SDL_SCANCODE_INSERT), Ext(82)},
        {Key(SDL_SCANCODE_DELETE), Ext(83)},
        {Key(SDL_SCANCODE_F1), Ext(59)},
        {Key(SDL_SCANCODE_F10), Ext(68)},
        {Key(SDL_SCANCODE_F12), Ext(134)},
        // The keypad's cursor keys while NumLock is off.
        {Key(SDL_SCANCODE_KP_8, SDLK_KP_8), Ext(72)},
        {Key(SDL_SCANCODE_KP_4, SDLK_KP_4), Ext(75)},
        {Key(SDL_SCANCODE_KP_6, SDLK_KP_6), Ext(77)},
        {Key(SDL_SCANCODE_KP_2, SDLK_KP_2), Ext(80)},
        {Key(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD), Ext(83)},
        {Key(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), "\x03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyFromKeyDown(c.key), c.press) << SDL_GetScancodeName(c.key.scancode);
}

TEST(SdlKeys, KeysThatTypeTextWaitForTheirText) {
    // Keypad 8 is here because KMOD_NUM makes it type a digit; without that flag it is Ext(72), as
    // in the table above.
    for (const SDL_Keysym& key :
         {Key(SDL_SCANCODE_A, SDLK_a), Key(SDL_SCANCODE_SPACE, SDLK_SPACE),
          Key(SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT), Key(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM),
          Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT)})
        EXPECT_FALSE(KeyFromKeyDown(key)) << SDL_GetScancodeName(key.scancode);
    EXPECT_EQ(KeysFromText("A"), std::vector<std::string>{"A"});
    EXPECT_EQ(KeysFromText(" !"), (std::vector<std::string>{" ", "!"}));
    // Characters the game's keyboard could not type are left out.
    EXPECT_TRUE(KeysFromText("\xC3\xA9").empty());
}

TEST(SdlKeys, AltEnterAndF11SwitchTheFullScreen) {
    EXPECT_TRUE(IsFullscreenToggle(Key(SDL_SCANCODE_F11)));
    EXPECT_TRUE(IsFullscreenToggle(Key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT)));
    // Enter without Alt must not switch, since it is the game's "\r" key.
    EXPECT_FALSE(IsFullscreenToggle(Key(SDL_SCANCODE_RETURN, SDLK_RETURN)));
    EXPECT_FALSE(IsFullscreenToggle(Key(SDL_SCANCODE_F12)));
}

} // namespace
} // namespace zirks::hosts::sdl
