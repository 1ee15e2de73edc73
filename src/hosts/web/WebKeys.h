#pragma once
// A browser key press as the game's keyboard buffer holds it: the same characters and
// scan codes as the window gives. Plain C++, so that it is tested off the browser too.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zirks::hosts::web {

struct BrowserKey {
    std::string_view Key;  // KeyboardEvent.key: "ArrowLeft", "a", " ", "Escape"...
    std::string_view Code; // KeyboardEvent.code: "ArrowLeft", "KeyA", "Numpad4"...
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
    bool Meta = false;
};

struct GameKey {
    // Empty for a zero character and the scan code, one character otherwise.
    std::string Press;
    // Whether the browser's own action for the key (scrolling, a shortcut) is kept from
    // happening. Tab and the function keys keep theirs.
    bool TakenFromBrowser = true;
    // The Pause key: it pauses the game and never reaches it.
    bool Pause = false;
};

// The key the game sees (or the Pause key), or nothing for keys it has no code for
// (modifiers alone, keys with Ctrl, Alt or Meta: those stay the browser's shortcuts; F11,
// which is the browser's full screen; characters beyond ASCII).
std::optional<GameKey> KeyFromBrowser(const BrowserKey& key);

// The browser's names (KeyboardEvent.key) of the keys that play the game as they come,
// action by action: those that press an action's usual key (hosts/common/ActionKeys.h)
// or pause. The page keeps them from its buttons while a game is played.
std::vector<std::string> GameKeyNames();

} // namespace zirks::hosts::web
