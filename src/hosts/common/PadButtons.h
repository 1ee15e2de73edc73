#pragma once
// A gamepad's buttons as every host names them, and what each does unless the settings
// say otherwise: left and right on the D-pad; up or A turns, down or B drops, X or Y lets
// the capsule fall a row, Start pauses, Back ends the game. The names are those the
// settings give buttons by; the standard index is the button's place in a browser's
// standard gamepad layout.

#include "platform/Controls.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace zirks::hosts {

enum class PadButton { A, B, X, Y, Back, Start, DPadUp, DPadDown, DPadLeft, DPadRight };

struct PadButtonFacts {
    PadButton Button;
    std::string_view Name;
    int StandardIndex;
};

inline constexpr std::array<PadButtonFacts, 10> PadButtons{{
    {PadButton::A, "a", 0},
    {PadButton::B, "b", 1},
    {PadButton::X, "x", 2},
    {PadButton::Y, "y", 3},
    {PadButton::Back, "back", 8},
    {PadButton::Start, "start", 9},
    {PadButton::DPadUp, "dpup", 12},
    {PadButton::DPadDown, "dpdown", 13},
    {PadButton::DPadLeft, "dpleft", 14},
    {PadButton::DPadRight, "dpright", 15},
}};

constexpr std::string_view PadButtonName(PadButton button) {
    for (const PadButtonFacts& facts : PadButtons)
        if (facts.Button == button)
            return facts.Name;
    return {};
}

// The buttons of `action` when the settings name none.
std::vector<PadButton> UsualPadButtons(platform::Action action);

// Half way out, a pad's stick counts as held to that side.
inline constexpr double StickHeldFraction = 0.5;

} // namespace zirks::hosts
