/*
 * Checks the three commands that move the falling capsule: left, right and turn. Each table case
 * arranges a bottle, gives one command and compares the capsule with a computed expectation, then
 * the screen with the background remembered before the command. A refused command must leave
 * everything as it was. The tests after the table make several turns in a row and compare the
 * pictures.
 */
#include "GameTesting.h"
#include <ostream>

#include <utility>
#include <vector>

namespace zirks::testing {
namespace {

enum class Command { Left, Right, Turn };

// Column and row name the capsule's left half when it lies (odd orientation) and its upper half
// when it stands (even orientation).
struct MoveCase {
    const char* name;
    int column, row, orientation;
    // Cells filled before the command, as column and row.
    std::vector<std::pair<int, int>> taken;
    Command command;
    bool allowed;
};

// Prints the name alone; otherwise GoogleTest would dump the bytes of the struct, pointers
// included.
void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.name;
}

// Where the capsule should be after an allowed command.
Capsule Moved(Capsule c, Command command) {
    switch (command) {
    case Command::Left:
        c.Column = static_cast<std::int16_t>(c.Column - 1);
        // A column is 13 pixels wide, and the pixel place has to move together with the column.
        c.X = static_cast<std::int16_t>(c.X - 13);
        break;
    case Command::Right:
        c.Column = static_cast<std::int16_t>(c.Column + 1);
        c.X = static_cast<std::int16_t>(c.X + 13);
        break;
    case Command::Turn:
        // Runs 1, 2, 3, 4 and back to 1: 4 % 4 + 1 = 1. The column, row and pixel place stay,
        // because the left or upper cell is the one the capsule turns about.
        c.Orientation = static_cast<std::int16_t>(c.Orientation % 4 + 1);
        c.Horizontal = static_cast<std::int16_t>(c.Horizontal != 0 ? 0 : -1);
        break;
    }
    return c;
}

// Leaves out colours and sprite slots; a wrong sprite shows up in the screen comparisons instead.
void ExpectSameCapsule(const Capsule& expected, const Capsule& actual) {
    EXPECT_EQ(expected.Column, actual.Column);
    EXPECT_EQ(expected.Row, actual.Row);
    EXPECT_EQ(expected.X, actual.X);
    EXPECT_EQ(expected.Y, actual.Y);
    EXPECT_EQ(expected.Orientation, actual.Orientation);
    EXPECT_EQ(expected.Horizontal, actual.Horizontal);
}

class MoveTest : public GameTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTest, MovesOrRefusesAndShowsTheCapsuleWhereItIs) {
    const MoveCase& m = GetParam();
    EmptyBottle(game);
    for (const auto& [column, row] : m.taken)
        PutZirk(game, column, row, 14);
    PlaceCapsule(game, m.column, m.row, m.orientation);
    // Has to follow the placing of zirks and capsule, so that the background holds the zirks and
    // the capsule is taken out at its right place.
    Snapshot();
    const Capsule before = game.Current;
    // Copied so the checks can show that a command leaves the fall deadline, the fast drop and the
    // landing flag alone.
    const GameState state = game.State;

    switch (m.command) {
    case Command::Left:
        game.MoveLeft();
        break;
    case Command::Right:
        game.MoveRight();
        break;
    case Command::Turn:
        game.Rotate();
        break;
    }

    ExpectSameCapsule(m.allowed ? Moved(before, m.command) : before, game.Current);
    EXPECT_EQ(state.FallDeadline, game.State.FallDeadline);
    EXPECT_EQ(state.FastDrop, game.State.FastDrop);
    EXPECT_EQ(state.Landed, game.State.Landed);
    // Also catches a refused command that erased the capsule or drew it twice.
    EXPECT_EQ(CapsuleMismatch(), "");
}

