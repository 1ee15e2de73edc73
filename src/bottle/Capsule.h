#pragma once
// A capsule: the one falling and the next one, shown beside the bottle.

#include <array>
#include <cstdint>

namespace zirks {

// Orientation codes: 1 lying with colour A on the left, 2 standing with A on top,
// 3 lying with A on the right, 4 standing with A at the bottom. The next capsule uses
// only its colours, orientation and sprite slots.
struct Capsule {
    // The first half's cell (the left half lying, the top half standing) and the
    // sprite's top-left pixel.
    std::int16_t Column = 0;
    std::int16_t Row = 0;
    std::int16_t X = 0;
    std::int16_t Y = 0;
    std::int16_t Orientation = 1;
    // -1 lying, 0 standing: the game's own flag values, kept as they are because the
    // state a recording's check records hash holds them; a bool here would change
    // every recording.
    std::int16_t Horizontal = -1;
    std::int16_t ColourA = 0;
    std::int16_t ColourB = 0;
    // The sprite sheet index of the block showing the capsule in orientation 1..4.
    std::array<std::int16_t, 4> SpriteSlots{};

    std::int16_t Slot() const { return SpriteSlots[Orientation - 1]; }
};

} // namespace zirks
