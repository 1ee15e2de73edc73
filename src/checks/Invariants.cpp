/*
 * Tests a game's grids, zirk count, capsule in play and screen against one another and reports
 * trouble as text. FindBrokenGridInvariant runs the grid checks in a fixed order and stops at the
 * first text that is not empty; the pairing of links comes first because the hanging check relies
 * on it. FindBrokenInvariant runs that pass before it compares the screen. The checks only read
 * the game, and they expect a landing to be fully resolved with the next capsule already in place.
 */
#include "checks/Invariants.h"

#include "checks/ScreenCheck.h"

#include <array>

namespace zirks::checks {

namespace {

std::string CellName(int column, int row) {
    return "cell (" + std::to_string(column) + ", " + std::to_string(row) + ")";
}

// The kind of a capsule half's colour; 0 for anything that is none.
int KindOf(int colour) {
    // The sign is tested first because PieceKindOf is also used on the negative values that stand
    // for zirks, and a zirk's colour must not pass for a capsule half's.
    return colour > 0 ? PieceKindOf(GamePieceColours, colour) : 0;
}

} // namespace

std::string CheckNothingHangs(const Grid& colourGrid, const Grid& linkGrid) {
    // The bottom row is left out: its pieces stand on the floor, and row + 1 would lie outside the
    // bottle.
    for (int row = 1; row < BottleRows; ++row) {
        for (int column = 1; column <= BottleColumns; ++column) {
            if (colourGrid(column, row) <= 0)
                continue;
            const bool emptyBelow = colourGrid(column, row + 1) == 0;
            const int link = linkGrid(column, row);
            // Right halves are judged with their left half, and top halves rest on their own
            // bottom half, so neither is tested by itself. A lying pair hangs only when both cells
            // below it are empty: a capsule at (3, 5) and (4, 5) is held up if just (4, 6) is
            // taken.
            bool hangs = false;
            if (link == NoPartner || link == BottomHalf)
                hangs = emptyBelow;
            else if (link == LeftHalf && column < BottleColumns)
                hangs = emptyBelow && colourGrid(column + 1, row + 1) == 0;
            if (hangs)
                return CellName(column, row) + " (link " + std::to_string(link) +
                       ") hangs over an empty cell after the landing was resolved";
        }
    }
    return {};
}

std::string CheckZirkCount(const Grid& colourGrid, std::int16_t zirksLeft) {
    int zirks = 0;
    for (int row = 1; row <= BottleRows; ++row)
        for (int column = 1; column <= BottleColumns; ++column)
            zirks += colourGrid(column, row) < 0 ? 1 : 0;
    if (zirks != zirksLeft)
        return std::to_string(zirks) + " zirks in the bottle but ZirksLeft is " +
               std::to_string(zirksLeft);
    return {};
}

std::string CheckFallingCapsule(const Grid& colourGrid, const Capsule& capsule) {
    const std::string what = "the capsule in play at (" + std::to_string(capsule.Column) + ", " +
                             std::to_string(capsule.Row) + "), orientation " +
                             std::to_string(capsule.Orientation) + ": ";
    if (capsule.Orientation < 1 || capsule.Orientation > 4)
        return what + "no such orientation";
    const bool lying = capsule.Orientation == 1 || capsule.Orientation == 3;
    if (capsule.Horizontal != (lying ? -1 : 0))
        return what + "horizontal flag " + std::to_string(capsule.Horizontal);
    if (KindOf(capsule.ColourA) == 0 || KindOf(capsule.ColourB) == 0)
        return what + "colours " + std::to_string(capsule.ColourA) + " and " +
               std::to_string(capsule.ColourB);
    const int a = KindOf(capsule.ColourA);
    const int b = KindOf(capsule.ColourB);
    // In orientation order: A left, A top, B left, B top. The order must agree with the way
    // WriteLandedCapsule stores the colours, or a capsule would change its look on landing.
    const std::array<int, 4> slots{HorizontalSlot(a, b), HorizontalSlot(a, b) + SpriteSlotWords,
                                   HorizontalSlot(b, a), HorizontalSlot(b, a) + SpriteSlotWords};
    for (int orientation = 1; orientation <= 4; ++orientation)
        if (capsule.SpriteSlots[orientation - 1] != slots[orientation - 1])
            return what + "sprite slot " + std::to_string(capsule.SpriteSlots[orientation - 1]) +
                   " for orientation " + std::to_string(orientation) + " does not show colours " +
                   std::to_string(capsule.ColourA) + " and " + std::to_string(capsule.ColourB);
    // Column and Row name the left or top half, so the limit is one cell short in the direction
    // the capsule extends. In 20 rows a standing capsule may be at row 19 at most. The grid reads
    // further down depend on this test.
    const int lastColumn = lying ? BottleColumns - 1 : BottleColumns;
    const int lastRow = lying ? BottleRows : BottleRows - 1;
    if (capsule.Column < 1 || capsule.Column > lastColumn || capsule.Row < 1 ||
        capsule.Row > lastRow)
        return what + "outside the bottle";
    if (!(Point{capsule.X, capsule.Y} ==
          CellToPixel(capsule.Column, capsule.Row, BottleOriginOnScreen)))
        return what + "sprite at (" + std::to_string(capsule.X) + ", " + std::to_string(capsule.Y) +
               ")";
    const int secondColumn = lying ? capsule.Column + 1 : capsule.Column;
    const int secondRow = lying ? capsule.Row : capsule.Row + 1;
    if (colourGrid(capsule.Column, capsule.Row) != 0)
        return what + "overlaps the taken " + CellName(capsule.Column, capsule.Row);
    if (colourGrid(secondColumn, secondRow) != 0)
        return what + "overlaps the taken " + CellName(secondColumn, secondRow);
    return {};
}

std::string FindBrokenInvariant(const Game& game) {
    if (std::string broken = FindBrokenGridInvariant(game); !broken.empty())
        return broken;
    return DescribeScreenMismatch(game.TheScreen, game.ColourGrid, game.LinkGrid, game.PieceColours,
                                  game.Sheet, game.BottleOrigin, &game.Current);
}

std::string FindBrokenGridInvariant(const Game& game) {
    if (std::string broken = DescribeGridFault(game.ColourGrid, game.LinkGrid, game.PieceColours);
        !broken.empty())
        return broken;
    if (std::string broken = CheckNothingHangs(game.ColourGrid, game.LinkGrid); !broken.empty())
        return broken;
    if (std::string broken = CheckZirkCount(game.ColourGrid, game.State.ZirksLeft); !broken.empty())
        return broken;
    return CheckFallingCapsule(game.ColourGrid, game.Current);
}

} // namespace zirks::checks