// A capsule lying in column 7 also fills column 8 and so touches the right wall; a standing one
// gets there only in column 8. Moving a standing capsule needs both cells beside it: at (4, 5)
// going right, these are (5, 5) and (5, 6). A turn needs one cell: to the right of the upper half
// when standing, below the left half when lying. That is why a capsule lying in row 20 cannot
// turn.
const MoveCase moveCases[] = {
    // Across the empty bottle from the entry, one column a press, to either wall.
    {"LyingRightFromTheEntry", 4, 1, 1, {}, Command::Right, true},
    {"LyingRightIntoColumn7", 5, 1, 1, {}, Command::Right, true},
    {"LyingRightToTheWall", 6, 1, 1, {}, Command::Right, true},
    {"LyingAtTheRightWall", 7, 1, 1, {}, Command::Right, false},
    {"LyingLeftFromTheRightWall", 7, 1, 1, {}, Command::Left, true},
    {"LyingLeftFromTheEntry", 4, 1, 1, {}, Command::Left, true},
    {"LyingLeftToTheWall", 2, 1, 1, {}, Command::Left, true},
    {"LyingAtTheLeftWall", 1, 1, 1, {}, Command::Left, false},
    {"LyingRightIntoColumn8", 6, 5, 1, {}, Command::Right, true},
    {"LyingAgainstTheRightWall", 7, 5, 1, {}, Command::Right, false},
    {"LyingRightTestsTheCellItMovesInto", 5, 5, 3, {{7, 5}}, Command::Right, false},
    {"LyingRightIgnoresTheRowBelow", 5, 5, 1, {{7, 6}, {6, 6}}, Command::Right, true},
    {"LyingInColumn1", 1, 5, 1, {}, Command::Left, false},
    {"LyingLeftIntoColumn1", 2, 5, 3, {}, Command::Left, true},
    {"LyingLeftTestsTheCellItMovesInto", 3, 5, 1, {{2, 5}}, Command::Left, false},
    {"StandingRightIntoColumn8", 7, 5, 2, {}, Command::Right, true},
    {"StandingInColumn8", 8, 5, 4, {}, Command::Right, false},
    {"StandingBlockedOnlyAtItsLowerRight", 4, 5, 2, {{5, 6}}, Command::Right, false},
    {"StandingBlockedOnlyAtItsUpperRight", 4, 5, 2, {{5, 5}}, Command::Right, false},
    {"StandingBlockedOnlyAtItsLowerLeft", 4, 5, 4, {{3, 6}}, Command::Left, false},
    {"StandingBlockedOnlyAtItsUpperLeft", 4, 5, 4, {{3, 5}}, Command::Left, false},
    {"StandingInColumn1", 1, 5, 2, {}, Command::Left, false},
    {"StandingInTheBottomRowsMovesRight", 3, 19, 2, {}, Command::Right, true},
    {"StandingInColumn8CannotTurn", 8, 5, 2, {}, Command::Turn, false},
    {"StandingInColumn7Turns", 7, 5, 2, {}, Command::Turn, true},
    {"StandingInColumn7TurnsOnlyIntoAFreeCell", 7, 5, 4, {{8, 5}}, Command::Turn, false},
    {"StandingTurnIgnoresTheCellBelowRight", 3, 5, 4, {{4, 6}}, Command::Turn, true},
    {"LyingInRow20CannotTurn", 3, 20, 1, {}, Command::Turn, false},
    {"LyingInRow19Turns", 3, 19, 3, {}, Command::Turn, true},
    {"LyingInRow19TurnsOnlyIntoAFreeCell", 3, 19, 1, {{3, 20}}, Command::Turn, false},
    {"LyingTurnIgnoresTheCellBelowRight", 3, 10, 1, {{4, 11}}, Command::Turn, true},
    {"LyingInColumn7Turns", 7, 1, 3, {}, Command::Turn, true},
};

// GoogleTest needs these names to be unique and made of letters and digits, so new cases must keep
// to that.
INSTANTIATE_TEST_SUITE_P(Commands, MoveTest, ::testing::ValuesIn(moveCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(GameTest, FourTurnsBringTheCapsuleBack) {
    EmptyBottle(game);
    // Two different colours are used so that swapped halves would show in the picture.
    PlaceCapsule(game, 4, 8, 3, 1, 14);
    const Screen start = game.TheScreen;
    const Capsule before = game.Current;
    for (int turn = 1; turn <= 4; ++turn) {
        game.Rotate();
        // Starting at 3, the turns give 4, 1, 2 and 3.
        EXPECT_EQ(game.Current.Orientation, (before.Orientation + turn - 1) % 4 + 1);
    }
    ExpectSameCapsule(before, game.Current);
    EXPECT_EQ(ScreenDifference(start, game.TheScreen), "");
}

// With equal colours the slots for (a, b) and (b, a) are the same, so orientations 1 and 3 share
// one picture and 2 and 4 the other.
TEST_F(GameTest, ASingleColouredCapsuleLooksTheSameAfterTwoTurns) {
    EmptyBottle(game);
    PlaceCapsule(game, 4, 8, 1, 4, 4);
    const Screen lying = game.TheScreen;
    game.Rotate();
    const Screen standing = game.TheScreen;
    game.Rotate();
    EXPECT_EQ(game.Current.Orientation, 3);
    EXPECT_EQ(ScreenDifference(lying, game.TheScreen), "");
    game.Rotate();
    EXPECT_EQ(ScreenDifference(standing, game.TheScreen), "");
}

TEST_F(GameTest, ATurnShowsColourAOnTopThenOnTheRight) {
    EmptyBottle(game);
    PlaceCapsule(game, 4, 8, 1, 1, 14);
    game.Rotate();
    // Colours 1 and 14 are of kinds 1 and 3. The standing sprite lies SpriteSlotWords after the
    // lying one of the same pair.
    EXPECT_EQ(game.Current.Slot(), HorizontalSlot(1, 3) + SpriteSlotWords);
    game.Rotate();
    // The kinds have changed places: colour B is now on the left.
    EXPECT_EQ(game.Current.Slot(), HorizontalSlot(3, 1));
    EXPECT_EQ(BottleMismatch(game), "");
}

} // namespace
} // namespace zirks::testing
