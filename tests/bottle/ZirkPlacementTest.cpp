#include "bottle/ZirkPlacement.h"
#include "BottleTesting.h"
#include "checks/ScreenCheck.h"

#include <gtest/gtest.h>

namespace zirks::testing {
namespace {

struct Seeding {
    Seeding() : Services_(Host) {}

    void Place(std::int16_t count, std::int16_t rows) {
        PlaceZirks(Tables.TheScreen, Services_, ColourGrid, Tables.Colours, Origin, count, rows);
    }

    int ZirksInRows(int first, int last) const {
        int zirks = 0;
        for (int row = first; row <= last; ++row)
            for (int column = 1; column <= BottleColumns; ++column)
                zirks += ColourGrid(column, row) < 0 ? 1 : 0;
        return zirks;
    }

    // Every zirk shows its picture, every other cell and everything around the bottle
    // stays black.
    void ExpectZirksDrawn() const {
        const Grid noLinks;
        EXPECT_EQ(DescribeScreenMismatch(Tables.TheScreen, ColourGrid, noLinks, Tables.Colours,
                                         Tables.Sheet, Origin),
                  "");
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x)
                if (x < 108 || x > 211 || y < 10 || y > 189) {
                    ASSERT_EQ(Tables.TheScreen.Pixel(x, y), 0) << x << ", " << y;
                }
        for (int row = 1; row <= BottleRows; ++row)
            for (int column = 1; column <= BottleColumns; ++column) {
                const int v = ColourGrid(column, row);
                EXPECT_TRUE(v == 0 || v == -1 || v == -4 || v == -14) << v;
            }
    }

    Table Tables;
    FakeHost Host;
    Services Services_;
    Grid ColourGrid;
};

TEST(ZirkPlacement, LevelOnePlacesThreeZirksInTheLowestTwoRows) {
    Seeding seeding;
    seeding.Place(3, 2);
    EXPECT_EQ(seeding.ZirksInRows(19, 20), 3);
    EXPECT_EQ(seeding.ZirksInRows(1, 18), 0);
    seeding.ExpectZirksDrawn();
}

TEST(ZirkPlacement, LevelThirtyTwoFillsAllButSevenCellsOfFifteenRows) {
    Seeding seeding;
    seeding.Place(113, 15);
    EXPECT_EQ(seeding.ZirksInRows(6, 20), 113);
    EXPECT_EQ(seeding.ZirksInRows(1, 5), 0);
    int empty = 0;
    for (int row = 1; row <= BottleRows; ++row)
        for (int column = 1; column <= BottleColumns; ++column)
            empty += seeding.ColourGrid(column, row) == 0 ? 1 : 0;
    EXPECT_EQ(empty, 5 * 8 + 7);
    seeding.ExpectZirksDrawn();
}

TEST(ZirkPlacement, AZirkInTheBottomRightCellStaysInsideTheBottle) {
    Seeding seeding;
    // One row: every zirk goes into row 20, until it is full.
    seeding.Place(8, 1);
    EXPECT_EQ(seeding.ZirksInRows(20, 20), 8);
    seeding.ExpectZirksDrawn();
    int left = ScreenWidth, right = -1, top = ScreenHeight, bottom = -1;
    for (int y = 181; y < ScreenHeight; ++y)
        for (int x = 199; x < ScreenWidth; ++x)
            if (seeding.Tables.TheScreen.Pixel(x, y) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_EQ(left, 199);
    EXPECT_EQ(right, 211);
    EXPECT_EQ(top, 181);
    EXPECT_EQ(bottom, 189);
}

TEST(ZirkPlacement, TheSameClockAndStateGiveTheSameZirks) {
    Seeding first;
    Seeding second;
    first.Place(40, 10);
    second.Place(40, 10);
    EXPECT_EQ(first.ColourGrid, second.ColourGrid);
    EXPECT_EQ(first.Host.Reads, second.Host.Reads);

    Seeding later;
    later.Host.Ms += 1000;
    later.Place(40, 10);
    EXPECT_NE(first.ColourGrid, later.ColourGrid);
}

// Within one clock step the attempts still differ, carried by the generator's kept low
// bits; a frozen clock is enough for a few zirks.
TEST(ZirkPlacement, AttemptsWithinOneClockStepPlaceDifferentZirks) {
    Seeding seeding;
    seeding.Host.FixedHundredths = 3'000'000;
    seeding.Place(12, 6);
    EXPECT_EQ(seeding.ZirksInRows(15, 20), 12);
    seeding.ExpectZirksDrawn();
}

// A row draw just below 5/11: eleven times it rounds up to 5 in single precision, which
// would put the zirk one row too high.
TEST(ZirkPlacement, TheRowIsFormedExactlyFromItsDraw) {
    Seeding seeding;
    seeding.Host.FixedHundredths = 36292;
    seeding.Services_.RandomState = 245;
    Services oracle(seeding.Host);
    oracle.RandomState = 245;
    oracle.Reseed(oracle.ClockSeconds());
    oracle.NextRandom();
    oracle.NextRandom();
    ASSERT_EQ(oracle.RandomState, 0x745D17u);

    seeding.Place(1, 11);
    EXPECT_LT(seeding.ColourGrid(1, 16), 0);
    EXPECT_EQ(seeding.ZirksInRows(1, 20), 1);
}

// A taken cell ends the attempt after two draws, column and row; the next attempt
// re-seeds on the low bits those two draws left.
TEST(ZirkPlacement, ATakenCellCostsOneAttemptAndTwoDraws) {
    Seeding seeding;
    seeding.Host.FixedHundredths = 36292;
    seeding.Services_.RandomState = 245;
    seeding.ColourGrid(1, 16) = 4; // where the first attempt lands

    Services oracle(seeding.Host);
    oracle.RandomState = 245;
    oracle.Reseed(oracle.ClockSeconds());
    oracle.NextRandom();
    oracle.NextRandom();
    oracle.Reseed(oracle.ClockSeconds());
    oracle.NextRandom();
    const int column = 1 + static_cast<int>((std::uint64_t{oracle.RandomState} * 8) >> 24);
    oracle.NextRandom();
    const int row = 20 - static_cast<int>((std::uint64_t{oracle.RandomState} * 11) >> 24);
    ASSERT_FALSE(column == 1 && row == 16);

    seeding.Place(1, 11);
    EXPECT_LT(seeding.ColourGrid(column, row), 0) << column << ", " << row;
    EXPECT_EQ(seeding.ZirksInRows(1, 20), 1);
    EXPECT_EQ(seeding.ColourGrid(1, 16), 4);
}

} // namespace
} // namespace zirks::testing
