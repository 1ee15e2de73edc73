/*
 * Drives the game's main loop a pass at a time and checks what it does with the keyboard, the fall
 * deadline and the capsule. The fixture's tests put keys into the host, call Pass and then read
 * the game's state, so the order of presses and passes is part of each case. The last two tests
 * give the host a timed key script instead and look at longer stretches of play: an Esc lost in a
 * fast drop, and a pause.
 */
#include "GameTesting.h"

#include <vector>

namespace zirks::testing {
namespace {

class MainLoopTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        EmptyBottle(game);
        // ZirksLeft at 0 marks a cleared level, so the count is held above zero although the
        // bottle is empty.
        game.State.ZirksLeft = 3;
        game.AfterLanding = [this] { ++landings; };
    }
    int landings = 0;
};

TEST_F(MainLoopTest, OnlyTheFirstOfSeveralWaitingKeysActsAndTheRestAreDiscarded) {
    host.Press(KeyRightString);
    host.Press(KeyLeftString);
    host.Press(KeyLeftString);
    EXPECT_EQ(Pass(), std::nullopt);
    // The capsule starts in column 4: Right alone gives 5, while obeying all three keys would give
    // 3.
    EXPECT_EQ(game.Current.Column, 5);
    EXPECT_EQ(game.State.KeyCode, KeyRight);
    EXPECT_EQ(host.WaitingKeys(), 0u);
}

TEST_F(MainLoopTest, AKeyThatIsNotAControlStillFlushesTheKeyboard) {
    host.Press("a");
    host.Press(KeyRightString);
    host.Press(ExtendedKey(platform::scan::F1));
    EXPECT_EQ(Pass(), std::nullopt);
    EXPECT_EQ(game.State.KeyCode, 97);
    // Still the starting column: the Right waiting behind the "a" was thrown away with the rest,
    // not kept for a later pass.
    EXPECT_EQ(game.Current.Column, 4);
    EXPECT_EQ(host.WaitingKeys(), 0u);
}

TEST_F(MainLoopTest, ExtendedKeysDecodeAsMinusTheirScanCode) {
    host.Press(ExtendedKey(platform::scan::F1));
    Pass();
    // F1 has scan code 59. The minus sign keeps extended keys apart from ordinary characters,
    // whose codes are positive.
    EXPECT_EQ(game.State.KeyCode, -59);
    host.Press(KeyUpString);
    Pass();
    EXPECT_EQ(game.State.KeyCode, KeyUp);
    EXPECT_EQ(game.Current.Horizontal, 0);
}

TEST_F(MainLoopTest, EscEndsTheGameAtOnce) {
    host.Press(KeyEscString);
    EXPECT_EQ(Pass(), platform::EndReason::Esc);
    EXPECT_EQ(game.State.KeyCode, KeyEsc);
}

TEST_F(MainLoopTest, KeyCodeKeepsItsValueOverPassesWithoutAKey) {
    host.Press(KeyRightString);
    Pass();
    // This pass finds no key. It must neither clear KeyCode nor repeat the move, which would take
    // the capsule on to column 6.
    Pass();
    EXPECT_EQ(game.State.KeyCode, KeyRight);
    EXPECT_EQ(game.Current.Column, 5);
}

TEST_F(MainLoopTest, SpaceGivesOneStepOnTheNextPassThenTheUsualPace) {
    host.Press(KeySpaceString);
    Pass();
    // Space itself moves nothing. It pulls the deadline back to the current clock reading, so the
    // fall tick of the next pass finds it due.
    EXPECT_EQ(game.Current.Row, 1);
    EXPECT_EQ(game.State.FallDeadline, game.TheServices.LastClock);
    Pass();
    EXPECT_EQ(game.Current.Row, 2);
    // The next step waits a full interval from the clock reading of this one.
    const float deadline = game.State.FallDeadline;
    EXPECT_EQ(deadline, game.TheServices.LastClock + 1.0f / 3.0f);
    for (;;) {
        Pass();
        // The pass that steps leaves the loop before the assertion, so only passes that left the
        // capsule in row 2 must have read a clock short of the deadline.
        if (game.Current.Row != 2)
            break;
        ASSERT_LT(game.TheServices.LastClock, deadline);
    }
    EXPECT_EQ(game.Current.Row, 3);
}

