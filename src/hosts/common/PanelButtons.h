#pragma once
// What a pad's buttons do while a panel is up rather than a game (the window's end panel,
// the page's panels), whatever buttons the settings give the game's actions: A presses
// the control that has the focus, B or Back goes back as Esc does, Start plays again
// from the end panel, and the D-pad moves the focus, up and left to the control before,
// down and right to the one after. One table for the window and the page.

#include "hosts/common/PadButtons.h"
#include "platform/Keys.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zirks::hosts {

enum class PanelMove { Press, Back, Again, Earlier, Later };

struct PanelButton {
    PadButton Button;
    PanelMove Move;
};

inline constexpr std::array<PanelButton, 8> PanelButtons{{
    {PadButton::A, PanelMove::Press},
    {PadButton::B, PanelMove::Back},
    {PadButton::Back, PanelMove::Back},
    {PadButton::Start, PanelMove::Again},
    {PadButton::DPadUp, PanelMove::Earlier},
    {PadButton::DPadLeft, PanelMove::Earlier},
    {PadButton::DPadDown, PanelMove::Later},
    {PadButton::DPadRight, PanelMove::Later},
}};

constexpr std::optional<PanelMove> PanelMoveOf(PadButton button) {
    for (const PanelButton& panel : PanelButtons)
        if (panel.Button == button)
            return panel.Move;
    return std::nullopt;
}

// The buttons that make `move`, as bits of the standard layout (bit n: button n), the
// way the page reads its pads.
constexpr std::uint32_t PanelMask(PanelMove move) {
    std::uint32_t mask = 0;
    for (const PanelButton& panel : PanelButtons)
        if (panel.Move == move)
            for (const PadButtonFacts& facts : PadButtons)
                if (facts.Button == panel.Button)
                    mask |= std::uint32_t{1} << facts.StandardIndex;
    return mask;
}

// The key a move presses on the window's end panel, whose one control plays again: A
// and Start play again as Enter does, going back quits as Esc does; there is no focus to
// move.
inline std::optional<std::string> KeyOnEndPanel(PanelMove move) {
    switch (move) {
    case PanelMove::Press:
    case PanelMove::Again:
        return platform::OrdinaryKey(platform::chars::Enter);
    case PanelMove::Back:
        return platform::OrdinaryKey(platform::chars::Esc);
    case PanelMove::Earlier:
    case PanelMove::Later:
        break;
    }
    return std::nullopt;
}

} // namespace zirks::hosts
