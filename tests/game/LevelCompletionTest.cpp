/*
 * Follows CompleteLevel from erasing the leftover pieces, through the bonus box and its wait for a
 * key, to the next level or the end after level 32. LevelTest arranges the moment after the last
 * zirk has gone and calls CompleteLevel directly; LastZirkTest gets there by a real landing in
 * MainLoopPass, which then acts on the key as well. The call does not come back while the box
 * waits, so the tests install host hooks beforehand that press the key and record the screen.
 */
#include "GameTesting.h"
#include <ostream>

#include <utility>
#include <vector>

namespace zirks::testing {
namespace {

// A started game with an empty bottle, and ways to watch the bonus box.
class BonusFixture : public GameTest {
protected:
    // The count is printed last on purpose: its colour 11 stays in force, and the level number is
    // later printed in it.
    void ShowPanel() {
        game.TheScreen.LocateText(13, 31);
        game.TheScreen.SetTextColour(15);
        game.TheScreen.PrintFormatted("###,###", game.State.Score);
        game.TheScreen.LocateText(17, 33);
        game.TheScreen.SetTextColour(11);
        game.TheScreen.PrintNumber(game.State.ZirksLeft);
    }

    // Fills `count` cells, row by row from the bottom, with pieces of alternating colours.
    void FillCells(int count) {
        // Adding the row number to i shifts the colours by one in each row, which gives a
        // chessboard without runs. With i = 8 the cell is column 1, row 19, and 8 + 1 is odd, so
        // it gets 14 above the 1 in row 20. ZirksLeft is not touched.
        for (int i = 0; i < count; ++i) {
            const int column = i % BottleColumns + 1;
            const int row = BottleRows - i / BottleColumns;
            PutZirk(game, column, row, (i + i / BottleColumns) % 2 == 0 ? 1 : 14);
        }
    }

    // Presses `key` at the first poll of the bonus box and remembers the screen then.
    void PressAtTheBonusBox(std::string key) {
        // Polls made while zirks remain are ignored, which matters when a whole main loop pass
        // runs before the box. Once the screen is stored the hook does nothing more, so the key is
        // pressed once. The key is captured by value because the hook runs after this method has
        // returned.
        host.OnPoll = [this, key] {
            if (atBonusBox || game.State.ZirksLeft != 0)
                return;
            atBonusBox = game.TheScreen;
            host.Press(key);
        };
    }

    std::optional<platform::EndReason> Complete() {
        return EndOf([this] { game.CompleteLevel(); });
    }

