/*
 * Checks that the invariant finder accepts a freshly started game and names the fault when one
 * thing in it is damaged. Each damage test starts its own game, alters a pixel, a count, a cell or
 * the capsule, and looks for a part of the message. CheckNothingHangs is tested separately on bare
 * grids, without a game.
 */
#include "checks/Invariants.h"
#include <ostream>

#include "hosts/virtual/VirtualHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace zirks::checks {
namespace {

using ::testing::HasSubstr;

// A game just after start-up: level 1's zirks in the bottle and a capsule at the entry.
struct StartedGame {
    // Must be declared before game, which is built on it: members are created in this order and
    // destroyed in reverse, so the host outlives the game.
    hosts::VirtualHost host;
    std::unique_ptr<Game> game = std::make_unique<Game>(host);
    StartedGame() { game->StartUp(); }
};

// The tests below rest on this one: a started game reports nothing, so a message there comes from
// the damage done.
TEST(Invariants, HoldAfterStartUp) {
    StartedGame started;
    EXPECT_EQ(FindBrokenInvariant(*started.game), "");
}

TEST(Invariants, CatchAZirkThatIsNotShown) {
    StartedGame started;
    Game& game = *started.game;
    for (int row = 19; row <= 20; ++row) {
        for (int column = 1; column <= BottleColumns; ++column) {
            if (game.ColourGrid(column, row) < 0) {
                const Point pixel = CellToPixel(column, row, game.BottleOrigin);
                // Blackens one pixel in the middle of the cell, which is 13 by 9 pixels. The grid
                // still holds the zirk, so only the screen is wrong.
                game.TheScreen.PlotPixel(pixel.X + 6, pixel.Y + 4, 0);
                EXPECT_THAT(FindBrokenInvariant(game), HasSubstr("a zirk"));
                return;
            }
        }
    }
    // Reached only if the loops found no zirk; without it the test would pass having checked
    // nothing.
    FAIL() << "start-up placed no zirk in rows 19 and 20";
}

TEST(Invariants, CatchAZirkCountThatIsOff) {
    StartedGame started;
    ++started.game->State.ZirksLeft;
    EXPECT_THAT(FindBrokenInvariant(*started.game), HasSubstr("zirks in the bottle"));
}

TEST(Invariants, CatchAHalfWithoutItsPartner) {
    StartedGame started;
    Game& game = *started.game;
    // A positive colour is a capsule half, so the zirk count stays right. Its right half would
    // have to be in (2, 10), which is empty.
    game.ColourGrid(1, 10) = 4;
    game.LinkGrid(1, 10) = LeftHalf;
    EXPECT_THAT(FindBrokenInvariant(game), HasSubstr("cell (1, 10)"));
}

TEST(Invariants, CatchTheCapsuleInPlayOnATakenCell) {
    StartedGame started;
    Game& game = *started.game;
    game.ColourGrid(5, 1) = -1;
    // The zirk added at (5, 1) must be counted as well, or the count would also be wrong and could
    // be reported in place of the overlap.
    ++game.State.ZirksLeft;
    EXPECT_THAT(FindBrokenInvariant(game), HasSubstr("overlaps the taken cell (5, 1)"));
}

TEST(Invariants, CatchTheCapsuleInPlayOffItsSprite) {
    StartedGame started;
    Game& game = *started.game;
    // Moves the capsule's position but not its picture. Column 4 begins at pixel 147, so the
    // sprite is now expected at 148.
    game.Current.X = static_cast<std::int16_t>(game.Current.X + 1);
    EXPECT_THAT(FindBrokenInvariant(game), HasSubstr("sprite at (148, 10)"));
}

struct HangCase {
    const char* name;
    // Pieces as (column, row, colour, link); row 20 is full of zirks.
    std::vector<std::array<int, 4>> pieces;
    const char* broken; // empty when nothing hangs
};

// GoogleTest finds this through the namespace of HangCase and prints the name in place of the
// object's raw bytes.
void PrintTo(const HangCase& c, std::ostream* os) {
    *os << c.name;
}

class Hanging : public ::testing::TestWithParam<HangCase> {};

TEST_P(Hanging, IsFoundOnlyWhereAPieceCouldStillFall) {
    Grid colours;
    Grid links;
    // A full bottom row gives pieces in row 19 something to rest on.
    for (int column = 1; column <= BottleColumns; ++column)
        colours(column, 20) = -4;
    for (const auto& [column, row, colour, link] : GetParam().pieces) {
        colours(column, row) = static_cast<std::int16_t>(colour);
        links(column, row) = static_cast<std::int16_t>(link);
    }
    EXPECT_EQ(CheckNothingHangs(colours, links), GetParam().broken) << GetParam().name;
}

// The message names the half that lies over the gap: the left one of a lying capsule, but the
// bottom one, (6, 17), of a standing capsule in rows 16 and 17.
INSTANTIATE_TEST_SUITE_P(
    Cases, Hanging,
    ::testing::Values(
        HangCase{"a single half on the bottom row of zirks", {{3, 19, 1, 0}}, ""},
        HangCase{"a single half over an empty cell",
                 {{3, 17, 1, 0}},
                 "cell (3, 17) (link 0) hangs over an empty cell after the landing was resolved"},
        HangCase{"a lying capsule held by its right half",
                 {{3, 18, 1, LeftHalf}, {4, 18, 4, RightHalf}, {4, 19, 14, 0}},
                 ""},
        HangCase{"a lying capsule over two empty cells",
                 {{3, 17, 1, LeftHalf}, {4, 17, 4, RightHalf}, {3, 19, 14, 0}},
                 "cell (3, 17) (link 1) hangs over an empty cell after the landing was resolved"},
        HangCase{"a standing capsule over an empty cell",
                 {{6, 16, 1, TopHalf}, {6, 17, 4, BottomHalf}},
                 "cell (6, 17) (link 4) hangs over an empty cell after the landing was resolved"},
        HangCase{"a piece on a zirk that hangs in the air", {{6, 10, -1, 0}, {6, 9, 4, 0}}, ""}));

} // namespace
} // namespace zirks::checks
