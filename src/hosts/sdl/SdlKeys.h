#pragma once
// Key presses from SDL in the codes the game has always read: an ordinary key as the
// character typed, an extended key as a zero character and its scan code.

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

namespace zirks::hosts::sdl {

// The press a key-down event gives, for keys that type no text: Esc, Enter, Backspace,
// Tab, Ctrl with a letter, the arrows and the other extended keys (the keypad's too while
// NumLock is off). Keys that type text arrive as text input instead.
std::optional<std::string> KeyFromKeyDown(const SDL_Keysym& key);

// The presses a text-input event gives: one for every printable ASCII character.
std::vector<std::string> KeysFromText(const char* utf8);

// Alt+Enter and F11 switch between a window and the full screen; the game never sees them.
bool IsFullscreenToggle(const SDL_Keysym& key);

} // namespace zirks::hosts::sdl
