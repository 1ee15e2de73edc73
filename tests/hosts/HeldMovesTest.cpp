/*
 * Tests how a held move turns into repeated presses, with a delay of 300 ms and then a repeat
 * every 60 ms. Times are passed in by hand, so nothing waits. Held and Repeat append to one list
 * that is never cleared, so each expected size is a running total.
 */
#include "hosts/common/HeldMoves.h"

#include <gtest/gtest.h>

namespace zirks::hosts {
namespace {

using namespace std::chrono_literals;
using platform::Action;
using Clock = HeldMoves::Clock;

// The hour keeps every test time away from the clock's zero point.
Clock::time_point At(std::chrono::milliseconds ms) {
    return Clock::time_point{} + 1h + ms;
}

TEST(HeldMoves, AHeldMoveRepeatsAfterTheDelayThenSteadily) {
    HeldMoves moves(300ms, 60ms);
    std::vector<Action> pressed;
    moves.Held(Action::Left, true, At(0ms), pressed);
    moves.Held(Action::Left, true, At(10ms), pressed); // still held: no second press
    EXPECT_EQ(pressed, std::vector<Action>{Action::Left});
    EXPECT_EQ(moves.NextRepeat(), At(300ms));
    struct Case {
        std::chrono::milliseconds at;
        std::size_t presses;
    };
    // Due at 300, 360, 420; after a long wait one repeat, then 60 ms from then.
    for (const Case c : {Case{299ms, 1}, Case{300ms, 2}, Case{359ms, 2}, Case{360ms, 3},
                         Case{1000ms, 4}, Case{1001ms, 4}, Case{1060ms, 5}}) {
        moves.Repeat(At(c.at), pressed);
        EXPECT_EQ(pressed.size(), c.presses) << c.at.count();
    }
    // Letting go adds no press and cancels the pending repeat, so the call at 5000 ms leaves the
    // total at 5.
    moves.Held(Action::Left, false, At(1070ms), pressed);
    EXPECT_FALSE(moves.NextRepeat());
    moves.Repeat(At(5000ms), pressed);
    EXPECT_EQ(pressed.size(), 5u);
}

TEST(HeldMoves, LeftAndRightRepeatEachOnItsOwnTime) {
    HeldMoves moves(300ms, 60ms);
    std::vector<Action> pressed;
    moves.Held(Action::Left, true, At(0ms), pressed);
    moves.Held(Action::Right, true, At(100ms), pressed);
    EXPECT_EQ(moves.NextRepeat(), At(300ms));
    // Left goes before its repeat at 300 ms, which leaves Right's, due at 100 + 300 = 400 ms.
    moves.Held(Action::Left, false, At(200ms), pressed);
    EXPECT_EQ(moves.NextRepeat(), At(400ms));
    moves.Repeat(At(400ms), pressed);
    EXPECT_EQ(pressed, (std::vector<Action>{Action::Left, Action::Right, Action::Right}));
}

} // namespace
} // namespace zirks::hosts
