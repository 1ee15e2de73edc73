// The drawing operations: lines, boxes, arcs, fills, pixels and image blocks, and how
// everything stays on the screen.

#include "PictureText.h"

#include "screen/Screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zirks {
namespace {

using testing::Capture;
using testing::Picture;
using testing::SamePicture;

// Sums the pixels whose attribute is not 0. It looks at attributes and not at colours, so a pixel
// whose attribute the palette maps to black still counts. Tests compare the total with an exact
// figure, which also shows up stray pixels that a look at single points would miss.
int CountLit(const Screen& screen) {
    int lit = 0;
    for (int pixel : screen.Pixels())
        lit += pixel != 0;
    return lit;
}

TEST(ScreenMode, StartsBlackWithTheStandardPalette) {
    Screen screen;
    // Pixels, palette and cursor are all disturbed first; on a fresh screen the checks below would
    // pass even if the mode set did nothing.
    screen.FillBox(0, 0, 10, 10, 5);
    screen.SetPalette(5, 0);
    screen.LocateText(7, 9);
    screen.SetGraphicsMode();
    EXPECT_EQ(CountLit(screen), 0);
    for (int attribute = 0; attribute < 16; ++attribute)
        EXPECT_EQ(screen.Palette()[attribute], attribute);
    EXPECT_EQ(screen.CursorRow(), 1);
    EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST(ScreenMode, PaletteMapsAttributesToTheStandardColours) {
    const std::array<std::uint32_t, 16> expected = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    EXPECT_EQ(StandardColours, expected);
    Screen screen;
    EXPECT_EQ(screen.Rgb(14), 0xFFFF55u);
    // A palette entry names one of the 16 standard colours: attribute 14 now shows colour 0, and
    // attribute 3 below shows colour 12, 0xFF5555.
    screen.SetPalette(14, 0);
    EXPECT_EQ(screen.Rgb(14), 0x000000u);
    screen.SetPalette(3, 12);
    EXPECT_EQ(screen.Rgb(3), 0xFF5555u);
}

TEST(ScreenMode, ClearScreenBlanksAndHomesTheCursor) {
    Screen screen;
    screen.FillBox(0, 0, 319, 199, 9);
    screen.SetPalette(9, 2);
    screen.LocateText(20, 30);
    screen.ClearScreen();
    EXPECT_EQ(CountLit(screen), 0);
    // Clearing keeps the palette, unlike SetGraphicsMode, which puts every entry back.
    EXPECT_EQ(screen.Palette()[9], 2);
    EXPECT_EQ(screen.CursorRow(), 1);
    EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST(ChangeCount, MovesOnWithEveryChangeOfPixelsOrPalette) {
    Screen screen;
    std::uint64_t before = screen.ChangeCount();
    // Each call compares with the count seen by the call before and then takes the new one as its
    // base, so a check covers just the operations since the last check. Only a difference is asked
    // for, not a step of one.
    auto movedOn = [&] {
        const bool moved = screen.ChangeCount() != before;
        before = screen.ChangeCount();
        return moved;
    };
    std::array<std::int16_t, 20> block{};
    screen.PlotPixel(1, 1, 3);
    EXPECT_TRUE(movedOn());
    screen.SetPalette(3, 4);
    EXPECT_TRUE(movedOn());
    screen.DrawLine(0, 0, 5, 5, 1);
    EXPECT_TRUE(movedOn());
    screen.FillBox(0, 0, 5, 5, 2);
    EXPECT_TRUE(movedOn());
    screen.DrawArc(50, 50, 4, 0.0f, 3.0f, 1.0f, 2);
    EXPECT_TRUE(movedOn());
    // A fill takes over every colour but its own, so from here the whole screen is 6. The block
    // captured next is therefore solid 6, and putting it by Xor over 6 gives 0, a real change of
    // pixels.
    screen.FloodFill(100, 100, 6);
    EXPECT_TRUE(movedOn());
    screen.CaptureBlock(0, 0, 3, 3, block);
    screen.PutBlock(10, 10, block, PutMode::Xor);
    EXPECT_TRUE(movedOn());
    screen.PrintText("X");
    EXPECT_TRUE(movedOn());
    screen.ClearScreen();
    EXPECT_TRUE(movedOn());
}

TEST(DrawLine, DrawsBothEnds) {
    Screen screen;
    // Drawn from right to left and upwards, so the ends must not depend on the order given. Six
    // columns over three rows make two pixels per row.
    screen.DrawLine(5, 2, 0, 0, 3);
    const Picture expected = {
        "33....", //
        "..33..", //
        "....33", //
    };
    EXPECT_TRUE(SamePicture(expected, Capture(screen, 0, 0, 6, 3)));
    screen.ClearScreen();
    screen.DrawLine(7, 7, 7, 7, 2);
    EXPECT_EQ(screen.Pixel(7, 7), 2);
    EXPECT_EQ(CountLit(screen), 1);
}

TEST(DrawLine, ClipsAtEveryEdgeWithoutWrapping) {
    Screen screen;
    // Both lines start and end off the screen. They share the pixel (7, 5), so together they light
    // 320 + 200 - 1 = 519. A pixel carried over into a neighbouring row or column would raise that
    // count.
    screen.DrawLine(-50, 5, 400, 5, 6);
    screen.DrawLine(7, -30, 7, 250, 6);
    for (int x = 0; x < ScreenWidth; ++x)
        EXPECT_EQ(screen.Pixel(x, 5), 6) << x;
    for (int y = 0; y < ScreenHeight; ++y)
        EXPECT_EQ(screen.Pixel(7, y), 6) << y;
    EXPECT_EQ(CountLit(screen), ScreenWidth + ScreenHeight - 1);
    // Three lines wholly outside, beyond the top left corner, the right edge and the bottom edge.
    // The last two start on the first column or row past the screen, where a limit off by one
    // would show.
    screen.DrawLine(-10, -10, -1, -1, 6);
    screen.DrawLine(320, 0, 400, 199, 6);
    screen.DrawLine(0, 200, 319, 300, 6);
    EXPECT_EQ(CountLit(screen), ScreenWidth + ScreenHeight - 1);
}

TEST(Boxes, TakeTheirCornersInAnyOrder) {
    Screen screen;
    // Both boxes get their bottom right corner first. The inner one covers columns 1 to 3 and rows
    // 1 to 2, so it fills the inside without touching the outline.
    screen.DrawBox(4, 3, 0, 0, 7);
    screen.FillBox(3, 2, 1, 1, 2);
    const Picture expected = {
        "77777", //
        "72227", //
        "72227", //
        "77777", //
    };
    EXPECT_TRUE(SamePicture(expected, Capture(screen, 0, 0, 5, 4)));
}

TEST(Boxes, ClipToTheScreen) {
    Screen screen;
    screen.FillBox(-100, -100, 1000, 1000, 4);
    EXPECT_EQ(CountLit(screen), ScreenWidth * ScreenHeight);
    screen.ClearScreen();
    // The first box begins at column 320 and the second ends at row -1, each one step outside, so
    // an inclusive limit set one too far would light pixels here.
    screen.FillBox(320, 0, 400, 199, 4);
    screen.FillBox(0, -20, 319, -1, 4);
    EXPECT_EQ(CountLit(screen), 0);
    screen.DrawBox(-1, -1, 320, 200, 5); // every edge just off the screen
    EXPECT_EQ(CountLit(screen), 0);
    screen.DrawBox(0, 0, 319, 199, 5);
    // The four corners belong to two edges each and are counted once: 640 + 400 - 4 = 1036.
    EXPECT_EQ(CountLit(screen), 2 * ScreenWidth + 2 * ScreenHeight - 4);
}

TEST(PlotPixel, SetsOnePixelAndIgnoresPointsOffTheScreen) {
    Screen screen;
    screen.PlotPixel(319, 199, 12);
    EXPECT_EQ(screen.Pixel(319, 199), 12);
    // Each point is one step outside. Were rows simply laid end to end without a range check,
    // (320, 0) would land on (0, 1) and (-1, 199) on (319, 198), and the count would rise above 1.
    for (auto [x, y] : {std::pair{-1, 0}, {320, 0}, {0, -1}, {0, 200}, {320, 199}, {-1, 199}})
        screen.PlotPixel(x, y, 9);
    EXPECT_EQ(CountLit(screen), 1);
}

TEST(DrawArc, CircleOfAspectOneIsTheMidpointCircle) {
    Screen screen;
    // 6.2 is a little short of a full turn (about 6.283), yet the circle closes: the last pixel
    // before the start, (14, 11), lies at about 6.04, so no pixel falls into the gap.
    screen.DrawArc(10, 10, 4, 0.0f, 6.2f, 1.0f, 5);
    const Picture expected = {
        "...555...", //
        ".55...55.", //
        ".5.....5.", //
        "5.......5", //
        "5.......5", //
        "5.......5", //
        ".5.....5.", //
        ".55...55.", //
        "...555...", //
    };
    EXPECT_TRUE(SamePicture(expected, Capture(screen, 6, 6, 9, 9)));
}

TEST(DrawArc, RunsCounterClockwiseAndThroughZeroWhenEndIsBelowStart) {
    Screen upper;
    // Angle 0 points right and grows over the top, so an end at pi draws the upper half. Both end
    // pixels, (14, 10) and (6, 10), belong to the arc, and the row below them stays empty.
    upper.DrawArc(10, 10, 4, 0.0f, 3.1415927f, 1.0f, 5);
    const Picture upperHalf = {
        "...555...", //
        ".55...55.", //
        ".5.....5.", //
        "5.......5", //
        "5.......5", //
        ".........", //
    };
    EXPECT_TRUE(SamePicture(upperHalf, Capture(upper, 6, 6, 9, 6)));
    // From the left through the bottom and back to the right.
    Screen lower;
    // The capture starts at row 9, one above the centre, so its blank first row shows that nothing
    // of the upper half is drawn.
    lower.DrawArc(10, 10, 4, 3.1415927f, 0.0f, 1.0f, 5);
    const Picture lowerHalf = {
        ".........", //
        "5.......5", //
        "5.......5", //
        ".5.....5.", //
        ".55...55.", //
        "...555...", //
    };
    EXPECT_TRUE(SamePicture(lowerHalf, Capture(lower, 6, 9, 9, 6)));
}

TEST(DrawArc, AspectSquashesTheCircleRoundingHalvesOutwards) {
    // Radius 4, aspect 0.5: x-radius 4, y-radius 2; the circle's heights 1 and 3 give
    // 0.5 and 1.5, which go out to 1 and 2.
    Screen flat;
    flat.DrawArc(10, 10, 4, 0.0f, 6.2f, 0.5f, 5);
    const Picture flatEllipse = {
        ".5555555.", //
        "55.....55", //
        "5.......5", //
        "55.....55", //
        ".5555555.", //
    };
    EXPECT_TRUE(SamePicture(flatEllipse, Capture(flat, 6, 8, 9, 5)));
    // Aspect 2: y-radius 4, x-radius 2.
    Screen tall;
    // Above 1 the aspect shrinks the x-radius instead, and the same rounding applies to widths: a
    // circle point 3 across goes to 1.5 and out to 2, one 1 across goes to 0.5 and out to 1.
    tall.DrawArc(10, 10, 4, 0.0f, 6.2f, 2.0f, 5);
    const Picture tallEllipse = {
        ".555.", //
        "55.55", //
        "5...5", //
        "5...5", //
        "5...5", //
        "5...5", //
        "5...5", //
        "55.55", //
        ".555.", //
    };
    EXPECT_TRUE(SamePicture(tallEllipse, Capture(tall, 8, 6, 5, 9)));
}

TEST(DrawArc, ClipsAtTheScreenEdge) {
    Screen screen;
    // Centred on two opposite corners, each circle has only a quarter on the screen, inside a 7 x
    // 7 corner square (313 = 319 - 6, 193 = 199 - 6). A pixel that wrapped round would lie outside
    // both squares.
    screen.DrawArc(0, 0, 6, 0.0f, 6.2f, 1.0f, 5);
    screen.DrawArc(319, 199, 6, 0.0f, 6.2f, 1.0f, 5);
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            if (screen.Pixel(x, y) != 0) {
                ASSERT_TRUE((x <= 6 && y <= 6) || (x >= 313 && y >= 193)) << x << "," << y;
            }
    // The loop above would pass on a blank screen too, so one point of each visible quarter is
    // checked to be there.
    EXPECT_EQ(screen.Pixel(6, 0), 5);
    EXPECT_EQ(screen.Pixel(313, 199), 5);
}

TEST(FloodFill, SpreadsOnlyHorizontallyAndVertically) {
    // A diagonal wall holds a fill that does not step diagonally.
    Screen screen;
    // The wall's pixels touch only at their corners. It has the fill's own colour because that is
    // the colour a fill stops at.
    screen.DrawLine(0, 6, 6, 0, 2);
    screen.FloodFill(0, 0, 2);
    const Picture expected = {
        "2222222.", //
        "222222..", //
        "22222...", //
        "2222....", //
        "222.....", //
        "22......", //
        "2.......", //
        "........", //
    };
    EXPECT_TRUE(SamePicture(expected, Capture(screen, 0, 0, 8, 8)));
}

TEST(FloodFill, TakesOverEveryOtherColourUpToItsOwn) {
    Screen screen;
    screen.DrawBox(0, 0, 6, 4, 3);
    // The lone 9 and the bar of 7 are no borders for a fill with 3. The bar cuts off column 5 from
    // the start, so the fill must pass through it to get there, while the box in 3 keeps it from
    // row 5.
    screen.PlotPixel(2, 2, 9);
    screen.DrawLine(4, 1, 4, 3, 7);
    screen.FloodFill(1, 1, 3);
    const Picture expected = {
        "3333333", //
        "3333333", //
        "3333333", //
        "3333333", //
        "3333333", //
        ".......", //
    };
    EXPECT_TRUE(SamePicture(expected, Capture(screen, 0, 0, 7, 6)));
}

TEST(FloodFill, StartingOnItsOwnColourOrOffTheScreenDoesNothing) {
    Screen screen;
    screen.PlotPixel(5, 5, 4);
    screen.FloodFill(5, 5, 4);
    screen.FloodFill(-1, 5, 4);
    screen.FloodFill(5, 200, 4);
    EXPECT_EQ(CountLit(screen), 1);
}

TEST(FloodFill, FillsTheWholeScreenAndStopsAtItsEdges) {
    Screen screen;
    screen.DrawLine(0, 100, 319, 100, 6);
    // The line has the fill's colour and so is the border. Rows 0 to 99 filled plus the line
    // itself make 101 rows.
    screen.FloodFill(160, 0, 6); // the upper part only
    EXPECT_EQ(screen.Pixel(0, 0), 6);
    EXPECT_EQ(screen.Pixel(319, 99), 6);
    EXPECT_EQ(screen.Pixel(0, 101), 0);
    EXPECT_EQ(CountLit(screen), ScreenWidth * 101);
    screen.FloodFill(160, 150, 6);
    EXPECT_EQ(CountLit(screen), ScreenWidth * ScreenHeight);
}

TEST(ImageBlock, WordCountsOfTheGamesBlocks) {
    // Two header words, then 4 planes of whole bytes per row. 26 pixels need 4 bytes: 4 x 4 x 9 =
    // 144 bytes = 72 words, 74 in all. 13 pixels need 2 bytes, so 18 rows give 74 again and 9 rows
    // give 36 + 2 = 38.
    EXPECT_EQ(ImageBlockWords(26, 9), 74);
    EXPECT_EQ(ImageBlockWords(13, 18), 74);
    EXPECT_EQ(ImageBlockWords(13, 9), 38);
}

TEST(ImageBlock, HoldsWidthHeightAndFourBitPlanesPerRow) {
    Screen screen;
    screen.PlotPixel(0, 0, 1);  // plane 0, leftmost pixel
    screen.PlotPixel(9, 0, 15); // every plane, second byte
    screen.PlotPixel(1, 1, 6);  // planes 1 and 2
    // The filler makes sure that words which should be 0 are really written and not just left at
    // 0.
    std::vector<std::int16_t> block(ImageBlockWords(10, 2), 0x7777);
    screen.CaptureBlock(0, 0, 9, 1, block);
    // Row bytes, planes 0 to 3 of ceil(10 / 8) = 2 bytes each, two bytes to a word with
    // the first in the low half.
    const std::vector<std::int16_t> expected = {
        10,     2,                      //
        0x4080, 0x4000, 0x4000, 0x4000, // row 0
        0x0000, 0x0040, 0x0040, 0x0000, // row 1
    };
    EXPECT_EQ(block, expected);
}

TEST(ImageBlock, CopyPutReplacesAndXorPutTwiceRestores) {
    Screen screen;
    screen.FillBox(0, 0, 12, 8, 6);
    // The slanted line gives the block a second colour and no mirror symmetry, so a shifted or
    // flipped put would not match.
    screen.DrawLine(0, 0, 12, 8, 11);
    std::vector<std::int16_t> block(ImageBlockWords(13, 9));
    screen.CaptureBlock(0, 0, 12, 8, block);
    const Picture original = Capture(screen, 0, 0, 13, 9);

    screen.FillBox(100, 100, 120, 120, 9);
    screen.PutBlock(101, 101, block, PutMode::Copy);
    EXPECT_TRUE(SamePicture(original, Capture(screen, 101, 101, 13, 9)));

    screen.ClearScreen();
    screen.FillBox(50, 50, 70, 70, 3);
    const Screen before = screen;
    screen.PutBlock(52, 53, block, PutMode::Xor);
    // The block's top left pixel is the line's 11 and its neighbour the fill's 6, so over 3 they
    // become 8 and 5. A second put cancels the first, since a ^ b ^ b is a.
    EXPECT_EQ(screen.Pixel(52, 53), 11 ^ 3);
    EXPECT_EQ(screen.Pixel(53, 53), 6 ^ 3);
    screen.PutBlock(52, 53, block, PutMode::Xor);
    EXPECT_EQ(screen.Pixels(), before.Pixels());
}

TEST(ImageBlock, CaptureIsClippedToTheScreen) {
    Screen screen;
    screen.FillBox(310, 190, 319, 199, 5);
    std::vector<std::int16_t> block(200, 0x7777);
    // Corners in reverse order and partly outside: 21 x 21 are asked for, 10 x 10 lie on the
    // screen. The header holds the clipped size, and just the 42 words of that size are written.
    screen.CaptureBlock(330, 210, 310, 190, block);
    EXPECT_EQ(block[0], 10);
    EXPECT_EQ(block[1], 10);
    EXPECT_EQ(block[ImageBlockWords(10, 10)], 0x7777);
}

TEST(ImageBlock, CaptureNeverWritesPastItsSpan) {
    Screen screen;
    // Longer than the block's 74 words, so a write past the span would land in words that are
    // checked here.
    std::vector<std::int16_t> words(80, 0x7777);
    // One word short of a 26 x 9 block: nothing is written.
    screen.CaptureBlock(0, 0, 25, 8, std::span(words).first(73));
    for (std::int16_t word : words)
        EXPECT_EQ(word, 0x7777);
    screen.CaptureBlock(0, 0, 25, 8, std::span(words).first(74));
    EXPECT_EQ(words[0], 26);
    EXPECT_EQ(words[74], 0x7777);
    // Wholly off the screen: nothing to capture.
    std::vector<std::int16_t> untouched(10, 0x7777);
    screen.CaptureBlock(-20, -20, -1, -1, untouched);
    EXPECT_EQ(untouched, std::vector<std::int16_t>(10, 0x7777));
}

TEST(ImageBlock, PutNeverReadsPastItsSpan) {
    Screen screen;
    screen.FillBox(0, 0, 25, 8, 9);
    std::vector<std::int16_t> block(ImageBlockWords(26, 9));
    screen.CaptureBlock(0, 0, 25, 8, block);
    screen.ClearScreen();
    // The header asks for more words than the span holds: nothing is put. (Run under the
    // address sanitizer, an over-read would stop the test.)
    auto* exact = new std::int16_t[73];
    std::copy(block.begin(), block.begin() + 73, exact);
    screen.PutBlock(0, 0, std::span<const std::int16_t>(exact, 73), PutMode::Copy);
    delete[] exact;
    // A single word holds a width but no height, so even the header cannot be read in full.
    screen.PutBlock(0, 0, std::span<const std::int16_t>(block).first(1), PutMode::Copy);
    // With no width a block comes to just its two header words, which this span does hold, so the
    // length alone gives no reason to refuse it.
    const std::array<std::int16_t, 2> empty = {0, 5};
    screen.PutBlock(0, 0, empty, PutMode::Copy);
    const std::array<std::int16_t, 2> negative = {-3, 5};
    screen.PutBlock(0, 0, negative, PutMode::Copy);
    EXPECT_EQ(CountLit(screen), 0);
}

TEST(ImageBlock, PutIsClippedAtEveryEdge) {
    Screen screen;
    screen.FillBox(0, 0, 25, 8, 9);
    std::vector<std::int16_t> block(ImageBlockWords(26, 9));
    screen.CaptureBlock(0, 0, 25, 8, block);
    screen.ClearScreen();
    // The block is solid, so lit pixels equal visible area: 26 - 20 = 6 by 9 - 5 = 4, and below
    // 320 - 310 = 10 by 200 - 195 = 5.
    screen.PutBlock(-20, -5, block, PutMode::Copy);  // 6 x 4 visible at the top left
    screen.PutBlock(310, 195, block, PutMode::Copy); // 10 x 5 at the bottom right
    screen.PutBlock(-30, 50, block, PutMode::Copy);  // wholly off to the left
    screen.PutBlock(100, 200, block, PutMode::Xor);  // wholly below
    EXPECT_EQ(CountLit(screen), 6 * 4 + 10 * 5);
    // The block's own bottom right pixel, (25, 8), moved by (-20, -5).
    EXPECT_EQ(screen.Pixel(5, 3), 9);
    EXPECT_EQ(screen.Pixel(310, 195), 9);
    EXPECT_EQ(screen.Pixel(319, 199), 9);
}

} // namespace
} // namespace zirks
