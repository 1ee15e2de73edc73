/*
 * Drives FallTick through single steps, landings, fast drops and blocked endings on a scripted
 * host. A test arranges the bottle and the capsule, DueTick sets the deadline to the last clock
 * read and makes one call, and grids, score and screen are compared afterwards. A call that acts
 * either moves the capsule one row or lands it. A landing writes the halves, resolves the runs,
 * refreshes the panel and tests the entry before the level can be completed.
 */
#include "GameTesting.h"
#include <ostream>

#include <optional>

namespace zirks::testing {
namespace {

// A started game with an empty bottle and zirks still to clear, so that a landing goes
// on with the next capsule.
class FallTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        EmptyBottle(game);
        game.State.ZirksLeft = 3;
        // A landing that blocks the entry ends the game before this hook runs, so the count stays
        // 0 there.
        game.AfterLanding = [this] { ++landings; };
    }

    // Turns an end of the game inside the call into a value; nullopt means that play goes on.
    std::optional<platform::EndReason> Tick() {
        return EndOf([this] { game.FallTick(); });
    }

    std::optional<platform::EndReason> DueTick() {
        MakeFallDue(game);
        return Tick();
    }

    int landings = 0;
};

TEST_F(FallTest, DoesNothingBeforeTheDeadline) {
    const Screen before = game.TheScreen;
    const float deadline = game.State.FallDeadline;
    game.FallTick();
    EXPECT_EQ(game.Current.Row, 1);
    EXPECT_EQ(game.State.FallDeadline, deadline);
    EXPECT_EQ(ScreenDifference(before, game.TheScreen), "");
}

TEST_F(FallTest, ADueStepMovesOneRowAndSetsTheNextDeadline) {
    // The snapshot from GameTest::SetUp predates EmptyBottle, so CapsuleMismatch would compare
    // with an outdated background.
    Snapshot();
    DueTick();
    EXPECT_EQ(game.Current.Row, 2);
    EXPECT_EQ(game.Current.Y, 19);
    // The sum is kept in float, since a third computed in double would not compare equal.
    EXPECT_EQ(game.State.FallDeadline, game.TheServices.LastClock + 1.0f / 3.0f);
    EXPECT_EQ(CapsuleMismatch(), "");
    EXPECT_EQ(landings, 0);
}

TEST_F(FallTest, ALyingCapsuleInRow19StepsOnceMoreAndLandsOnTheNextDueTick) {
    PlaceCapsule(game, 3, 19, 1, 1, 4);
    // Copied before the ticks, because the landing turns Next into Current and draws a new Next.
    const Capsule next = game.Next;
    DueTick();
    EXPECT_EQ(game.Current.Row, 20);
    EXPECT_EQ(game.Current.Y, 181);
    // Reaching the bottom row is not yet a landing: the grid stays empty until a due tick finds no
    // room below.
    EXPECT_EQ(game.ColourGrid(3, 20), 0);
    EXPECT_EQ(landings, 0);

    DueTick();
    EXPECT_EQ(landings, 1);
    EXPECT_EQ(game.ColourGrid(3, 20), 1);
    EXPECT_EQ(game.ColourGrid(4, 20), 4);
    EXPECT_EQ(game.LinkGrid(3, 20), LeftHalf);
    EXPECT_EQ(game.LinkGrid(4, 20), RightHalf);
    const Capsule& c = game.Current;
    EXPECT_EQ(c.Column, 4);
    EXPECT_EQ(c.Row, 1);
    // Columns are 13 pixels apart from x 108, so column 4 starts at 108 + 3 * 13 = 147.
    EXPECT_EQ(c.X, 147);
    EXPECT_EQ(c.Y, 10);
    EXPECT_EQ(c.Horizontal, -1);
    EXPECT_EQ(c.Orientation, next.Orientation);
    EXPECT_EQ(c.ColourA, next.ColourA);
    EXPECT_EQ(c.ColourB, next.ColourB);
    EXPECT_EQ(c.SpriteSlots, next.SpriteSlots);
    EXPECT_EQ(game.State.Landed, 0);
    EXPECT_EQ(BottleMismatch(game), "");
}

// First is the left or upper cell and second its partner, whichever colour lies there. Orientation
// 3 is 1 turned round, so colour B comes first and the pair reads 4, 1. The row must leave no room
// below, 20 when lying and 19 when standing, because the test makes a single tick.
struct LandingCase {
    int orientation;
    int row;
    int firstColour, secondColour;
    int firstLink, secondLink;
};

void PrintTo(const LandingCase& c, std::ostream* os) {
    *os << "orientation " << c.orientation << " in row " << c.row;
}

