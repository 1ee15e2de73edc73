/*
 * Exercises DescribeScreenMismatch and DescribeGridFault, which name the faulty cell at the start
 * of their answer; the first returns an empty string for a match. Check parses a bottle from text,
 * paints it and hands the same grids to the checker, so a fresh one has to agree. The tests then
 * spoil a cell of the screen, add a falling capsule, or pass grids whose links contradict each
 * other, and compare the start of the answer.
 */
#include "checks/ScreenCheck.h"
#include "BottleTesting.h"

#include <gtest/gtest.h>

namespace zirks::testing {
namespace {

// Text rows fill the bottle from the bottom up, so these four are rows 17 to 20. A small letter is
// a half, a capital a zirk, and the digit is the link: y3 over b4 is a standing pair in column 1,
// r1 y2 a lying one in columns 2 and 3. The tests address these cells by number, so moving a piece
// here breaks their coordinates.
constexpr const char* EveryKindOfCell = "y3 .. .. .. .. .. .. ..\n"
                                        "b4 r1 y2 .. B. .. .. ..\n"
                                        "Y. .. r. .. .. .. .. ..\n"
                                        "r. y. b. .. R. .. b1 r2";

struct Check {
    explicit Check(const char* text = EveryKindOfCell) : Bottle(ParseBottle(text)) {
        PaintBottle(Tables.TheScreen, Bottle.ColourGrid, Bottle.LinkGrid, Tables.Colours,
                    Tables.Sheet);
    }
    std::string Describe(const Capsule* falling = nullptr) const {
        return DescribeScreenMismatch(Tables.TheScreen, Bottle.ColourGrid, Bottle.LinkGrid,
                                      Tables.Colours, Tables.Sheet, Origin, falling);
    }
    // Overwrites the whole cell, dots included, so nothing of the earlier piece shows through. A
    // dot plots 0, a small letter the light shade of base, and other marks base itself.
    void Paint(int column, int row, const char* picture, int base) {
        const std::vector<std::string> rows = PictureRows(picture);
        const Point at = CellToPixel(column, row, Origin);
        for (int dy = 0; dy < CellHeight; ++dy)
            for (int dx = 0; dx < CellWidth; ++dx) {
                const char m = rows[dy][dx];
                Tables.TheScreen.PlotPixel(at.X + dx, at.Y + dy,
                                           m == '.' ? 0 : (m >= 'a' ? LightOf(base) : base));
            }
    }

    Table Tables;
    TextBottle Bottle;
};

TEST(ScreenCheck, APaintedBottleMatchesItsGrids) {
    Check check;
    EXPECT_EQ(check.Describe(), "");
}

TEST(ScreenCheck, ASingleHalfMayShowAnyOfTheRoundedOrWholeHalves) {
    const char* pictures[] = {
        "rounded left half", "rounded right half", "rounded top half", "rounded bottom half",
        "left half",         "right half",         "top half",         "bottom half"};
    for (const char* picture : pictures) {
        SCOPED_TRACE(picture);
        Check check;
        // Cell (3, 19) holds the red single half, so colour 4 is right and the shape is all that
        // varies.
        check.Paint(3, 19, picture, 4);
        EXPECT_EQ(check.Describe(), "");
    }
}

TEST(ScreenCheck, TheFirstCellThatShowsSomethingElseIsNamed) {
    struct Case {
        const char* title;
        int column;
        int row;
        const char* picture;
        int colour;
        const char* named;
    };
    // Where the shape is under test the colour is kept right: (3, 18) is y2, so the left half is
    // painted there in 14.
    const Case cases[] = {
        {"a single half in another colour", 3, 19, "rounded left half", 14, "cell (3, 19)"},
        {"a zirk where a single half lies", 1, 20, "zirk", 4, "cell (1, 20)"},
        {"a left half where a right half lies", 3, 18, "left half", 14, "cell (3, 18)"},
        {"a top half for a bottom half", 1, 18, "top half", 1, "cell (1, 18)"},
        {"a half-drawn zirk", 1, 19, "rounded top half", 14, "cell (1, 19)"},
        {"a piece in an empty cell", 4, 20, "rounded left half", 1, "cell (4, 20)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Check check;
        check.Paint(c.column, c.row, c.picture, c.colour);
        const std::string description = check.Describe();
        // With start 0, rfind can match at the beginning alone, so this is a prefix test and the
        // wording after the cell is free to change.
        EXPECT_EQ(description.rfind(c.named, 0), 0u) << description;
    }
    Check check;
    // Column 7 starts at x 186, so 25 further is 211, the last x of column 8, and 189 is the last
    // y of row 20. The stray pixel shows that the scan reaches the far corner.
    check.Tables.TheScreen.PlotPixel(CellToPixel(7, 20, Origin).X + 25, 189, 4);
    EXPECT_EQ(check.Describe().rfind("cell (8, 20)", 0), 0u) << check.Describe();
}

TEST(ScreenCheck, AFallingCapsuleIsExpectedWhereItIs) {
    Check check;
    Capsule capsule;
    capsule.Column = 4;
    capsule.Row = 1;
    capsule.Orientation = 3;
    capsule.SpriteSlots = {161, 241, 481, 561};
    const Point at = CellToPixel(4, 1, Origin);
    check.Tables.TheScreen.PutBlock(at.X, at.Y, SheetBlock(check.Tables.Sheet, capsule.Slot()),
                                    PutMode::Copy);
    EXPECT_EQ(check.Describe(&capsule), "");
    // The capsule is not in the grids, so without it (4, 1) is expected to be empty.
    EXPECT_EQ(check.Describe().rfind("cell (4, 1)", 0), 0u);
    capsule.Orientation = 1;
    EXPECT_EQ(check.Describe(&capsule).rfind("cell (4, 1)", 0), 0u);
}

TEST(ScreenCheck, GridsThatBreakTheirRulesAreNamed) {
    struct Case {
        const char* title;
        const char* bottle;
        const char* named;
    };
    // A left half needs its right half beside it and a bottom half its top half above, which row 1
    // cannot offer. A bottle of one line lies in row 20, so reaching row 1 takes all twenty lines.
    const Case cases[] = {
        {"a left half without its right half", "r1 b. .. .. .. .. .. ..", "cell (1, 20)"},
        {"a bottom half in the top row",
         "r4 .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..",
         "cell (1, 1)"},
        {"a zirk with a partner", ".. .. R1 r2 .. .. .. ..", "cell (3, 20)"},
        {"an empty cell with a partner", ".. .. .3 .. .. .. .. ..\n.. .. b4 .. .. .. .. ..",
         "cell (3, 19)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const TextBottle bottle = ParseBottle(c.bottle);
        PieceColourTable colours;
        FillPieceColours(colours);
        const std::string description =
            DescribeGridFault(bottle.ColourGrid, bottle.LinkGrid, colours);
        EXPECT_EQ(description.rfind(c.named, 0), 0u) << description;
    }
    Grid colour;
    Grid link;
    // Written straight into the grid and without a link, so the colour is the one thing to object
    // to.
    colour(5, 5) = 15;
    PieceColourTable colours;
    FillPieceColours(colours);
    EXPECT_EQ(DescribeGridFault(colour, link, colours).rfind("cell (5, 5)", 0), 0u);
}

} // namespace
} // namespace zirks::testing