    // Stays empty if the box is never reached.
    std::optional<Screen> atBonusBox;
};

// The moment the last zirk has gone in a landing.
class LevelTest : public BonusFixture {
protected:
    void SetUp() override {
        BonusFixture::SetUp();
        EmptyBottle(game);
        game.State.ZirksLeft = 0;
        // The landed capsule is part of the bottle now; the panel shows the count of 0,
        // and its colour is in force.
        PutCurrent(game, PutMode::Xor);
        game.Current.X = 108;
        game.Current.Y = 10;
        ShowPanel();
    }
};

// The bonus is 1000 less 50 for each piece left and does not fall below 0: 3 pieces give 1000 -
// 150 = 850, 20 give 0, and 33 also give 0 instead of -650.
struct BonusCase {
    int occupied;
    int bonus;
    const char* shown;
};

void PrintTo(const BonusCase& c, std::ostream* os) {
    *os << c.occupied << " pieces left";
}

class BonusTest : public LevelTest, public ::testing::WithParamInterface<BonusCase> {};

TEST_P(BonusTest, TalliesThePiecesLeftAndShowsTheBonusWhileWaiting) {
    const BonusCase& b = GetParam();
    FillCells(b.occupied);
    game.State.Score = 2500;
    ShowPanel();
    PressAtTheBonusBox("x");
    EXPECT_EQ(Complete(), std::nullopt);
    EXPECT_EQ(game.State.Score, 2500 + b.bonus);
    EXPECT_EQ(game.State.KeyString, "x");

    // Must be an ASSERT, since reading an empty optional below would be undefined.
    ASSERT_TRUE(atBonusBox);
    const Screen& s = *atBonusBox;
    for (int x = 125; x <= 193; ++x) {
        EXPECT_EQ(s.Pixel(x, 90), 12);
        EXPECT_EQ(s.Pixel(x, 125), 12);
    }
    for (int y = 90; y <= 125; ++y) {
        EXPECT_EQ(s.Pixel(125, y), 12);
        EXPECT_EQ(s.Pixel(193, y), 12);
    }
    // Lies inside the frame but clear of the text, which starts at x 136, y 96, so it shows the
    // box's black ground.
    EXPECT_EQ(s.Pixel(130, 93), 0);
    EXPECT_TEXT_SHOWN(s, 13, 18, "Bonus:", 11);
    EXPECT_TEXT_SHOWN(s, 15, 18, b.shown, 11);
    // The score shows the bonus only once the next level is set up.
    EXPECT_TEXT_SHOWN(s, 13, 31, "  2,500", 15);
    EXPECT_TEXT_SHOWN(s, 17, 33, " 0 ", 11);
    // Every piece is gone from the bottle around the box.
    for (int y = 10; y <= 189; ++y) {
        for (int x = 108; x <= 211; ++x) {
            if (x < 125 || x > 193 || y < 90 || y > 125) {
                ASSERT_EQ(s.Pixel(x, y), 0) << x << ", " << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pieces, BonusTest,
                         ::testing::Values(BonusCase{0, 1000, " 1000 "}, BonusCase{3, 850, " 850 "},
                                           BonusCase{19, 50, " 50 "}, BonusCase{20, 0, " 0 "},
                                           BonusCase{33, 0, " 0 "}));

TEST_F(LevelTest, ErasesTheCellsOneClockStepApieceTopRowFirst) {
    // Listed out of order, so that the order found can come from the game alone.
    const std::vector<std::pair<int, int>> cells = {{7, 20}, {2, 20}, {5, 12}, {3, 12}, {8, 3}};
    for (const auto& [column, row] : cells)
        PutZirk(game, column, row, 4);
    std::vector<std::pair<int, int>> erased;
    std::vector<float> erasedAt;
    host.OnClock = [&] {
        for (const auto& [column, row] : cells) {
            const Point p = CellToPixel(column, row, game.BottleOrigin);
            const std::pair<int, int> cell{column, row};
            // Samples the middle of the cell at each clock read. A cell is recorded the first time
            // it is black, with the clock value then in force.
            if (game.TheScreen.Pixel(p.X + 6, p.Y + 4) == 0 &&
                std::find(erased.begin(), erased.end(), cell) == erased.end()) {
                erased.push_back(cell);
                erasedAt.push_back(game.TheServices.LastClock);
            }
        }
    };
    PressAtTheBonusBox("x");
    Complete();
    const std::vector<std::pair<int, int>> order = {{8, 3}, {3, 12}, {5, 12}, {2, 20}, {7, 20}};
    EXPECT_EQ(erased, order);
    // Two cells erased between the same two clock reads would carry equal times and fail here.
    for (std::size_t i = 1; i < erasedAt.size(); ++i)
        EXPECT_GT(erasedAt[i], erasedAt[i - 1]) << "cell " << i;
    // The next level's zirks are already in the bottle, but they have no partners, so the links
    // must be 0 throughout.
    for (int row = 1; row <= BottleRows; ++row)
        for (int column = 1; column <= BottleColumns; ++column)
            EXPECT_EQ(game.LinkGrid(column, row), 0);
}

TEST_F(LevelTest, SetsUpTheNextLevel) {
    PressAtTheBonusBox("x");
    EXPECT_EQ(Complete(), std::nullopt);
    EXPECT_EQ(game.State.Level, 2);
    EXPECT_EQ(game.State.ZirksLeft, 6);
    EXPECT_EQ(game.State.ZirkRows, 3);
    // Written as a float sum so that it rounds as the game's own addition does; the nearest float
    // to 2.1 might differ.
    EXPECT_EQ(game.State.FallSpeed, 2.0f + 0.1f);
    EXPECT_EQ(CountZirks(game, 18, 20), 6);
    EXPECT_EQ(CountZirks(game), 6);
    // No capsule is expected: SetUp took it off the screen, and CompleteLevel called by itself
    // does not bring on another.
    EXPECT_EQ(BottleMismatch(game, false), "");
    const Screen& s = game.TheScreen;
    EXPECT_TEXT_SHOWN(s, 13, 31, "  1,000", 15);
    EXPECT_TEXT_SHOWN(s, 17, 33, " 6 ", 11);
    // The level number keeps the zirk count's colour; its label keeps its own.
    EXPECT_TEXT_SHOWN(s, 21, 33, " 2 ", 11);
    EXPECT_TEXT_SHOWN(s, 19, 32, "LEVEL", 15);
}

TEST_F(LevelTest, Level14GivesLevel15With45ZirksInTheLowest15Rows) {
    // Level 15 has three zirks per level, 45, and its 15 rows reach from row 20 up to row 6, so
    // rows 1 to 5 must stay empty.
    game.State.Level = 14;
    PressAtTheBonusBox(KeySpaceString);
    EXPECT_EQ(Complete(), std::nullopt);
    EXPECT_EQ(game.State.Level, 15);
    EXPECT_EQ(game.State.ZirksLeft, 45);
    EXPECT_EQ(game.State.ZirkRows, 15);
    EXPECT_EQ(CountZirks(game, 6, 20), 45);
    EXPECT_EQ(CountZirks(game, 1, 5), 0);
    EXPECT_TEXT_SHOWN(game.TheScreen, 21, 33, " 15 ", 11);
}

TEST_F(LevelTest, TheGameEndsAfterLevel32) {
    game.State.Level = 32;
    game.State.Score = 90000;
    ShowPanel();
    PressAtTheBonusBox("x");
    // The last level still gets its box, its key and its full bonus for an empty bottle, 90000 +
    // 1000, before the game ends.
    EXPECT_EQ(Complete(), platform::EndReason::Completed);
    EXPECT_TRUE(atBonusBox);
    EXPECT_EQ(game.State.Score, 91000);
    EXPECT_EQ(game.State.KeyString, "x");
}

TEST_F(LevelTest, AnExtendedKeyLeavesTheBoxAsAZeroCharacter) {
    PressAtTheBonusBox(KeyRightString);
    EXPECT_EQ(Complete(), std::nullopt);
    // Built by count, since a string made from the literal "\0" would be empty. The check after it
    // shows that no part of the key stays behind to be read as another one.
    EXPECT_EQ(game.State.KeyString, std::string(1, '\0'));
    EXPECT_EQ(host.WaitingKeys(), 0u);
}

// Three zirks of colour 1 in the bottom row and a blue capsule about to close the row.
class LastZirkTest : public BonusFixture {
protected:
    void SetUp() override {
        BonusFixture::SetUp();
        EmptyBottle(game);
        for (int column = 1; column <= 3; ++column)
            PutZirk(game, column, 20, 1);
        game.State.ZirksLeft = 3;
        // Both halves have colour 1, so five equal cells lie in the row. Clearing takes four of
        // them, and the half in column 5 is left to lower the bonus to 950.
        PlaceCapsule(game, 4, 20, 1, 1, 1);
        MakeFallDue(game);
    }
};

TEST_F(LastZirkTest, EscAtTheBonusBoxEndsTheGameOnceTheNextLevelIsDrawn) {
    PressAtTheBonusBox(KeyEscString);
    // The box merely stores the key. The pass acts on it after CompleteLevel has returned, which
    // is why level 2 and a new capsule are in place when the game ends.
    EXPECT_EQ(Pass(), platform::EndReason::Esc);
    EXPECT_TRUE(atBonusBox);
    // 125 for the run, 375 for its zirks, 950 for the half left over.
    EXPECT_EQ(game.State.Score, 1450);
    EXPECT_EQ(game.State.Level, 2);
    EXPECT_EQ(game.State.ZirksLeft, 6);
    EXPECT_EQ(CountZirks(game, 18, 20), 6);
    EXPECT_EQ(game.Current.Row, 1);
    EXPECT_EQ(game.Current.X, 147);
    EXPECT_EQ(BottleMismatch(game), "");
    EXPECT_TEXT_SHOWN(game.TheScreen, 13, 31, "  1,450", 15);
    EXPECT_TEXT_SHOWN(game.TheScreen, 21, 33, " 2 ", 11);
    EXPECT_TEXT_SHOWN(*atBonusBox, 13, 31, "    500", 15);
    EXPECT_TEXT_SHOWN(*atBonusBox, 15, 18, " 950 ", 11);
}

TEST_F(LastZirkTest, SpaceAtTheBonusBoxMakesTheNewCapsuleStepOnTheNextPass) {
    PressAtTheBonusBox(KeySpaceString);
    EXPECT_EQ(Pass(), std::nullopt);
    // This is the state MakeFallDue would produce, so the second pass steps without the test
    // touching the clock or the deadline.
    EXPECT_EQ(game.State.FallDeadline, game.TheServices.LastClock);
    Pass();
    EXPECT_EQ(game.Current.Row, 2);
}

TEST_F(LastZirkTest, AnyOtherKeyAtTheBonusBoxJustGoesOn) {
    PressAtTheBonusBox("q");
    EXPECT_EQ(Pass(), std::nullopt);
    // The key is taken in but moves nothing: the new capsule is still at its starting place,
    // column 4 in row 1.
    EXPECT_EQ(game.State.KeyCode, 'q');
    EXPECT_EQ(game.Current.Row, 1);
    EXPECT_EQ(game.Current.Column, 4);
}

} // namespace
} // namespace zirks::testing
