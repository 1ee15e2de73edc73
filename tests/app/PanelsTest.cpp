// What the window shows around the game, drawn into copies of its screen: the end panel
// and the text screen for what is said before play.

#include "app/window/EndPanel.h"
#include "app/window/TextScreenStream.h"

#include <gtest/gtest.h>

namespace zirks::app {
namespace {

TEST(TextScreen, ShowsEachLineAsTheTextScreenWouldAndStartsAgainWhenFull) {
    Screen shown;
    TextScreenStream said(shown);
    said << "Move joystick to upper left corner then press botton\n" << std::flush;
    said << "half a line" << std::flush;
    Screen expected;
    expected.SetGraphicsMode();
    expected.SetTextColour(15);
    expected.LocateText(1, 1);
    expected.PrintText(
        std::string("Move joystick to upper left corner then press botton").substr(0, TextColumns));
    expected.LocateText(2, 1);
    expected.PrintText("half a line");
    EXPECT_EQ(shown.Pixels(), expected.Pixels());
    EXPECT_EQ(shown.Palette(), expected.Palette());
    for (int line = 0; line < TextRows; ++line)
        said << " line\n";
    // 26 lines in all: the screen was cleared and the last line is at the top.
    Screen last;
    last.SetGraphicsMode();
    last.LocateText(1, 1);
    last.SetTextColour(15);
    last.PrintText(" line");
    EXPECT_EQ(shown.Pixels(), last.Pixels());
}

TEST(EndPanel, ChangesNothingOfTheGamesScreenAndFramesItsBoxInTheGamesStyle) {
    Screen last;
    last.SetGraphicsMode();
    last.FillBox(0, 0, 319, 199, 4);
    const Screen before = last;
    GameResult result;
    result.Score = 12345;
    result.Level = 7;
    result.Rank = 2;
    result.Best = {saved::ScoreEntry{20000, 9, "blocked", 1, "2026-12-20T10:00:00", ""},
                   saved::ScoreEntry{12345, 7, "esc", 1, "2026-12-21T10:00:00", ""}};
    const Screen panel = DrawEndPanel(last, result);
    EXPECT_EQ(last.Pixels(), before.Pixels());
    // The frame's three outlines, the black inside, the game's screen around it.
    EXPECT_EQ(panel.Pixel(35, 100), 15);
    EXPECT_EQ(panel.Pixel(34, 100), 7);
    EXPECT_EQ(panel.Pixel(33, 100), 8);
    EXPECT_EQ(panel.Pixel(32, 100), 4);
    EXPECT_EQ(panel.Pixel(40, 100), 0);
    EXPECT_EQ(panel.Pixel(300, 100), 4);
    // Something is written on the lines of the heading, the score, the best games and
    // the keys, and nothing on the lines between.
    const auto written = [&](int row) {
        for (int y = (row - 1) * 8; y < row * 8; ++y)
            for (int x = 40; x < 280; ++x)
                if (panel.Pixel(x, y) != 0)
                    return true;
        return false;
    };
    for (int row : {3, 5, 7, 9, 10, 21})
        EXPECT_TRUE(written(row)) << row;
    for (int row : {4, 6, 8, 11, 20})
        EXPECT_FALSE(written(row)) << row;
    // This game's line stands out in yellow.
    bool yellow = false;
    for (int x = 40; x < 280; ++x)
        for (int y = 72; y < 80; ++y)
            yellow = yellow || panel.Pixel(x, y) == 14;
    EXPECT_TRUE(yellow);
}

TEST(EndPanel, ItsTitleSaysHowTheGameEndedAsThePageDoesInTheGamesCapitals) {
    struct Case {
        platform::EndReason end;
        std::string title;
        int colour;
    };
    for (const Case& c : {Case{platform::EndReason::Esc, "GAME OVER", 12},
                          {platform::EndReason::Blocked, "THE BOTTLE IS FULL", 12},
                          {platform::EndReason::Completed, "ALL 32 LEVELS DONE", 10},
                          {platform::EndReason::TimeLimit, "GAME OVER", 12}}) {
        Screen last;
        last.SetGraphicsMode();
        GameResult result;
        result.End = c.end;
        const Screen panel = DrawEndPanel(last, result);
        // The title alone, centred in the panel's 30 columns from column 6.
        Screen title;
        title.SetGraphicsMode();
        title.LocateText(3, 6 + (30 - static_cast<int>(c.title.size())) / 2);
        title.SetTextColour(c.colour);
        title.PrintText(c.title);
        for (int y = 16; y < 24; ++y)
            for (int x = 40; x < 280; ++x)
                ASSERT_EQ(panel.Pixel(x, y), title.Pixel(x, y)) << c.title << " " << x;
    }
}

} // namespace
} // namespace zirks::app
