#pragma once
// The colour numbers of the three piece kinds, each with a base and a light shade.

#include <array>
#include <cstdint>

namespace zirks {

constexpr int BaseShade = 1;
constexpr int LightShade = 2;

struct PieceColourTable {
    // kind 1..3, shade 1..2
    std::int16_t& operator()(int kind, int shade) { return entries[kind - 1][shade - 1]; }
    std::int16_t operator()(int kind, int shade) const { return entries[kind - 1][shade - 1]; }

    std::array<std::array<std::int16_t, 2>, 3> entries{};
};

} // namespace zirks
