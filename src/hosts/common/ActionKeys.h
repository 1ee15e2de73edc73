#pragma once
// What an action of a key or pad button does in a host: start the pause, or press one of
// the game's keys. One table for the window and the page, so that a button means the
// same on both.

#include "platform/Controls.h"
#include "platform/Keys.h"

#include <optional>
#include <string>

namespace zirks::hosts {

// The key `action` presses, or nothing when it starts the pause. While no game is being
// played (the window's end panel is up) the turn and the pause play again, as Enter does.
inline std::optional<std::string> KeyForAction(platform::Action action, bool playing) {
    using platform::ExtendedKey;
    using platform::OrdinaryKey;
    namespace scan = platform::scan;
    namespace chars = platform::chars;
    switch (action) {
    case platform::Action::Left:
        return ExtendedKey(scan::Left);
    case platform::Action::Right:
        return ExtendedKey(scan::Right);
    case platform::Action::Turn:
        return playing ? ExtendedKey(scan::Up) : OrdinaryKey(chars::Enter);
    case platform::Action::Drop:
        return ExtendedKey(scan::Down);
    case platform::Action::Fall:
        return OrdinaryKey(chars::Space);
    case platform::Action::Pause:
        if (playing)
            return std::nullopt;
        return OrdinaryKey(chars::Enter);
    case platform::Action::Quit:
        return OrdinaryKey(chars::Esc);
    }
    return std::nullopt;
}

} // namespace zirks::hosts
