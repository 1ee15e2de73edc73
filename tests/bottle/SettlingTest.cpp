/*
 * Checks that one call of SettlePieces drops each unsupported piece as far as it can go, in the
 * grids and on the screen alike. Each case parses a bottle, paints it, settles it and compares it
 * with the expected text, then paints that text on a second screen and compares the two screens.
 * The notation is that of the run clearing tests, with row 20 as the last text line. A second test
 * shows that a bottle already at rest is not touched.
 */
#include "bottle/Settling.h"
#include "BottleTesting.h"
#include "checks/ScreenCheck.h"

#include <gtest/gtest.h>

namespace zirks::testing {
namespace {

// Both texts should have the same number of lines, which makes the fall easy to read off: a piece
// that moves down three lines fell three rows.
struct SettleCase {
    const char* title;
    const char* before;
    const char* after;
};

// A piece falls until it meets the floor or a taken cell, not one row per call. A standing capsule
// in rows 16 and 17 lands in rows 19 and 20. A lying one needs support under one half only, and a
// zirk never falls, so it also holds what rests on it.
TEST(Settling, OnePassLetsEveryUnsupportedPieceFall) {
    // Several cases depend on lower pieces moving first. In the one where pieces fall onto others,
    // y drops from row 8 to 20, the standing capsule lands in rows 18 and 19, and the lying
    // capsule goes from row 3 to 17, where its right half is held and its left half is over an
    // empty cell. Worked from the top, the lying capsule would stop in row 4, above the place the
    // standing one had not yet left. The wall and top row cases cover columns 1 and 8 and a fall
    // from row 1 to the floor.
    const SettleCase cases[] = {
        {"a single half over an empty row 20 falls one row; row 20 stays",
         "r. .. .. .. .. .. .. ..\n"
         ".. b. .. .. .. .. .. ..",
         ".. .. .. .. .. .. .. ..\n"
         "r. b. .. .. .. .. .. .."},
        {"a lying capsule stays while either half is supported",
         "r1 b2 .. .. .. y1 y2 ..\n"
         ".. Y. .. .. .. r. .. ..",
         "r1 b2 .. .. .. y1 y2 ..\n"
         ".. Y. .. .. .. r. .. .."},
        {"a standing capsule falls as one piece",
         ".. .. .. y3 .. .. .. ..\n"
         ".. .. .. r4 .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..",
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. y3 .. .. .. ..\n"
         ".. .. .. r4 .. .. .. .."},
        {"a single half over a lying capsule: the capsule falls first, then the half",
         ".. .. b. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. y1 r2 .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..",
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. b. .. .. .. .. ..\n"
         ".. .. y1 r2 .. .. .. .."},
        {"a zirk over an empty cell stays, and so does what rests on it",
         "r1 b2 .. .. b. .. .. ..\n"
         "B. .. .. .. R. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..",
         "r1 b2 .. .. b. .. .. ..\n"
         "B. .. .. .. R. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. .."},
        {"halves whose partners were cleared fall on their own",
         "y. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. b. r. ..\n"
         ".. .. .. .. .. y. .. ..\n"
         ".. .. .. .. .. .. .. ..",
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. b. .. ..\n"
         "y. .. .. .. .. y. r. .."},
        {"pieces fall onto pieces that fell before them in the same pass",
         ".. .. .. .. .. b1 r2 ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. b3 ..\n"
         ".. .. .. .. .. .. b4 ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. y. ..\n"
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
         ".. .. .. .. .. b1 r2 ..\n"
         ".. .. .. .. .. .. b3 ..\n"
         ".. .. .. .. .. .. b4 ..\n"
         ".. .. .. .. .. .. y. .."},
        {"pieces by the walls fall",
         "r1 r2 .. .. .. .. y3 ..\n"
         ".. .. .. .. .. .. y4 ..\n"
         ".. .. .. .. .. .. b1 y2\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..",
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. y3 ..\n"
         ".. .. .. .. .. .. y4 ..\n"
         "r1 r2 .. .. .. .. b1 y2"},
        {"pieces in the top row fall to the floor",
         "b3 r. .. .. .. .. .. ..\n"
         "b4 .. .. .. .. .. .. ..\n"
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
         "b3 .. .. .. .. .. .. ..\n"
         "b4 r. .. .. .. .. .. .."},
    };
    for (const SettleCase& c : cases) {
        SCOPED_TRACE(c.title);
        // New for each case, so no picture from an earlier bottle is left on the screen.
        Table tables;
        TextBottle bottle = ParseBottle(c.before);
        // The screen has to show the bottle before the call: SettlePieces is given neither the
        // colours nor the sheet, and moves the pictures that are already there.
        PaintBottle(tables.TheScreen, bottle.ColourGrid, bottle.LinkGrid, tables.Colours,
                    tables.Sheet);
        SettlePieces(tables.TheScreen, bottle.ColourGrid, bottle.LinkGrid, Origin);
        EXPECT_EQ(CompareBottles(ParseBottle(c.after), bottle.ColourGrid, bottle.LinkGrid), "");
        // Catches links broken by a fall, such as a capsule of which one half moved without the
        // other.
        EXPECT_EQ(DescribeGridFault(bottle.ColourGrid, bottle.LinkGrid, tables.Colours), "");
        // The pieces moved with their pictures: the screen is the settled bottle painted
        // afresh, each single half still the picture it was painted with.
        Table painted;
        // Parsed again from the expected text, not taken from the settled grids, so the second
        // screen does not depend on the result under test.
        const TextBottle after = ParseBottle(c.after);
        PaintBottle(painted.TheScreen, after.ColourGrid, after.LinkGrid, painted.Colours,
                    painted.Sheet);
        // Comparing whole screens works here because all single halves came from PaintBottle and
        // share one picture. Halves trimmed by ClearOneRun can be rounded on another side, and a
        // freshly painted screen would then differ.
        EXPECT_EQ(FirstDifference(painted.TheScreen, tables.TheScreen), "");
        EXPECT_EQ(DescribeScreenMismatch(tables.TheScreen, bottle.ColourGrid, bottle.LinkGrid,
                                         tables.Colours, tables.Sheet, Origin),
                  "");
    }
}

// The pieces rest in different ways: the standing capsule in column 1 on a zirk, the lying capsule
// in row 18 on the half under its right end with nothing under its left, and the others on the
// floor.
TEST(Settling, ABottleInWhichNothingHangsIsLeftAsItIs) {
    Table tables;
    TextBottle bottle = ParseBottle("b3 .. .. .. .. .. .. ..\n"
                                    "b4 r1 y2 .. .. .. .. ..\n"
                                    "Y. .. r. .. .. .. .. ..\n"
                                    "r. y. b. .. R. .. b1 r2");
    PaintBottle(tables.TheScreen, bottle.ColourGrid, bottle.LinkGrid, tables.Colours, tables.Sheet);
    // A copy is needed because SettlePieces works directly on the grids of bottle.
    const TextBottle before = bottle;
    const auto pixels = tables.TheScreen.Pixels();
    const auto changes = tables.TheScreen.ChangeCount();
    SettlePieces(tables.TheScreen, bottle.ColourGrid, bottle.LinkGrid, Origin);
    EXPECT_EQ(CompareBottles(before, bottle.ColourGrid, bottle.LinkGrid), "");
    EXPECT_TRUE(pixels == tables.TheScreen.Pixels());
    // Equal pixels do not rule out a piece that was lifted and put back; an unchanged count says
    // that no such drawing took place.
    EXPECT_EQ(changes, tables.TheScreen.ChangeCount());
}

} // namespace
} // namespace zirks::testing
