/*
 * Runs ClearOneRun on small bottles written as text and checks the score, the zirk count, both
 * grids and the screen afterwards. Clearing parses the text and paints it, Clear makes one call,
 * and ExpectBottle compares the result with a second text. In the texts a capital is a zirk, a
 * small letter a capsule half and a dot an empty cell; a digit 1 to 4 links a half as the left,
 * right, top or bottom of its capsule. The last text line is row 20, so a one-line bottle lies on
 * the floor.
 */
#include "bottle/RunClearing.h"
#include "BottleTesting.h"
#include "checks/ScreenCheck.h"
#include "platform/TimeOfDay.h"

#include <gtest/gtest.h>

namespace zirks::testing {
namespace {

// The screen, the grids and the game-wide values one clear works on.
struct Clearing {
    // ZirksLeft comes from the argument and is not counted from the text. A bottle may therefore
    // show three zirks while the count says 10, and a test that needs the count to reach 0 must
    // pass the matching number itself.
    explicit Clearing(const std::string& bottle, std::int32_t score = 1000, std::int16_t zirks = 10)
        : Services_(Host), Start(ParseBottle(bottle)), Score(score), ZirksLeft(zirks) {
        ColourGrid = Start.ColourGrid;
        LinkGrid = Start.LinkGrid;
        // Painting must come before Clear: later checks compare the whole bottle on the screen
        // with the grids, and pieces outside the run must still show what was painted here.
        PaintBottle(Tables.TheScreen, ColourGrid, LinkGrid, Tables.Colours, Tables.Sheet);
    }

    // Returns -1 when a run was cleared and 0 when there was none. The start value 99 is neither,
    // so a call that left runCleared unset would fail the test instead of passing by chance.
    std::int16_t Clear() {
        std::int16_t runCleared = 99;
        ClearOneRun(Tables.TheScreen, Services_, ColourGrid, LinkGrid, Origin, Score, ZirksLeft,
                    runCleared);
        return runCleared;
    }

    // Each helper returns a description of the first thing it finds wrong, so a failure prints
    // where the bottle differs. The first compares the grids with the text, the second checks the
    // grids for faults of their own, and the third checks that the screen shows what the grids
    // hold.
    void ExpectBottle(const std::string& after) const {
        EXPECT_EQ(CompareBottles(ParseBottle(after), ColourGrid, LinkGrid), "");
        EXPECT_EQ(DescribeGridFault(ColourGrid, LinkGrid, Tables.Colours), "");
        EXPECT_EQ(DescribeScreenMismatch(Tables.TheScreen, ColourGrid, LinkGrid, Tables.Colours,
                                         Tables.Sheet, Origin),
                  "");
    }

