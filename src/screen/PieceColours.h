#pragma once
// The colour numbers of the three piece kinds, each with a base and a light shade.

#include <array>
#include <cstdint>

namespace zirks {

constexpr int BaseShade = 1;
constexpr int LightShade = 2;

struct PieceColourTable {
    // kind 1..3, shade 1..2
    constexpr std::int16_t& operator()(int kind, int shade) { return Entries[kind - 1][shade - 1]; }
    constexpr std::int16_t operator()(int kind, int shade) const {
        return Entries[kind - 1][shade - 1];
    }

    std::array<std::array<std::int16_t, 2>, 3> Entries{};
};

// The kind (1 to 3) whose base shade is the colour of `value`: a capsule half's colour,
// or a zirk's negative one. 0 when no kind has that colour.
constexpr int PieceKindOf(const PieceColourTable& colours, int value) {
    const int colour = value < 0 ? -value : value;
    for (int kind = 1; kind <= 3; ++kind)
        if (colours(kind, BaseShade) == colour)
            return kind;
    return 0;
}

} // namespace zirks
