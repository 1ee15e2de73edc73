#pragma once
// What an action of a key or pad button does in a host: start the pause, or press one of
// the game's keys. One table for the window and the page, so that a button means the
// same on both.

#include "platform/Controls.h"
#include "platform/Keys.h"

#include <optional>
#include <string>

namespace zirks::hosts {

// The key `action` presses in a game, or nothing when it starts the pause. Off the game
// a pad's buttons answer as on a panel (hosts/common/PanelButtons.h).
inline std::optional<std::string> KeyForAction(platform::Action action) {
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
        return ExtendedKey(scan::Up);
    case platform::Action::Drop:
        return ExtendedKey(scan::Down);
    case platform::Action::Fall:
        return OrdinaryKey(chars::Space);
    case platform::Action::Pause:
        return std::nullopt;
    case platform::Action::Quit:
        return OrdinaryKey(chars::Esc);
    }
    return std::nullopt;
}

} // namespace zirks::hosts
