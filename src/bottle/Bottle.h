#pragma once
// The bottle: 8 columns by 20 rows, addressed (column, row) from 1, column 1 at the
// left and row 1 at the top. ColourGrid holds 0 for empty, +c for a capsule half of
// colour c and -c for a zirk of colour c; LinkGrid says where a half's partner lies.

#include "screen/Layout.h"
#include "screen/PieceColours.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace zirks {

constexpr int BottleColumns = 8;
constexpr int BottleRows = 20;

// LinkGrid values.
constexpr std::int16_t NoPartner = 0;
constexpr std::int16_t LeftHalf = 1;   // partner at (column + 1, row)
constexpr std::int16_t RightHalf = 2;  // partner at (column - 1, row)
constexpr std::int16_t TopHalf = 3;    // partner at (column, row + 1)
constexpr std::int16_t BottomHalf = 4; // partner at (column, row - 1)

// A cell outside the bottle is a fault in the program. Checked builds (ZIRKS_CHECKED_GRIDS:
// the ci, asan, joystick and fuzz builds) throw this at the access, before it can land in
// whatever lies next to the grid; the release build spends nothing on the check.
struct CellOutsideBottle : std::out_of_range {
    CellOutsideBottle(int column, int row)
        : std::out_of_range("cell (" + std::to_string(column) + ", " + std::to_string(row) +
                            ") is outside the 8 x 20 bottle") {}
};

class Grid {
public:
    std::int16_t& operator()(int column, int row) { return cells_[Index(column, row)]; }
    std::int16_t operator()(int column, int row) const { return cells_[Index(column, row)]; }
    bool operator==(const Grid&) const = default;

private:
    static int Index(int column, int row) {
#if ZIRKS_CHECKED_GRIDS
        if (column < 1 || column > BottleColumns || row < 1 || row > BottleRows)
            throw CellOutsideBottle(column, row);
#else
        assert(column >= 1 && column <= BottleColumns && row >= 1 && row <= BottleRows);
#endif
        return (row - 1) * BottleColumns + (column - 1);
    }
    std::array<std::int16_t, BottleColumns * BottleRows> cells_{};
};

struct Point {
    std::int16_t X = 0;
    std::int16_t Y = 0;
    bool operator==(const Point&) const = default;
};

// How far a half's partner lies from it, by the half's link; `valid` is false for
// NoPartner and for any value that is no link.
struct PartnerStep {
    bool Valid = false;
    int Columns = 0;
    int Rows = 0;
    // The link the partner holds in return.
    std::int16_t Back = NoPartner;
};
PartnerStep PartnerOffset(std::int16_t link);

// The top-left pixel of cell (1, 1) on the screen.
constexpr Point BottleOriginOnScreen{MeasureBottle().BottleLeft, MeasureBottle().BottleTop};

// A cell of the bottle on the screen: a capsule's half, a zirk.
constexpr int CellWidth = 13;
constexpr int CellHeight = 9;

// A capsule enters lying down across the top row's cells EntryColumn and EntryColumn + 1;
// when either is taken as the next one enters, the bottle is full.
constexpr int EntryColumn = 4;
constexpr int EntryRow = 1;

// The top-left pixel of a cell: 13 pixels a column, 9 a row.
Point CellToPixel(int column, int row, Point origin);

void ClearBottle(Grid& colourGrid, Grid& linkGrid);
// The game's three kinds: blue (light blue), red (light red) and yellow (white).
constexpr PieceColourTable GamePieceColours{{{{1, 9}, {4, 12}, {14, 15}}}};
void FillPieceColours(PieceColourTable& colours);

} // namespace zirks