TEST_F(MainLoopTest, AFastDropStepsEveryPassAndSwallowsEveryKeyEscIncluded) {
    host.Press(KeyDownString);
    Pass();
    EXPECT_EQ(game.State.FastDrop, -1);
    const std::vector<std::string> swallowed = {KeyEscString, KeyRightString, KeyUpString,
                                                KeySpaceString};
    // The Down pass left the capsule in row 1, so 19 passes bring it to row 20, the lowest. The
    // index runs through the four keys in turn: row 2 presses Up, row 3 Space, row 4 Esc.
    for (int row = 2; row <= 20; ++row) {
        host.Press(swallowed[row % swallowed.size()]);
        ASSERT_EQ(Pass(), std::nullopt) << "row " << row;
        EXPECT_EQ(game.Current.Row, row);
        EXPECT_EQ(game.Current.Column, 4);
        EXPECT_EQ(game.Current.Horizontal, -1);
        EXPECT_EQ(host.WaitingKeys(), 0u);
    }
    EXPECT_EQ(landings, 0);
    // Reaching row 20 is not yet landing: it takes one more pass, in which the capsule can't fall
    // further, to land it and end the fast drop.
    Pass();
    EXPECT_EQ(landings, 1);
    EXPECT_EQ(game.State.FastDrop, 0);
    host.Press(KeyEscString);
    EXPECT_EQ(Pass(), platform::EndReason::Esc);
}

TEST_F(MainLoopTest, TheKeyReadInAFastDropsLandingPassMovesTheNewCapsule) {
    // Row 20 is the floor, so the next fall step lands this capsule instead of moving it.
    PlaceCapsule(game, 2, 20, 1);
    game.State.FastDrop = -1;
    host.Press(KeyRightString);
    Pass();
    EXPECT_EQ(landings, 1);
    EXPECT_EQ(game.Current.Row, 1);
    // The new capsule starts in column 4 and the key takes it to 5. The landed one was in column
    // 2, so the move can't have been applied to it.
    EXPECT_EQ(game.Current.Column, 5);
    EXPECT_EQ(game.Current.X, 160);
    EXPECT_EQ(BottleMismatch(game), "");
}

TEST_F(MainLoopTest, TheCapsuleOnTheScreenFollowsEveryCommand) {
    const std::vector<std::string> keys = {
        KeyLeftString,  KeyUpString, KeyLeftString,  KeyLeftString,  KeyLeftString, KeyUpString,
        KeyRightString, KeyUpString, KeySpaceString, KeyRightString, KeyUpString,   KeyRightString};
    Snapshot();
    for (const std::string& key : keys) {
        host.Press(key);
        Pass();
        // An extended key starts with a zero character, so its last one is printed: 72 for Up.
        EXPECT_EQ(CapsuleMismatch(), "") << "after key " << static_cast<int>(key.back());
        const Point pixel = CellToPixel(game.Current.Column, game.Current.Row, {108, 10});
        EXPECT_EQ(game.Current.X, pixel.X);
        EXPECT_EQ(game.Current.Y, pixel.Y);
    }
    EXPECT_EQ(landings, 0);
}

TEST(MainLoopScript, EscPressedDuringAFastDropIsLostAndTheNextEscEnds) {
    // The three early Escs arrive while the drop is under way. At a third of a second a row, the
    // next capsule falls only about nine rows before the Esc at 3 seconds, so just one landing is
    // counted.
    TestHost host("0 Down\n0.01 Esc\n0.02 Esc\n0.03 Esc\n3 Esc\n");
    Game game{host};
    int landings = 0;
    EXPECT_EQ(PlayGame(game, 1, [&] { ++landings; }), platform::EndReason::Esc);
    EXPECT_EQ(landings, 1);
    EXPECT_GE(host.ElapsedMs(), 3000);
}

// The PC's Pause key: the game stands still while the time of day runs on, and on
// resuming the overdue fall deadline brings one step, not the steps the pause took.
TEST(PauseTest, AfterALongPauseTheCapsuleFallsOneRowAndNoMore) {
    // The pause begins at 0.2 seconds, before the first fall step is due at about 0.33, and the
    // "x" at 30 seconds ends it.
    TestHost host("0.2 Pause\n30 x\n");
    Game game(host);
    game.StartUp();
    ASSERT_EQ(game.Current.Row, 1);
    std::int16_t rowBefore = 0;
    float clockBefore = 0.0f;
    bool stepped = false;
    while (!stepped) {
        rowBefore = game.Current.Row;
        // Read before the pass, this shows that the pass which stepped began before the pause and
        // came out after it.
        clockBefore = game.TheServices.ClockSeconds();
        game.MainLoopPass();
        stepped = game.Current.Row != rowBefore;
        ASSERT_LT(host.ElapsedMs(), 31000);
    }
    // The first step after the start came after the pause, one row and no landing.
    EXPECT_GE(host.ElapsedMs(), 30000);
    EXPECT_EQ(rowBefore, 1);
    EXPECT_EQ(game.Current.Row, 2);
    EXPECT_EQ(game.State.Landed, 0);
    EXPECT_LT(clockBefore, 43200.5f);
    // The next step waits a whole fall interval from the resumption, and the swallowed
    // key never reached the game.
    EXPECT_GT(game.State.FallDeadline, 43230.2f);
    EXPECT_EQ(game.State.KeyCode, 0);
}

} // namespace
} // namespace zirks::testing
