/*
 * Checks what StartUp leaves in the game's state, bottle and screen, and how fast the first
 * capsule then falls. The GameTest cases look at a game that is already started; the others build
 * a TestHost, put a Game on it and call StartUp themselves. Whatever StartUp is to act on or
 * report to, such as StartingLevel or the OnClock hook, has to be set before that call. Speeds and
 * deadlines are compared as exact floats, so the expected values are worked out in float
 * arithmetic too.
 */
#include "GameTesting.h"
#include <ostream>

#include <stdexcept>
#include <vector>

namespace zirks::testing {
namespace {

TEST_F(GameTest, StartsLevel1WithTheCapsuleAtTheEntry) {
    EXPECT_EQ(game.State.Level, 1);
    EXPECT_EQ(game.State.FallSpeed, 2.0f);
    EXPECT_EQ(game.State.SpeedStep, 0.1f);
    EXPECT_EQ(game.State.ZirksLeft, 3);
    EXPECT_EQ(game.State.ZirkRows, 2);
    EXPECT_EQ(game.State.Score, 0);
    EXPECT_EQ(game.State.FastDrop, 0);
    EXPECT_EQ(game.State.Landed, 0);
    EXPECT_EQ(game.BottleOrigin, (Point{108, 10}));

    const Capsule& c = game.Current;
    EXPECT_EQ(c.Column, 4);
    EXPECT_EQ(c.Row, 1);
    EXPECT_EQ(c.X, 147);
    EXPECT_EQ(c.Y, 10);
    EXPECT_EQ(c.Horizontal, -1);
    EXPECT_TRUE(c.Orientation == 1 || c.Orientation == 3);
    EXPECT_TRUE(game.Next.Orientation == 1 || game.Next.Orientation == 3);

    // Two rows of zirks are rows 19 and 20, the lowest. The same count over the whole bottle on
    // the next line shows that none lies higher up.
    EXPECT_EQ(CountZirks(game, 19, 20), 3);
    EXPECT_EQ(CountZirks(game), 3);
    EXPECT_EQ(BottleMismatch(game), "");
    // The wait for a row is 1 / (FallSpeed + 1) seconds, so a speed of 2.0 gives a third of a
    // second after the last clock read.
    EXPECT_EQ(game.State.FallDeadline, game.TheServices.LastClock + 1.0f / 3.0f);
}

TEST_F(GameTest, ThePreviewShowsTheNextCapsuleInItsOwnOrientation) {
    // The block is drawn once more on a copy of the screen. If the preview already shows it at
    // that place, drawing it again changes nothing and the two screens stay equal.
    Screen expected = game.TheScreen;
    expected.PutBlock(257, 37, SheetBlock(game.Sheet, game.Next.Slot()), PutMode::Copy);
    EXPECT_EQ(ScreenDifference(expected, game.TheScreen), "");
}

TEST_F(GameTest, ThePanelsShowTheirLabelsAndValues) {
    const Screen& s = game.TheScreen;
    EXPECT_TEXT_SHOWN(s, 3, 33, "NEXT", 15);
    EXPECT_TEXT_SHOWN(s, 11, 32, "SCORE", 15);
    EXPECT_TEXT_SHOWN(s, 13, 31, "      0", 15);
    EXPECT_TEXT_SHOWN(s, 15, 32, "ZIRKS", 10);
    EXPECT_TEXT_SHOWN(s, 17, 33, " 3 ", 11);
    EXPECT_TEXT_SHOWN(s, 19, 32, "LEVEL", 15);
    EXPECT_TEXT_SHOWN(s, 21, 33, " 1 ", 15);
    EXPECT_EQ(s.TextColour(), 15);
}

TEST(StartUp, BuildsTheScreenBehindABlackPaletteAndShowsItAtOnce) {
    TestHost host;
    Game game{host};
    std::vector<std::array<std::uint8_t, 16>> seen;
    // The hook runs before each clock read is answered, so every entry is the palette in force at
    // that moment of StartUp.
    host.OnClock = [&] { seen.push_back(game.TheScreen.Palette()); };
    game.StartUp();

    // With fewer than two reads the loop below would have nothing to check and the test would
    // prove nothing about the black palette.
    ASSERT_GE(seen.size(), 2u);
    std::array<std::uint8_t, 16> black{};
    std::array<std::uint8_t, 16> identity{};
    for (int a = 0; a < 16; ++a)
        identity[a] = static_cast<std::uint8_t>(a);
    // Every clock read of the capsule choices and the zirks comes behind the black palette;
    // the last one, for the first fall deadline, after the screen is shown.
    for (std::size_t read = 0; read + 1 < seen.size(); ++read)
        EXPECT_EQ(seen[read], black) << "clock read " << read;
    EXPECT_EQ(seen.back(), identity);
    EXPECT_EQ(game.TheScreen.Palette(), identity);
}

// What a starting level should give. In these cases the zirks number three a level up to 45 at
// level 15, then four more a level: 45 + 4 * 17 = 113 at level 32. The rows stay at 15 from level
// 14 on.
struct LevelCase {
    int level;
    int zirks;
    int rows;
    const char* levelField;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter; otherwise a failure
// would show the raw bytes of the struct.
void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << "level " << c.level;
}

class StartingLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(StartingLevelTest, StartsWithTheZirksRowsAndSpeedOfThatLevel) {
    const LevelCase& l = GetParam();
    TestHost host;
    Game game{host};
    game.StartingLevel = static_cast<std::int16_t>(l.level);
    game.StartUp();

