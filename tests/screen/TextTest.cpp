// The text grid: where characters land, how lines end, and the number formats.

#include "PictureText.h"

#include "screen/Screen.h"
#include "screen/font/Font.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace zirks {
namespace {

using testing::Capture;
using testing::Picture;
using testing::SamePicture;

// Reads back the characters printed in one text row, columns `column` onwards, by
// matching each cell against the font in the given colour.
std::string ReadText(const Screen& screen, int row, int column, int count, int colour) {
    // A cell that fits no glyph reads as '?'. A printed question mark would read the same, so the
    // texts checked with this contain none.
    std::string text;
    for (int c = column; c < column + count; ++c) {
        char found = '?';
        for (int code = 32; code < 127 && found == '?'; ++code) {
            bool same = true;
            for (int y = 0; y < 8 && same; ++y)
                for (int x = 0; x < 8 && same; ++x) {
                    const bool on = FontGlyphs[code][y] & (0x80 >> x);
                    // Rows and columns count from 1, so column 31 starts at pixel 8 * 31 - 8 =
                    // 240. Pixels the glyph leaves out must be 0: a cell still showing a filled
                    // backdrop matches nothing, not even the space.
                    same = screen.Pixel(8 * c - 8 + x, 8 * row - 8 + y) == (on ? colour : 0);
                }
            if (same)
                found = static_cast<char>(code);
        }
        text += found;
    }
    return text;
}

TEST(Font, LettersAndDigitsComeFromTheConsoleFont) {
    Screen screen;
    // The picture shows attribute 15 as F.
    screen.SetTextColour(15);
    screen.PrintText("A1");
    const Picture expected = {
        "..FFF......FF...", //
        ".FF.FF....FFF...", //
        "FF...FF....FF...", //
        "FFFFFFF....FF...", //
        "FF...FF....FF...", //
        "FF...FF....FF...", //
        "FF...FF..FFFFFF.", //
        "................", //
    };
    EXPECT_TRUE(SamePicture(expected, Capture(screen, 0, 0, 16, 8)));
    // Every printable character has its own glyph, the space alone is blank.
    for (int code = 33; code < 127; ++code) {
        bool lit = false;
        for (std::uint8_t row : FontGlyphs[code])
            lit = lit || row != 0;
        EXPECT_TRUE(lit) << "character " << code;
    }
    for (std::uint8_t row : FontGlyphs[' '])
        EXPECT_EQ(row, 0);
}

TEST(Text, CellOfRowAndColumnStartsAtItsPixel) {
    Screen screen;
    screen.FillBox(0, 0, 319, 199, 4); // the text clears its cells to 0 over the backdrop
    screen.SetTextColour(11);
    screen.LocateText(13, 31);
    screen.PrintText("W");
    // Row 13 starts at pixel row 12 * 8 = 96 and column 31 at pixel 30 * 8 = 240. In each glyph
    // row the highest bit is the leftmost pixel.
    for (int y = 96; y < 104; ++y)
        for (int x = 240; x < 248; ++x) {
            const bool on = FontGlyphs['W'][y - 96] & (0x80 >> (x - 240));
            EXPECT_EQ(screen.Pixel(x, y), on ? 11 : 0) << x << "," << y;
        }
    // One pixel beyond each side of the cell keeps the backdrop, so printing clears the cell and
    // nothing around it.
    EXPECT_EQ(screen.Pixel(239, 96), 4);
    EXPECT_EQ(screen.Pixel(248, 96), 4);
    EXPECT_EQ(screen.Pixel(240, 95), 4);
    EXPECT_EQ(screen.Pixel(240, 104), 4);
    // The last cell of the grid.
    screen.LocateText(25, 40);
    screen.PrintText("Z");
    EXPECT_EQ(ReadText(screen, 25, 40, 1, 11), "Z");
}

TEST(Text, EveryPrintEndsItsLine) {
    Screen screen;
    screen.LocateText(4, 10);
    screen.PrintText("LEVEL");
    // The next line starts at column 1, not below the column 10 where this one began.
    EXPECT_EQ(screen.CursorRow(), 5);
    EXPECT_EQ(screen.CursorColumn(), 1);
    // An empty text draws nothing but still ends its line, so it moves the cursor down one row.
    screen.PrintText("");
    EXPECT_EQ(screen.CursorRow(), 6);
    EXPECT_EQ(screen.CursorColumn(), 1);
    screen.PrintText("NEXT");
    // No colour was set in this test, so 15 is what a new screen prints in.
    EXPECT_EQ(ReadText(screen, 6, 1, 4, 15), "NEXT");
}

TEST(Text, ALineThatRunsPastTheLastColumnGoesOnBelow) {
    Screen screen;
    // Columns 39 and 40 take A and B, and C goes to row 3, column 1. The end of the print then
    // moves on from the row reached, to row 4 and not to row 3.
    screen.LocateText(2, 39);
    screen.PrintText("ABC");
    EXPECT_EQ(ReadText(screen, 2, 39, 2, 15), "AB");
    EXPECT_EQ(ReadText(screen, 3, 1, 1, 15), "C");
    EXPECT_EQ(screen.CursorRow(), 4);
    EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST(Text, TheScreenNeverScrolls) {
    Screen screen;
    screen.LocateText(25, 1);
    screen.PrintText("LAST");
    // In the last row the end of a line only takes the cursor back to column 1, so the next print
    // overwrites the row. Row 24 reading as blank shows that LAST was not moved up.
    EXPECT_EQ(screen.CursorRow(), 25);
    screen.PrintText("OVER");
    EXPECT_EQ(ReadText(screen, 25, 1, 4, 15), "OVER");
    EXPECT_EQ(ReadText(screen, 24, 1, 4, 15), "    ");
}

TEST(Text, CursorPlacesOutsideTheGridAreBroughtInside) {
    Screen screen;
    screen.LocateText(0, 0);
    EXPECT_EQ(screen.CursorRow(), 1);
    EXPECT_EQ(screen.CursorColumn(), 1);
    screen.LocateText(99, 99);
    EXPECT_EQ(screen.CursorRow(), 25);
    EXPECT_EQ(screen.CursorColumn(), 40);
}

// A number and its exact text, blanks included, since the blanks are part of the format.
struct NumberCase {
    std::int16_t value;
    const char* shown;
};

TEST(Text, PrintNumberShowsSignOrSpaceThenDigitsThenSpace) {
    for (const NumberCase& c :
         {NumberCase{0, " 0 "}, NumberCase{3, " 3 "}, NumberCase{113, " 113 "},
          NumberCase{-7, "-7 "}, NumberCase{32767, " 32767 "}, NumberCase{-32768, "-32768 "}}) {
        Screen screen;
        // Over this backdrop the blanks have to be printed to be read: a cell that was skipped
        // would keep colour 2 and read as '?'.
        screen.FillBox(0, 0, 319, 199, 2);
        screen.SetTextColour(11);
        screen.LocateText(17, 33);
        screen.PrintNumber(c.value);
        const int length = static_cast<int>(std::string(c.shown).size());
        EXPECT_EQ(ReadText(screen, 17, 33, length, 11), c.shown) << c.value;
        // The first pixel of the next cell, in pixel row (17 - 1) * 8 = 128. The longest text has
        // 7 characters and ends in column 39, so that cell is still on the screen.
        EXPECT_EQ(screen.Pixel(8 * (33 + length) - 8, 128), 2) << c.value; // nothing beyond
        EXPECT_EQ(screen.CursorRow(), 18);
        EXPECT_EQ(screen.CursorColumn(), 1);
    }
}

struct FormattedCase {
    std::int32_t value;
    const char* shown;
};

TEST(Text, PrintFormattedRightAlignsWithCommasOrShowsPercentWhenTooLong) {
    for (const FormattedCase& c :
         {FormattedCase{0, "      0"}, FormattedCase{125, "    125"},
          FormattedCase{1000, "  1,000"}, FormattedCase{12345, " 12,345"},
          FormattedCase{123456, "123,456"}, FormattedCase{999999, "999,999"},
          FormattedCase{-5, "     -5"}, FormattedCase{-1250, " -1,250"},
          FormattedCase{-99999, "-99,999"}, FormattedCase{-100000, "%-100,000"},
          FormattedCase{1000000, "%1,000,000"}, FormattedCase{9999999, "%9,999,999"},
          FormattedCase{INT32_MIN, "%-2,147,483,648"}}) {
        Screen screen;
        screen.SetTextColour(15);
        screen.LocateText(13, 20);
        // The pattern is seven characters wide and its comma counts: 123,456 and -99,999 just fit.
        // -100,000 needs eight, so it is shown in full behind a percent sign. The smallest 32-bit
        // value is included because its positive counterpart does not fit the type.
        screen.PrintFormatted("###,###", c.value);
        const int length = static_cast<int>(std::string(c.shown).size());
        EXPECT_EQ(ReadText(screen, 13, 20, length, 15), c.shown) << c.value;
        EXPECT_EQ(screen.CursorRow(), 14);
        EXPECT_EQ(screen.CursorColumn(), 1);
    }
}

} // namespace
} // namespace zirks
