// The bottle's place, the backdrop and the framed panels, and a picture of the whole
// start-up layout for a person to look at.

#include "PictureText.h"

#include "screen/Layout.h"
#include "screen/Pictures.h"
#include "screen/Png.h"
#include "screen/SpriteSheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zirks {
namespace {

using testing::Capture;
using testing::Picture;
using testing::SamePicture;

TEST(BottleGeometry, IsCentredOnTheScreen) {
    constexpr BottleGeometry g = MeasureBottle();
    EXPECT_EQ(g.BottleLeft, 108);
    EXPECT_EQ(g.BottleTop, 10);
    EXPECT_EQ(g.BottleRight, 212);
    EXPECT_EQ(g.BottleBottom, 190);
    EXPECT_EQ(g.CapsuleMaxY, 172);
    EXPECT_EQ(g.CapsuleMinX, 108);
    EXPECT_EQ(g.CapsuleMaxX, 186);
}

// One row of the screen as runs: "1x1 4x319" is one pixel of 1, then 319 of 4.
std::string Runs(const Screen& screen, int y) {
    std::string runs;
    int x = 0;
    while (x < ScreenWidth) {
        const int colour = screen.Pixel(x, y);
        int length = 0;
        while (x < ScreenWidth && screen.Pixel(x, y) == colour) {
            ++x;
            ++length;
        }
        runs += (runs.empty() ? "" : " ") + std::to_string(colour) + "x" + std::to_string(length);
    }
    return runs;
}

TEST(Backdrop, RowsShowTheTwoTrianglesAndTheRedWedge) {
    Screen screen;
    screen.LocateText(5, 5);
    DrawBackdrop(screen);
    struct Row {
        int y;
        const char* runs;
    };
    for (const Row& row :
         {Row{0, "1x1 4x319"}, Row{1, "1x2 4x317 2x1"}, Row{100, "1x101 4x119 2x100"},
          Row{158, "1x159 4x3 2x158"}, Row{159, "1x160 4x1 2x159"}, Row{160, "1x160 2x160"},
          Row{161, "1x159 2x161"}, Row{199, "1x121 2x199"}})
        EXPECT_EQ(Runs(screen, row.y), row.runs) << "row " << row.y;
    // The backdrop starts from a cleared screen.
    EXPECT_EQ(screen.CursorRow(), 1);
    EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST(FramedBox, DrawsThreeOutlinesAndEmptiesTheInside) {
    Screen screen;
    DrawBackdrop(screen);
    screen.FillBox(150, 100, 160, 110, 14); // a piece inside the bottle
    DrawFramedBox(screen, 108, 10, 212, 189, 0);
    struct Outline {
        int left, top, right, bottom, colour;
    };
    for (const Outline& o : {Outline{107, 9, 213, 190, 15}, Outline{106, 8, 214, 191, 7},
                             Outline{105, 7, 215, 192, 8}}) {
        for (int x = o.left; x <= o.right; ++x) {
            EXPECT_EQ(screen.Pixel(x, o.top), o.colour) << x << "," << o.top;
            EXPECT_EQ(screen.Pixel(x, o.bottom), o.colour) << x << "," << o.bottom;
        }
        for (int y = o.top; y <= o.bottom; ++y) {
            EXPECT_EQ(screen.Pixel(o.left, y), o.colour) << o.left << "," << y;
            EXPECT_EQ(screen.Pixel(o.right, y), o.colour) << o.right << "," << y;
        }
    }
    for (int y = 10; y <= 189; ++y)
        for (int x = 108; x <= 212; ++x)
            ASSERT_EQ(screen.Pixel(x, y), 0) << x << "," << y;
    // Just outside the frame the backdrop is untouched.
    EXPECT_EQ(screen.Pixel(104, 150), 1);
    EXPECT_EQ(screen.Pixel(216, 100), 4);
}

TEST(FramedBox, CornerOfThePreviewPanel) {
    Screen screen;
    DrawFramedBox(screen, 227, 10, 309, 55, 0);
    const Picture expected = {
        "......", //
        ".88888", //
        ".87777", //
        ".87FFF", //
        ".87F..", //
        ".87F..", //
    };
    EXPECT_TRUE(SamePicture(expected, Capture(screen, 223, 6, 6, 6)));
}

TEST(FramedBox, RedrawingTheBottleEmptiesItAndKeepsTheFrame) {
    Screen screen;
    DrawBackdrop(screen);
    DrawFramedBox(screen, 108, 10, 212, 189, 0);
    const Screen framed = screen;
    for (int column = 0; column < 8; ++column)
        DrawZirk(screen, 108 + 13 * column, 181, 14);
    DrawFramedBox(screen, 108, 10, 212, 189, 0);
    EXPECT_EQ(screen.Pixels(), framed.Pixels());
}

// The start-up layout with every sprite and a few zirks in the bottle, pixel for pixel as
// tests/fixtures/screen/layout.txt holds it (one character a pixel, as the other picture
// tests show them). It is also written as layout.png and layout.txt in the test output
// folder, for a person to look at, or to take as the new fixture after a deliberate change.
TEST(LayoutPicture, IsTheLayoutPixelForPixel) {
    PieceColourTable colours;
    colours.Entries = {{{1, 9}, {4, 12}, {14, 15}}};
    Screen screen;
    SpriteSheet sheet{};
    for (int attribute = 1; attribute < 16; ++attribute)
        screen.SetPalette(attribute, 0);
    BuildSpriteSheet(screen, sheet, colours);
    DrawBackdrop(screen);
    DrawFramedBox(screen, 108, 10, 212, 189, 0);
    DrawFramedBox(screen, 227, 10, 309, 55, 0);
    DrawFramedBox(screen, 227, 75, 309, 170, 0);
    // The nine lying capsules down columns 1-2, the nine standing ones in columns 4 to 8.
    for (int first = 1; first <= 3; ++first) {
        for (int second = 1; second <= 3; ++second) {
            const int pair = 3 * (first - 1) + (second - 1);
            const int slot = HorizontalSlot(first, second);
            screen.PutBlock(108, 10 + 9 * pair, SheetBlock(sheet, slot), PutMode::Copy);
            screen.PutBlock(147 + 13 * (pair % 5), 100 + 18 * (pair / 5),
                            SheetBlock(sheet, slot + SpriteSlotWords), PutMode::Copy);
        }
    }
    DrawZirk(screen, 134, 181, 1);
    DrawZirk(screen, 160, 181, 4);
    DrawZirk(screen, 199, 172, 14);
    screen.PutBlock(257, 37, SheetBlock(sheet, HorizontalSlot(2, 3)), PutMode::Copy);
    // The panel texts where the game prints them.
    const auto locate = [&](const PanelText& text) { screen.LocateText(text.Row, text.Column); };
    locate(panel::NextLabel);
    screen.SetTextColour(panel::NextLabel.Colour);
    screen.PrintText("NEXT");
    locate(panel::ScoreLabel);
    screen.PrintText("SCORE");
    locate(panel::Score);
    screen.PrintFormatted(panel::ScoreFormat, 123456);
    locate(panel::ZirksLabel);
    screen.SetTextColour(panel::ZirksLabel.Colour);
    screen.PrintText("ZIRKS");
    locate(panel::ZirksLeft);
    screen.SetTextColour(panel::ZirksLeft.Colour);
    screen.PrintNumber(3);
    locate(panel::LevelLabel);
    screen.SetTextColour(panel::LevelLabel.Colour);
    screen.PrintText("LEVEL");
    locate(panel::Level);
    screen.PrintNumber(1);
    for (int attribute = 1; attribute < 16; ++attribute)
        screen.SetPalette(attribute, attribute);

    const Picture actual = Capture(screen, 0, 0, ScreenWidth, ScreenHeight);
    const std::filesystem::path output(ZIRKS_OUTPUT_DIR);
    std::filesystem::create_directories(output);
    WritePng(screen, (output / "layout.png").string());
    {
        std::ofstream text(output / "layout.txt");
        for (const std::string& row : actual)
            text << row << '\n';
        ASSERT_TRUE(text.flush()) << "cannot write " << (output / "layout.txt");
    }

    std::ifstream fixture(std::filesystem::path(ZIRKS_FIXTURE_DIR) / "screen" / "layout.txt");
    ASSERT_TRUE(fixture) << "cannot read the layout fixture";
    Picture expected;
    for (std::string row; std::getline(fixture, row);)
        expected.push_back(row);
    EXPECT_TRUE(SamePicture(expected, actual));
}

} // namespace
} // namespace zirks