    Table Tables;
    // Has to stay above Services_, since members are initialised in the order of their declaration
    // and Services_ is built from Host.
    FakeHost Host;
    Services Services_;
    // Keeps the bottle as parsed. Clear works on the two grids below, so this stays available for
    // showing that nothing changed.
    TextBottle Start;
    Grid ColourGrid;
    Grid LinkGrid;
    std::int32_t Score;
    std::int16_t ZirksLeft;
};

// The field points is the gain from one clear, not the final score; the test adds it to the
// starting 1000.
struct ScoreCase {
    const char* title;
    const char* before;
    std::int16_t zirksBefore;
    std::int32_t points;
    std::int16_t zirksAfter;
    const char* after;
};

// A run is worth 125 and each zirk in it another 125, so two zirks give 125 + 2 * 125 = 375. In
// the column case five cells match but the lowest four go: they hold two zirks, the count falls
// from 10 to 8, and the zirk in row 16 stays.
TEST(RunClearing, PointsForTheRunAndForEveryZirkInIt) {
    const ScoreCase cases[] = {
        {"four capsule halves", "r r r r y . . .", 10, 125, 10, ". . . . y . . ."},
        {"one zirk", "r R r r . . . .", 10, 250, 9, "........"},
        {"four zirks, the last of the level", "R R R R . . . .", 4, 625, 0, "........"},
        {"two zirks standing in a column",
         "B . . . . . . .\n"
         "b . . . . . . .\n"
         "B . . . . . . .\n"
         "b . . . . . . .\n"
         "B . . . . . . .",
         10, 375, 8,
         "B . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . ."},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(c.title);
        Clearing clearing(c.before, 1000, c.zirksBefore);
        EXPECT_EQ(clearing.Clear(), -1);
        EXPECT_EQ(clearing.Score, 1000 + c.points);
        EXPECT_EQ(clearing.ZirksLeft, c.zirksAfter);
        clearing.ExpectBottle(c.after);
    }
}

// A cell whose half lost its partner, with the name of the picture it must show afterwards.
// Columns count from 1 at the left, and row 20 is the floor.
struct Trimmed {
    int column;
    int row;
    const char* picture;
};

// The list trimmed must name each surviving half that gets a new picture. One left out is treated
// as an untouched piece, and the pixel comparison then fails on it.
struct RepairCase {
    const char* title;
    const char* before;
    const char* after;
    std::vector<Trimmed> trimmed;
};

// A half that stays when its partner goes must lose its link digit and be redrawn. In the third
// case the run fills columns 1 to 4 of row 20; the tops b3 and y3 in row 19 become b. and y.,
// while the capsule in columns 2 and 3 disappears whole and leaves nothing to trim.
TEST(RunClearing, PartnersLeftBehindBecomeSingleHalvesWithRoundedEnds) {
    const RepairCase cases[] = {
        {"lying capsule with its left half at the run's right end",
         "r. r. r. r1 b2 .. .. ..",
         ".. .. .. .. b. .. .. ..",
         {{5, 20, "rounded right half"}}},
        {"lying capsule with its right half at the run's left end",
         ".. b1 r2 r. r. r. .. ..",
         ".. b. .. .. .. .. .. ..",
         {{2, 20, "rounded left half"}}},
        {"standing capsules with their bottom halves in a row run",
         "b3 .. .. y3 .. .. .. ..\n"
         "r4 r1 r2 r4 .. .. .. ..",
         "b. .. .. y. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..",
         {{1, 19, "rounded top half"}, {4, 19, "rounded top half"}}},
        {"a standing capsule with its top half in a row run",
         "r3 r. r. r. .. .. .. ..\n"
         "y4 .. .. .. .. .. .. ..",
         ".. .. .. .. .. .. .. ..\n"
         "y. .. .. .. .. .. .. ..",
         {{1, 20, "rounded bottom half"}}},
        {"lying capsules across a column run",
         "b1 r2 .. .. .. .. .. ..\n"
         ".. r1 y2 .. .. .. .. ..\n"
         ".. r. .. .. .. .. .. ..\n"
         ".. r. .. .. .. .. .. ..",
         "b. .. .. .. .. .. .. ..\n"
         ".. .. y. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..",
         {{1, 17, "rounded left half"}, {3, 18, "rounded right half"}}},
        {"a standing capsule with its top half at the foot of a column run",
         "r. .. .. .. .. .. .. ..\n"
         "r. .. .. .. .. .. .. ..\n"
         "r. .. .. .. .. .. .. ..\n"
         "r3 .. .. .. .. .. .. ..\n"
         "b4 .. .. .. .. .. .. ..",
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         "b. .. .. .. .. .. .. ..",
         {{1, 20, "rounded bottom half"}}},
        {"a standing capsule with its bottom half at the head of a column run",
         "y3 .. .. .. .. .. .. ..\n"
         "r4 .. .. .. .. .. .. ..\n"
         "r. .. .. .. .. .. .. ..\n"
         "r. .. .. .. .. .. .. ..\n"
         "r. .. .. .. .. .. .. ..",
         "y. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..",
         {{1, 16, "rounded top half"}}},
        {"a lying capsule wholly inside a row run",
         ".. .. r. r1 r2 r. .. ..",
         ".. .. .. .. .. .. .. ..",
         {}},
        {"a standing capsule wholly inside a column run",
         ".. .. .. .. .. .. .. y.\n"
         ".. .. .. .. .. .. .. y3\n"
         ".. .. .. .. .. .. .. y4\n"
         ".. .. .. .. .. .. .. Y.",
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..\n"
         ".. .. .. .. .. .. .. ..",
         {}},
    };
    for (const RepairCase& c : cases) {
        SCOPED_TRACE(c.title);
        Clearing clearing(c.before);
        const std::int16_t zirksBefore = clearing.ZirksLeft;
        // Must be taken before Clear, because it is the reference for the pixels of the untouched
        // pieces below.
        const auto pixelsBefore = clearing.Tables.TheScreen.Pixels();
        EXPECT_EQ(clearing.Clear(), -1);
        clearing.ExpectBottle(c.after);
        for (const Trimmed& t : c.trimmed) {
            SCOPED_TRACE(std::string(c.title) + ": " + t.picture + " at (" +
                         std::to_string(t.column) + ", " + std::to_string(t.row) + ")");
            // Read after the clear, which is possible because trimming changes the link and the
            // picture of a half but not its colour.
            const int base = clearing.ColourGrid(t.column, t.row);
            const Point at = CellToPixel(t.column, t.row, Origin);
            EXPECT_EQ(ComparePicture(clearing.Tables.TheScreen, at.X, at.Y, PictureRows(t.picture),
                                     base, LightOf(base)),
                      "");
        }
        // The other pieces still show exactly what they showed before.
        for (int row = 1; row <= BottleRows; ++row)
            for (int column = 1; column <= BottleColumns; ++column) {
                bool trimmed = false;
                for (const Trimmed& t : c.trimmed)
                    trimmed = trimmed || (t.column == column && t.row == row);
                // Trimmed halves were compared with their new picture above, and cells that are
                // empty now may have changed because the run was there.
                if (trimmed || clearing.ColourGrid(column, row) == 0)
                    continue;
                const Point at = CellToPixel(column, row, Origin);
                for (int dy = 0; dy < CellHeight; ++dy)
                    for (int dx = 0; dx < CellWidth; ++dx) {
                        // Pixels lie row by row, so the index is y * ScreenWidth + x, with x and y
                        // counted from the cell's upper left corner.
                        const int i = (at.Y + dy) * ScreenWidth + at.X + dx;
                        // ASSERT leaves the whole test at the first wrong pixel, so one misplaced
                        // piece does not print a failure for each of its pixels; the remaining
                        // cases are then not run.
                        ASSERT_EQ(pixelsBefore[i], clearing.Tables.TheScreen.Pixels()[i])
                            << "cell (" << column << ", " << row << ")";
                    }
            }
        // The zirks are taken from the change in the count, so the cases need no points of their
        // own. The last case has one zirk in its run and must end at 1000 + 125 + 125 = 1250.
        EXPECT_EQ(clearing.Score, 1000 + 125 + 125 * (zirksBefore - clearing.ZirksLeft));
    }
}

// One clear takes exactly four cells. In the row case columns 2 to 5 go and column 6 stays; in the
// column case the run covers rows 12 to 16, rows 13 to 16 go and row 12 stays. The three y cells
// below it are too few to be a run.
TEST(RunClearing, ARunOfFiveLeavesItsFifthCell) {
    struct Case {
        const char* title;
        const char* before;
        const char* after;
        int column;
        int row;
    };
    const Case cases[] = {
        {"in a row: the leftmost four go",
         ". r r r r r . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .",
         ". . . . . r . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .",
         6, 10},
        {"in a column: the lowest four go",
         ". . b . . . . .\n"
         ". . b . . . . .\n"
         ". . b . . . . .\n"
         ". . b . . . . .\n"
         ". . b . . . . .\n"
         ". . y . . . . .\n"
         ". . y . . . . .\n"
         ". . y . . . . .\n"
         ". . r . . . . .",
         ". . b . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . . . . . . .\n"
         ". . y . . . . .\n"
         ". . y . . . . .\n"
         ". . y . . . . .\n"
         ". . r . . . . .",
         3, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Clearing clearing(c.before);
        const Point at = CellToPixel(c.column, c.row, Origin);
        // Read before Clear, so the picture check below uses the colour the cell had at the start.
        const int colour = clearing.ColourGrid(c.column, c.row);
        EXPECT_EQ(clearing.Clear(), -1);
        // Five in line earn the same 125 as four; the fifth cell adds nothing.
        EXPECT_EQ(clearing.Score, 1125);
        clearing.ExpectBottle(c.after);
        // This is the picture PaintBottle gives a half without a link, so the survivor must not
        // have been redrawn as a trimmed half.
        EXPECT_EQ(ComparePicture(clearing.Tables.TheScreen, at.X, at.Y,
                                 PictureRows("rounded left half"), colour, LightOf(colour)),
                  "");
    }
}

// The shared cell is (1, 20). Rows are served before columns, and once the row run has taken that
// cell the column holds three, which is no longer a run.
TEST(RunClearing, OnlyTheRowRunGoesWhenARowRunAndAColumnRunShareACell) {
    Clearing clearing("y . . . . . . .\n"
                      "y . . . . . . .\n"
                      "y . . . . . . .\n"
                      "y y y y . . . .");
    EXPECT_EQ(clearing.Clear(), -1);
    clearing.ExpectBottle("y . . . . . . .\n"
                          "y . . . . . . .\n"
                          "y . . . . . . .\n"
                          ". . . . . . . .");
}

// The gaps matter here: three r and a fourth beyond an empty cell are not a run, nor are two zirks
// and two halves of one colour with a gap between them.
TEST(RunClearing, NoRunChangesNothingAndDrawsNothing) {
    Clearing clearing("r r r . r . . .\n"
                      "b3 Y Y . y1 y2 . .\n"
                      "b4 . . . . . . .");
    const auto pixels = clearing.Tables.TheScreen.Pixels();
    // The pixel comparison alone would miss something drawn and then restored; the change count is
    // there to show that too.
    const auto changes = clearing.Tables.TheScreen.ChangeCount();
    EXPECT_EQ(clearing.Clear(), 0);
    EXPECT_EQ(clearing.Score, 1000);
    EXPECT_EQ(clearing.ZirksLeft, 10);
    EXPECT_EQ(clearing.ColourGrid, clearing.Start.ColourGrid);
    EXPECT_EQ(clearing.LinkGrid, clearing.Start.LinkGrid);
    EXPECT_TRUE(pixels == clearing.Tables.TheScreen.Pixels());
    EXPECT_EQ(changes, clearing.Tables.TheScreen.ChangeCount());
    // The flash pauses wait on the clock, so a call that finds no run must not read it at all.
    EXPECT_EQ(clearing.Host.Reads, 0);
}

// Every flash pause lasts until the next clock step: a row run waits three steps, a
// column run two.
TEST(RunClearing, TheFlashOfARowRunWaitsThreeClockStepsAColumnRunTwo) {
    struct Case {
        const char* title;
        const char* bottle;
        std::int64_t steps;
    };
    const Case cases[] = {
        {"row run", "b b b b . . . .", 3},
        {"column run", "b . . . . . . .\nb . . . . . . .\nb . . . . . . .\nb . . . . . . .", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Clearing clearing(c.bottle);
        // Taken before the clear, so the difference below covers the complete flash.
        const std::int64_t firstTick = platform::TicksFromMs(clearing.Host.Ms);
        EXPECT_EQ(clearing.Clear(), -1);
        // Stepping back one millisecond keeps a clock that has just moved onto the next tick from
        // being counted as one more step.
        const std::int64_t lastTick = platform::TicksFromMs(clearing.Host.Ms - 1);
        EXPECT_EQ(lastTick - firstTick, c.steps);
    }
}

} // namespace
} // namespace zirks::testing
