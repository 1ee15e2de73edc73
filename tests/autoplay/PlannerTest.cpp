/*
 * Checks the planner from two sides: on a small drawn bottle whose best landing is known
 * beforehand, and against the game itself on random ones. SteerResult is the common ground: it
 * tells where one key takes a capsule, or gives nothing when the capsule cannot go there. The
 * planned keys are replayed through it, and a table of cases pins its rules. The closing test puts
 * the same spot and key to SteerResult and to a real Game, so a movement rule changed on one side
 * only shows up here.
 */
#include "autoplay/Planner.h"
#include <ostream>

#include "game/Game.h"
#include "game/PlayGame.h"
#include "hosts/virtual/VirtualHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string_view>

namespace zirks::autoplay {
namespace {

// A bottle drawn as 20 rows of 8 characters: '.' empty, b r y a blue, red or yellow
// single half, B R Y a zirk of that colour.
BottleCopy BottleFrom(const std::array<std::string_view, 20>& rows) {
    BottleCopy bottle;
    for (int row = 1; row <= BottleRows; ++row) {
        for (int column = 1; column <= BottleColumns; ++column) {
            // Columns and rows count from 1, the drawing from 0.
            const char mark = rows[row - 1][column - 1];
            std::int16_t value = 0;
            switch (mark) {
            case 'b':
                value = 1;
                break;
            case 'r':
                value = 4;
                break;
            case 'y':
                value = 14;
                break;
            case 'B':
                value = -1;
                break;
            case 'R':
                value = -4;
                break;
            case 'Y':
                value = -14;
                break;
            default:
                break;
            }
            bottle.Colours(column, row) = value;
            // A zirk has the negative of its colour's value, so the sign alone tells it from a
            // half, and ZirksLeft always matches the drawing.
            if (value < 0)
                ++bottle.ZirksLeft;
        }
    }
    return bottle;
}

// The two zirks are in column 2, rows 19 and 20. Column 1 is piled up to row 14 with no two equal
// neighbours, so a capsule lying across columns 1 and 2 comes to rest on row 13, far above them.
constexpr std::array<std::string_view, 20> TwoBlueZirksInColumnTwo = {
    "........", "........", "........", "........", "........", "........", "........",
    "........", "........", "........", "........", "........", "........", "r.......",
    "y.......", "b.......", "y.......", "r.......", "bB......", "rB......"};

TEST(Planner, TakesTheLandingThatClearsTheLastZirks) {
    Planner planner;
    const BottleCopy bottle = BottleFrom(TwoBlueZirksInColumnTwo);
    // The capsule starts lying in columns 4 and 5 of row 1 with both halves blue; the one after it
    // is red and yellow.
    const auto decision = planner.Choose(bottle, CapsuleSpot{4, 1, 1}, CapsuleColours{1, 1},
                                         CapsuleColours{4, 14}, 1);
    ASSERT_TRUE(decision.has_value());
    EXPECT_EQ(decision->Landing.Column, 2);
    // A standing capsule is placed by its upper half: row 17 means rows 17 and 18, which with the
    // zirks in 19 and 20 makes four blue in a row.
    EXPECT_EQ(decision->Landing.Row, 17);
    EXPECT_FALSE(decision->Landing.Lying());

    // Simulate changes the bottle it is given, so it works on a copy.
    BottleCopy after = bottle;
    EXPECT_TRUE(planner.Simulate(after, decision->Landing, CapsuleColours{1, 1}));
    EXPECT_EQ(after.ZirksLeft, 0);
    EXPECT_EQ(after.Score, 125 + 2 * 125);
}

TEST(Planner, KeysLeadToTheLanding) {
    const BottleCopy bottle = BottleFrom(TwoBlueZirksInColumnTwo);
    const auto landings = ReachableLandings(bottle.Colours, CapsuleSpot{4, 1, 1}, true);
    // Lying: columns 1 to 7 in orientations 1 and 3; standing: columns 1 to 8, 2 and 4.
    EXPECT_EQ(landings.size(), 7u * 2 + 8u * 2);
    // Each list of keys is walked from the starting spot. It need not contain the whole fall:
    // LandingSpot takes the capsule down from where the last key leaves it.
    for (const Reachable& reachable : landings) {
        CapsuleSpot spot{4, 1, 1};
        for (Steer key : reachable.Keys) {
            const auto next = SteerResult(bottle.Colours, spot, key);
            // An assertion rather than an expectation, because the next line reads the value.
            ASSERT_TRUE(next.has_value());
            spot = *next;
        }
        EXPECT_EQ(LandingSpot(bottle.Colours, spot), reachable.Landing);
    }
}

struct SteerCase {
    const char* name;
    CapsuleSpot from;
    Steer key;
    // Empty when the key cannot be carried out; for a Step that means the capsule rests where it
    // is.
    std::optional<CapsuleSpot> to;
};

// GoogleTest finds this by its name and prints the case's name on a failure instead of the bytes
// of the struct.
void PrintTo(const SteerCase& c, std::ostream* os) {
    *os << c.name;
}

// The bottle of these cases: a half at (3, 2), one at (6, 5) and row 20 full.
class SteerRules : public ::testing::TestWithParam<SteerCase> {};

TEST_P(SteerRules, FollowTheGame) {
    BottleCopy bottle;
    bottle.Colours(3, 2) = 1;
    bottle.Colours(6, 5) = 4;
    for (int column = 1; column <= BottleColumns; ++column)
        bottle.Colours(column, 20) = 14;
    const SteerCase& c = GetParam();
    EXPECT_EQ(SteerResult(bottle.Colours, c.from, c.key), c.to) << c.name;
}

// A spot is column, row and orientation. Odd orientations lie and take the cell to the right as
// well, even ones stand and take the cell below. Standing at (4, 1) covers rows 1 and 2, so the
// half at (3, 2) stops it going left. Lying at (5, 4) covers columns 5 and 6, and the half at (6,
// 5) under its right end is enough to hold it. Turning counts 1, 2, 3, 4 and back to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SteerRules,
    ::testing::Values(
        SteerCase{"lying moves left", {4, 1, 1}, Steer::Left, CapsuleSpot{3, 1, 1}},
        SteerCase{"standing is blocked on the left by its lower cell",
                  {4, 1, 2},
                  Steer::Left,
                  std::nullopt},
        SteerCase{"column 1 does not move left", {1, 1, 1}, Steer::Left, std::nullopt},
        SteerCase{
            "lying stops with its right half in column 8", {7, 1, 1}, Steer::Right, std::nullopt},
        SteerCase{"standing reaches column 8", {7, 1, 2}, Steer::Right, CapsuleSpot{8, 1, 2}},
        SteerCase{"lying turns when the cell below is free",
                  {4, 1, 3},
                  Steer::Turn,
                  CapsuleSpot{4, 1, 4}},
        SteerCase{"lying does not turn onto a piece", {3, 1, 1}, Steer::Turn, std::nullopt},
        SteerCase{"standing in column 8 does not turn", {8, 3, 2}, Steer::Turn, std::nullopt},
        SteerCase{
            "standing turns back to orientation 1", {2, 3, 4}, Steer::Turn, CapsuleSpot{2, 3, 1}},
        SteerCase{"standing on a piece does not step", {6, 3, 2}, Steer::Step, std::nullopt},
        SteerCase{"lying with one cell below taken rests", {5, 4, 1}, Steer::Step, std::nullopt},
        SteerCase{"lying over free cells steps", {4, 3, 1}, Steer::Step, CapsuleSpot{4, 4, 1}},
        SteerCase{"lying on the full bottom row rests", {4, 19, 1}, Steer::Step, std::nullopt}));

TEST(SteerRules, AgreeWithTheGamesOwnMovesTurnsAndFallSteps) {
    hosts::VirtualHost host;
    auto game = std::make_unique<Game>(host);
    game->StartUp();
    // A fixed seed gives the same trials on every run, so the trial number in a failure message
    // can be found again.
    std::mt19937 random(20261220);
    int compared = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        // About one cell in three is taken.
        for (int row = 1; row <= BottleRows; ++row)
            for (int column = 1; column <= BottleColumns; ++column)
                game->ColourGrid(column, row) = random() % 3 == 0 ? 4 : 0;
        const CapsuleSpot spot{static_cast<std::int16_t>(1 + random() % 8),
                               static_cast<std::int16_t>(1 + random() % 20),
                               static_cast<std::int16_t>(1 + random() % 4)};
        const int column2 = spot.Lying() ? spot.Column + 1 : spot.Column;
        const int row2 = spot.Lying() ? spot.Row : spot.Row + 1;
        // The borders are tested first, so the grid is not read outside the bottle. Spots that
        // stick out or overlap a piece are dropped, as no capsule could be there.
        if (column2 > BottleColumns || row2 > BottleRows ||
            game->ColourGrid(spot.Column, spot.Row) != 0 || game->ColourGrid(column2, row2) != 0)
            continue;
        const Steer key =
            std::array{Steer::Left, Steer::Right, Steer::Turn, Steer::Step}[random() % 4];
        Capsule& capsule = game->Current;
        capsule.Column = spot.Column;
        capsule.Row = spot.Row;
        capsule.Orientation = spot.Orientation;
        // The game keeps the same position in several forms. Horizontal, -1 for lying and 0 for
        // standing, and the pixel position below have to agree with the cell and orientation just
        // set.
        capsule.Horizontal = static_cast<std::int16_t>(spot.Lying() ? -1 : 0);
        const Point pixel = CellToPixel(spot.Column, spot.Row, game->BottleOrigin);
        capsule.X = pixel.X;
        capsule.Y = pixel.Y;
        // Asked before the game moves, since a landing changes the grid.
        const auto expected = SteerResult(game->ColourGrid, spot, key);
        if (key == Steer::Left) {
            game->MoveLeft();
        } else if (key == Steer::Right) {
            game->MoveRight();
        } else if (key == Steer::Turn) {
            game->Rotate();
        } else {
            // A fall step that is due: one row down, or the landing.
            game->State.FastDrop = 0;
            game->State.Landed = 0;
            // The deadline is set to the present moment, so FallTick has a step to make without
            // any waiting.
            game->State.FallDeadline = game->TheServices.ClockSeconds();
            const Grid before = game->ColourGrid;
            bool landed = false;
            game->AfterLanding = [&] { landed = true; };
            // A landing that blocks the entry ends the game.
            if (EndOf([&] { game->FallTick(); }))
                landed = true;
            // The callback refers to the local variable landed and must not outlive it.
            game->AfterLanding = nullptr;
            // SteerResult giving no spot and the game landing the capsule have to mean the same
            // thing, in both directions.
            EXPECT_EQ(landed, !expected)
                << "trial " << trial << " from (" << spot.Column << ", " << spot.Row << ") o"
                << spot.Orientation << ", a fall step";
            // After a landing there is no new spot to compare, so the trial counts as done here.
            if (!expected) {
                ++compared;
                continue;
            }
            // A step that does not land moves the capsule only and writes nothing into the grid.
            EXPECT_TRUE(game->ColourGrid == before);
        }
        const CapsuleSpot moved{capsule.Column, capsule.Row, capsule.Orientation};
        // A refused key must leave the capsule exactly where it was, hence the starting spot as
        // the fallback.
        EXPECT_EQ(expected.value_or(spot), moved)
            << "trial " << trial << " from (" << spot.Column << ", " << spot.Row << ") o"
            << spot.Orientation << ", key " << static_cast<int>(key);
        ++compared;
    }
    // Guards against a test that skips nearly everything. Both cells are free in about 4 of 9
    // trials and some spots stick out, which leaves roughly 1200 of 3000.
    EXPECT_GT(compared, 1000);
}

} // namespace
} // namespace zirks::autoplay
