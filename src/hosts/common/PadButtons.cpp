/*
 * Holds the default button list for each action, from which a host can work when the settings name
 * none.
 */
#include "hosts/common/PadButtons.h"

namespace zirks::hosts {

std::vector<PadButton> UsualPadButtons(platform::Action action) {
    using platform::Action;
    switch (action) {
    case Action::Left:
        return {PadButton::DPadLeft};
    case Action::Right:
        return {PadButton::DPadRight};
    case Action::Turn:
        return {PadButton::DPadUp, PadButton::A};
    case Action::Drop:
        return {PadButton::DPadDown, PadButton::B};
    case Action::Fall:
        return {PadButton::X, PadButton::Y};
    case Action::Pause:
        return {PadButton::Start};
    case Action::Quit:
        return {PadButton::Back};
    }
    // Reached only by a value that matches no case above, which gets no buttons.
    return {};
}

} // namespace zirks::hosts
