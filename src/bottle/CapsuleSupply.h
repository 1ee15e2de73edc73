#pragma once
// Where capsules come from: their colours, the way they enter, and their sprites.

#include "screen/PieceColours.h"
#include "services/Services.h"

#include <array>
#include <cstdint>

namespace zirks {

// Orientation codes: 1 lying with colour A on the left, 2 standing with A on top,
// 3 lying with A on the right, 4 standing with A at the bottom.
struct Capsule {
    std::int16_t Column = 0;
    std::int16_t Row = 0;
    std::int16_t X = 0;
    std::int16_t Y = 0;
    std::int16_t Orientation = 1;
    std::int16_t Horizontal = -1;
    std::int16_t ColourA = 0;
    std::int16_t ColourB = 0;
    // The sprite sheet index of the block showing the capsule in orientation 1..4.
    std::array<std::int16_t, 4> SpriteSlots{};

    std::int16_t Slot() const { return SpriteSlots[Orientation - 1]; }
};

void ChooseCapsuleColours(Services& services, const PieceColourTable& colours,
                          std::array<std::int16_t, 4>& spriteSlots, std::int16_t& colourA,
                          std::int16_t& colourB);
// 1 or 3: every capsule enters lying down.
void ChooseOrientation(Services& services, std::int16_t& orientation);

} // namespace zirks