    // The step is added once per level passed, not multiplied, because repeated float addition can
    // round differently and the comparison below is exact.
    float speed = 2.0f;
    for (int passed = 1; passed < l.level; ++passed)
        speed += 0.1f;
    EXPECT_EQ(game.State.Level, l.level);
    EXPECT_EQ(game.State.ZirksLeft, l.zirks);
    EXPECT_EQ(game.State.ZirkRows, l.rows);
    EXPECT_EQ(game.State.FallSpeed, speed);
    EXPECT_EQ(game.State.Score, 0);
    // Row 20 is the lowest, so 15 rows begin at row 21 - 15 = 6.
    EXPECT_EQ(CountZirks(game, 21 - l.rows, 20), l.zirks);
    EXPECT_EQ(CountZirks(game), l.zirks);
    EXPECT_EQ(game.State.FallDeadline, game.TheServices.LastClock + 1.0f / (speed + 1.0f));
    EXPECT_TEXT_SHOWN(game.TheScreen, 21, 33, l.levelField, 15);
    EXPECT_EQ(BottleMismatch(game), "");
}

INSTANTIATE_TEST_SUITE_P(Levels, StartingLevelTest,
                         ::testing::Values(LevelCase{1, 3, 2, " 1 "}, LevelCase{2, 6, 3, " 2 "},
                                           LevelCase{14, 42, 15, " 14 "},
                                           LevelCase{15, 45, 15, " 15 "},
                                           LevelCase{16, 49, 15, " 16 "},
                                           LevelCase{32, 113, 15, " 32 "}));

TEST(StartUp, AStartingLevelOutsideTheGameIsRefused) {
    // 0 and 33 lie just outside the range; levels 1 and 32 are both accepted in the cases above.
    for (int level : {0, 33, -1}) {
        TestHost host;
        Game game{host};
        game.StartingLevel = static_cast<std::int16_t>(level);
        EXPECT_THROW(game.StartUp(), std::invalid_argument) << level;
    }
}

TEST(StartUp, FallsAboutThreeRowsASecondAtLevel1) {
    TestHost host;
    Game game{host};
    game.StartUp();
    std::vector<std::int64_t> stepsAt;
    while (game.Current.Row < 8) {
        const int row = game.Current.Row;
        game.MainLoopPass();
        if (game.Current.Row != row)
            stepsAt.push_back(host.ElapsedMs());
    }
    // A third of a second on a clock that moves in steps of 55 ms and is read in single
    // precision: six or seven of its steps.
    ASSERT_EQ(stepsAt.size(), 7u);
    // Only the gaps between steps are measured, from the second step on. They must lie between 6 *
    // 54 = 324 ms and 7 * 55 + 5 = 390 ms, around the nominal 333 ms.
    for (std::size_t i = 1; i < stepsAt.size(); ++i) {
        EXPECT_GE(stepsAt[i] - stepsAt[i - 1], 6 * 54);
        EXPECT_LE(stepsAt[i] - stepsAt[i - 1], 7 * 55 + 5);
    }
}

} // namespace
} // namespace zirks::testing