class LandingTest : public FallTest, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(LandingTest, WritesTheHalvesByOrientation) {
    const LandingCase& l = GetParam();
    // Colour A is 1 and colour B 4 throughout.
    PlaceCapsule(game, 3, l.row, l.orientation, 1, 4);
    const bool lying = l.orientation % 2 == 1;
    DueTick();
    ASSERT_EQ(landings, 1);
    EXPECT_EQ(game.ColourGrid(3, l.row), l.firstColour);
    EXPECT_EQ(game.LinkGrid(3, l.row), l.firstLink);
    const int column = lying ? 4 : 3;
    const int row = lying ? l.row : l.row + 1;
    EXPECT_EQ(game.ColourGrid(column, row), l.secondColour);
    EXPECT_EQ(game.LinkGrid(column, row), l.secondLink);
    EXPECT_EQ(BottleMismatch(game), "");
}

INSTANTIATE_TEST_SUITE_P(Orientations, LandingTest,
                         ::testing::Values(LandingCase{1, 20, 1, 4, LeftHalf, RightHalf},
                                           LandingCase{2, 19, 1, 4, TopHalf, BottomHalf},
                                           LandingCase{3, 20, 4, 1, LeftHalf, RightHalf},
                                           LandingCase{4, 19, 4, 1, TopHalf, BottomHalf}),
                         [](const auto& caseInfo) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique.
                             return "Orientation" + std::to_string(caseInfo.param.orientation);
                         });

TEST_F(FallTest, AStandingCapsuleLandsOnThePieceUnderItsLowerHalf) {
    // Row counts the upper half, so after one step the lower half is in row 11, right above the
    // zirk. Its colour 14 under two halves of colour 1 makes no run that would clear the cells
    // checked.
    PutZirk(game, 5, 12, 14);
    PlaceCapsule(game, 5, 9, 2, 1, 1);
    DueTick();
    EXPECT_EQ(game.Current.Row, 10);
    EXPECT_EQ(landings, 0);
    DueTick();
    EXPECT_EQ(landings, 1);
    EXPECT_EQ(game.ColourGrid(5, 10), 1);
    EXPECT_EQ(game.ColourGrid(5, 11), 1);
    EXPECT_EQ(BottleMismatch(game), "");
}

TEST_F(FallTest, ALyingCapsuleLandsWhenEitherCellBelowIsTaken) {
    for (int column : {3, 4}) {
        // Otherwise the zirk left at (3, 15) would stop the second capsule too and hide whether
        // column 4 is looked at.
        EmptyBottle(game);
        PutZirk(game, column, 15, 14);
        PlaceCapsule(game, 3, 14, 1, 4, 4);
        landings = 0;
        DueTick();
        EXPECT_EQ(landings, 1) << column;
        EXPECT_EQ(game.ColourGrid(3, 14), 4) << column;
    }
}

TEST_F(FallTest, AFastDropStepsOnEveryCallWhateverTheClockSays) {
    game.State.FastDrop = -1;
    // Nineteen calls take the lying capsule from row 1 to row 20 and the twentieth lands it. The
    // landing has to reset FastDrop, or the next capsule would go on dropping.
    for (int row = 2; row <= 20; ++row) {
        game.FallTick();
        EXPECT_EQ(game.Current.Row, row);
    }
    EXPECT_EQ(landings, 0);
    game.FallTick();
    EXPECT_EQ(landings, 1);
    EXPECT_EQ(game.State.FastDrop, 0);
    EXPECT_EQ(game.Current.Row, 1);
}

TEST_F(FallTest, ALandingShowsTheNewScoreAndZirkCount) {
    PutZirk(game, 1, 20, 4);
    PutZirk(game, 2, 20, 4);
    // Stands apart from the run, so 3 less the two cleared leaves 1 and the level goes on. The
    // score is 125 for the run and 125 for each of its two zirks, 375 in all.
    PutZirk(game, 8, 20, 1);
    PlaceCapsule(game, 3, 20, 1, 4, 4);
    DueTick();
    EXPECT_EQ(game.State.Score, 375);
    EXPECT_EQ(game.State.ZirksLeft, 1);
    EXPECT_TEXT_SHOWN(game.TheScreen, 13, 31, "    375", 15);
    EXPECT_TEXT_SHOWN(game.TheScreen, 17, 33, " 1 ", 11);
    EXPECT_EQ(game.TheScreen.TextColour(), 11);
    EXPECT_EQ(BottleMismatch(game), "");
}

