/*
 * Maps grid cells to pixels and links to partner steps, and resets the grids and the colour table.
 */
#include "bottle/Bottle.h"

namespace zirks {

// With origin (0, 0), column 4 and row 3 give X = (104 - 26) / 2 = 39 and Y = 27 - 9 = 18.
Point CellToPixel(int column, int row, Point origin) {
    // 26 * column - 26 is always even, so the halving is exact.
    return Point{static_cast<std::int16_t>(origin.X + (26 * column - 26) / 2),
                 static_cast<std::int16_t>(origin.Y + CellHeight * row - CellHeight)};
}

PartnerStep PartnerOffset(std::int16_t link) {
    switch (link) {
    case LeftHalf:
        return {true, 1, 0, RightHalf};
    case RightHalf:
        return {true, -1, 0, LeftHalf};
    case TopHalf:
        return {true, 0, 1, BottomHalf};
    case BottomHalf:
        return {true, 0, -1, TopHalf};
    default:
        return {};
    }
}

// Both grids are emptied together, since a link left on an empty cell would name a partner that is
// gone.
void ClearBottle(Grid& colourGrid, Grid& linkGrid) {
    for (int row = 1; row <= BottleRows; ++row) {
        for (int column = 1; column <= BottleColumns; ++column) {
            colourGrid(column, row) = 0;
            linkGrid(column, row) = NoPartner;
        }
    }
}

void FillPieceColours(PieceColourTable& colours) {
    colours = GamePieceColours;
}

} // namespace zirks
