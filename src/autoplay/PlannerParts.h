#pragma once
// What the planner's files share: a few facts about the bottle and the landed capsule.

#include "autoplay/Planner.h"
#include "bottle/Bottle.h"
#include "screen/Layout.h"

namespace zirks::autoplay::detail {

constexpr Point Origin = BottleOriginOnScreen;
constexpr BottleGeometry Geometry = MeasureBottle();
constexpr double Blocked = -1e9;
constexpr double LevelDone = 1e7;

inline bool Free(const Grid& grid, int column, int row) {
    return grid(column, row) == 0;
}

// The cells and colours a landed capsule fills, first cell first.
struct Footprint {
    int Column2;
    int Row2;
    std::int16_t First;
    std::int16_t Second;
};

inline Footprint FootprintOf(CapsuleSpot spot, CapsuleColours colours) {
    const bool aFirst = spot.Orientation == 1 || spot.Orientation == 2;
    return Footprint{spot.Lying() ? spot.Column + 1 : spot.Column,
                     spot.Lying() ? spot.Row : spot.Row + 1, aFirst ? colours.A : colours.B,
                     aFirst ? colours.B : colours.A};
}

inline int Occupied(const Grid& grid) {
    int count = 0;
    for (int row = 1; row <= BottleRows; ++row)
        for (int column = 1; column <= BottleColumns; ++column)
            count += grid(column, row) != 0 ? 1 : 0;
    return count;
}

} // namespace zirks::autoplay::detail