TEST_F(FallTest, ANewDeadlineIsSetBeforeTheBottleIsResolved) {
    PutZirk(game, 1, 20, 4);
    PutZirk(game, 2, 20, 4);
    PutZirk(game, 8, 20, 1);
    // The capsule has to close a run of four: its flashes read the clock again, so a deadline set
    // after them would come out later than the one expected.
    PlaceCapsule(game, 3, 20, 1, 4, 4);
    MakeFallDue(game);
    // The deadline is taken from the last clock read before the landing is written into
    // the bottle: the first read that finds the capsule in the grid sees it as the last.
    float deadlineRead = 0.0f;
    bool written = false;
    host.OnClock = [&] {
        if (!written && game.ColourGrid(3, 20) != 0) {
            written = true;
            deadlineRead = game.TheServices.LastClock;
        }
    };
    game.FallTick();
    ASSERT_TRUE(written);
    EXPECT_EQ(game.State.FallDeadline, deadlineRead + 1.0f / 3.0f);
    // If the clock stood still while the run was resolved, either order would give the same
    // deadline and the check above would prove nothing.
    EXPECT_GT(game.TheServices.LastClock, deadlineRead);
}

TEST_F(FallTest, ACapsuleLandingInTheEntryEndsTheGame) {
    // Alternating colours keep the full column free of runs, and the waiting capsule in row 1 has
    // no room for a step.
    for (int row = 2; row <= 20; ++row)
        PutZirk(game, 4, row, row % 2 == 0 ? 1 : 4);
    EXPECT_EQ(DueTick(), platform::EndReason::Blocked);
    EXPECT_EQ(landings, 0);
}

TEST_F(FallTest, AHalfLeftInTheEntryEndsTheGame) {
    // Holds the standing capsule in rows 1 and 2, so its upper half stays at (5, 1). Column 5
    // belongs to the entry as well, since a new capsule lies across columns 4 and 5.
    PutZirk(game, 5, 3, 14);
    PlaceCapsule(game, 5, 1, 2, 1, 4);
    EXPECT_EQ(DueTick(), platform::EndReason::Blocked);
}

TEST_F(FallTest, TheEntryIsTestedBeforeTheLevelIsCompleted) {
    // The landing clears the last three zirks with the capsule's left half; its right
    // half stays in the entry on a full column.
    for (int row = 2; row <= 4; ++row)
        PutZirk(game, 4, row, 1);
    // Plain pieces instead of zirks keep the zirk count at exactly three, and 14 in row 2 leaves
    // the right half without a run. They are not drawn, so this test compares the panel and not
    // the bottle.
    for (int row = 2; row <= 20; ++row) {
        game.ColourGrid(5, row) = row % 2 == 0 ? 14 : 4;
        game.LinkGrid(5, row) = NoPartner;
    }
    game.State.ZirksLeft = 3;
    PlaceCapsule(game, 4, 1, 1, 1, 4);
    int polls = 0;
    host.OnPoll = [&] { ++polls; };
    EXPECT_EQ(DueTick(), platform::EndReason::Blocked);
    EXPECT_EQ(game.State.ZirksLeft, 0);
    EXPECT_EQ(game.State.Score, 500);
    EXPECT_EQ(polls, 0) << "the bonus box waited for a key";
    EXPECT_TEXT_SHOWN(game.TheScreen, 13, 31, "    500", 15);
    EXPECT_TEXT_SHOWN(game.TheScreen, 17, 33, " 0 ", 11);
}

TEST_F(FallTest, AGameSetToAnothersPositionPlaysOnAsThatOneDoes) {
    // A landing that clears a run, so that the flashes read the clock and the next
    // capsule's colours come from the random numbers.
    for (int column = 1; column <= 3; ++column)
        PutZirk(game, column, 20, 1);
    game.State.ZirksLeft = 10;
    // From row 19 the two ticks below are one step and one landing, where the left half completes
    // four cells of colour 1 in row 20.
    PlaceCapsule(game, 4, 19, 1, 1, 4);
    TestHost otherHost;
    Game other(otherHost);
    other.StartUp();
    other.TakePositionOf(game);
    for (Game* played : {&game, &other}) {
        for (int step = 0; step < 2; ++step) {
            MakeFallDue(*played);
            EndOf([played] { played->FallTick(); });
        }
    }
    EXPECT_EQ(other.State.Score, game.State.Score);
    // Shows that the run was really cleared, so the equal scores are not just two zeros.
    EXPECT_GT(game.State.Score, 0);
    EXPECT_EQ(other.ColourGrid, game.ColourGrid);
    EXPECT_EQ(other.LinkGrid, game.LinkGrid);
    EXPECT_EQ(other.Next.ColourA, game.Next.ColourA);
    EXPECT_EQ(other.TheServices.RandomState, game.TheServices.RandomState);
    EXPECT_EQ(ScreenDifference(game.TheScreen, other.TheScreen), "");
}

} // namespace
} // namespace zirks::testing
