/*
 * Scans the grid from the second-lowest row up and hands each capsule half with an empty cell
 * below it to the helper for its link. A helper captures the piece's picture once, then moves
 * picture and grid cells down together, a row at a time, until the way is blocked. The screen must
 * therefore already show the piece where the grid has it.
 */
#include "bottle/Settling.h"

#include <cstdint>
#include <vector>

namespace zirks {

namespace {

// Room for the largest piece that falls, a lying or a standing capsule.
constexpr std::size_t SettleImageWords = 81;

void FreshImage(std::vector<std::int16_t>& settleImage) {
    settleImage.assign(SettleImageWords, 0);
}

// A single half holds NoPartner, so there is no link to carry down.
void DropSingleHalf(Screen& screen, Grid& colourGrid, Point origin, int column, int row,
                    std::vector<std::int16_t>& settleImage) {
    FreshImage(settleImage);
    const Point at = CellToPixel(column, row, origin);
    const int x = at.X;
    int y = at.Y;
    screen.CaptureBlock(x, y, x + 12, y + 8, settleImage);
    const std::int16_t c = colourGrid(column, row);
    // The row bound is tested before the cell, so row 21 is never read. From row 5 with row 9
    // taken, v runs 6, 7, 8 and the half rests in row 8.
    for (int v = row + 1; v <= BottleRows && colourGrid(column, v) == 0; ++v) {
        // Xor of the image over itself blanks the old place, so this must come before y moves on.
        screen.PutBlock(x, y, settleImage, PutMode::Xor);
        y = CellToPixel(column, v, origin).Y;
        screen.PutBlock(x, y, settleImage, PutMode::Copy);
        colourGrid(column, v - 1) = 0;
        colourGrid(column, v) = c;
    }
}

void DropLyingCapsule(Screen& screen, Grid& colourGrid, Grid& linkGrid, Point origin, int column,
                      int row, std::vector<std::int16_t>& settleImage) {
    FreshImage(settleImage);
    const Point at = CellToPixel(column, row, origin);
    const int x = at.X;
    int y = at.Y;
    screen.CaptureBlock(x, y, x + 25, y + 8, settleImage);
    const std::int16_t cL = colourGrid(column, row);
    const std::int16_t cR = colourGrid(column + 1, row);
    // Both cells below must be empty: for a capsule in columns 3 and 4 of row 10, a taken cell (4,
    // 11) alone keeps it where it is.
    for (int t = row + 1;
         t <= BottleRows && colourGrid(column, t) == 0 && colourGrid(column + 1, t) == 0; ++t) {
        screen.PutBlock(x, y, settleImage, PutMode::Xor);
        y = CellToPixel(column, t, origin).Y;
        screen.PutBlock(x, y, settleImage, PutMode::Copy);
        for (int c = column; c <= column + 1; ++c) {
            colourGrid(c, t - 1) = 0;
            linkGrid(c, t - 1) = NoPartner;
        }
        colourGrid(column, t) = cL;
        colourGrid(column + 1, t) = cR;
        linkGrid(column, t) = LeftHalf;
        linkGrid(column + 1, t) = RightHalf;
    }
}

void DropStandingCapsule(Screen& screen, Grid& colourGrid, Grid& linkGrid, Point origin, int column,
                         int row, std::vector<std::int16_t>& settleImage) {
    FreshImage(settleImage);
    const int x = CellToPixel(column, row, origin).X;
    // The row passed in is the lower half's, so the picture starts one row higher.
    int y = CellToPixel(column, row - 1, origin).Y;
    screen.CaptureBlock(x, y, x + 12, y + 17, settleImage);
    const std::int16_t cB = colourGrid(column, row);
    const std::int16_t cT = colourGrid(column, row - 1);
    for (int v = row + 1; v <= BottleRows && colourGrid(column, v) == 0; ++v) {
        // The new place overlaps the old by one cell, so erasing after drawing would spoil the new
        // picture.
        screen.PutBlock(x, y, settleImage, PutMode::Xor);
        y = CellToPixel(column, v - 1, origin).Y;
        screen.PutBlock(x, y, settleImage, PutMode::Copy);
        // From bottom row 10, v = 11 empties row 9, puts the bottom half in row 11 and writes the
        // top half over the old bottom in row 10.
        colourGrid(column, v - 2) = 0;
        linkGrid(column, v - 2) = NoPartner;
        colourGrid(column, v) = cB;
        colourGrid(column, v - 1) = cT;
        linkGrid(column, v - 1) = TopHalf;
        linkGrid(column, v) = BottomHalf;
    }
}

} // namespace

void SettlePieces(Screen& screen, Grid& colourGrid, Grid& linkGrid, Point origin) {
    std::vector<std::int16_t> settleImage;
    FreshImage(settleImage);
    // Bottom-up, so the row a piece would rest on has settled before the piece is looked
    // at; a piece that falls into rows already passed is never looked at again.
    for (int row = BottleRows - 1; row >= 1; --row) {
        for (int column = 1; column <= BottleColumns; ++column) {
            // Skips empty cells, zirks, which never fall, and halves with something directly
            // below. Starting at row 19 keeps row + 1 inside the bottle.
            if (colourGrid(column, row) <= 0 || colourGrid(column, row + 1) != 0)
                continue;
            switch (linkGrid(column, row)) {
            case NoPartner:
                DropSingleHalf(screen, colourGrid, origin, column, row, settleImage);
                break;
            case LeftHalf:
                DropLyingCapsule(screen, colourGrid, linkGrid, origin, column, row, settleImage);
                ++column; // the right half went with it
                break;
            case BottomHalf:
                DropStandingCapsule(screen, colourGrid, linkGrid, origin, column, row, settleImage);
                break;
            default:
                // A right half or a top half falls only with its partner.
                break;
            }
        }
    }
}

} // namespace zirks
