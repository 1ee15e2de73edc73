/*
 * Checks that the cells of a Grid are distinct and, in builds with checked grids, that access
 * outside columns 1 to 8 and rows 1 to 20 throws.
 */
#include "bottle/Bottle.h"

#include <gtest/gtest.h>

namespace zirks {
namespace {

TEST(Grid, EveryCellOfTheBottleHasItsOwnPlace) {
    Grid grid;
    // The whole grid is filled before anything is read, so two cells sharing a place would show.
    // The values are distinct because a column stays below 10: (8, 1) holds 18 and (1, 2) holds
    // 21.
    for (int row = 1; row <= BottleRows; ++row)
        for (int column = 1; column <= BottleColumns; ++column)
            grid(column, row) = static_cast<std::int16_t>(row * 10 + column);
    const Grid& read = grid;
    for (int row = 1; row <= BottleRows; ++row)
        for (int column = 1; column <= BottleColumns; ++column)
            EXPECT_EQ(read(column, row), row * 10 + column) << column << ", " << row;
}

// The colour and link grids lie side by side in the game: a step past the edge of one
// would land in the other, where no sanitizer sees it.
TEST(Grid, ACheckedBuildRefusesEveryCellOutsideTheBottle) {
#if ZIRKS_CHECKED_GRIDS
    struct Case {
        int column;
        int row;
        const char* message;
    };
    // Most cases break one bound while the other coordinate is valid, so each of the four bounds
    // is tested alone.
    const Case cases[] = {
        {0, 1, "cell (0, 1) is outside the 8 x 20 bottle"},
        {9, 1, "cell (9, 1) is outside the 8 x 20 bottle"},
        {1, 0, "cell (1, 0) is outside the 8 x 20 bottle"},
        {8, 21, "cell (8, 21) is outside the 8 x 20 bottle"},
        {-1, -1, "cell (-1, -1) is outside the 8 x 20 bottle"},
        {1, 161, "cell (1, 161) is outside the 8 x 20 bottle"},
    };
    Grid grid;
    const Grid& read = grid;
    for (const Case& c : cases) {
        try {
            grid(c.column, c.row) = 1;
            ADD_FAILURE() << "a write to " << c.message;
        } catch (const CellOutsideBottle& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        // The const access is a separate path and has to refuse the cell as well.
        EXPECT_THROW(static_cast<void>(read(c.column, c.row)), CellOutsideBottle) << c.message;
    }
    // A refused write must not have stored its 1 anywhere.
    EXPECT_EQ(grid, Grid{});
#else
    GTEST_SKIP() << "the grids are checked only in builds with ZIRKS_CHECKED_GRIDS";
#endif
}

} // namespace
} // namespace zirks
