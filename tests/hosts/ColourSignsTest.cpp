/*
 * Checks the signs that hosts lay over the pieces so that their kinds can be told apart by shape.
 * A fixture draws a bottle along with the list of signs it should yield. FindColourSigns reads
 * them back from the finished screen, and SignRects and PaintSignRects put them on a copy of the
 * picture, plain or scaled. The painted copies are then compared pixel by pixel with what
 * SignPixel and SignColour say.
 */
#include "hosts/common/ColourSigns.h"

#include "bottle/Bottle.h"
#include "game/Game.h"
#include "screen/Layout.h"
#include "screen/Pictures.h"
#include "screen/SpriteSheet.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace zirks::hosts {
namespace {

constexpr int Blue = 1;
constexpr int Red = 2;
constexpr int Yellow = 3;

// The top left pixel of a bottle cell on the screen, the corner that signs are placed by.
Point Cell(int column, int row) {
    return CellToPixel(column, row, BottleOriginOnScreen);
}

// A bottle as the game draws one: the backdrop, the framed bottle and panel, zirks of
// every kind, a lying and a standing capsule, a half whose partner has gone, the next
// capsule, and over the bottle a bonus box's frame and a line of yellow text, which are
// no pieces.
struct Fixture {
    Screen TheScreen;
    SpriteSheet Sheet{};
    std::vector<ColourSign> Expected;

    Fixture() {
        TheScreen.SetGraphicsMode();
        BuildSpriteSheet(TheScreen, Sheet, GamePieceColours);
        DrawBackdrop(TheScreen);
        const BottleGeometry bottle = MeasureBottle();
        DrawFramedBox(TheScreen, bottle.BottleLeft, bottle.BottleTop, bottle.BottleRight,
                      bottle.BottleBottom - 1, 0);
        DrawFramedBox(TheScreen, bottle.BottleRight + 15, bottle.BottleTop, bottle.BottleRight + 97,
                      bottle.BottleTop + 45, 0);
        // Kind and column are the same number here, so the bottom row starts blue, red, yellow.
        for (int kind = 1; kind <= 3; ++kind) {
            const Point at = Cell(kind, 20);
            DrawZirk(TheScreen, at.X, at.Y, GamePieceColours(kind, BaseShade));
        }
        Put(Cell(4, 19), HorizontalSlot(Blue, Yellow));
        // Adding SpriteSlotWords picks the standing picture of the same pair. Its first kind is
        // the upper half: red in row 17, blue in row 18.
        Put(Cell(8, 17), HorizontalSlot(Red, Blue) + SpriteSlotWords);
        Put(Cell(5, 20), HorizontalSlot(Red, Red));
        const Point gone = Cell(5, 20);
        // FillBox includes its last column and row, hence the minus one: without it the fill would
        // bite into the half in column 6 that has to stay.
        TheScreen.FillBox(gone.X, gone.Y, gone.X + CellWidth - 1, gone.Y + CellHeight - 1, 0);
        // The half that remains gets the look of a single piece, and must still be found as red
        // although its left neighbour is gone.
        TrimCutEnd(TheScreen, Cell(6, 20).X, Cell(6, 20).Y, LeftHalf);
        Put({Game::PreviewX, Game::PreviewY}, HorizontalSlot(Yellow, Red));
        TheScreen.DrawBox(125, 90, 193, 125, 12);
        TheScreen.LocateText(5, 15);
        TheScreen.SetTextColour(14);
        TheScreen.PrintText("WM#@ 8888 WWW");

        // The vectors are compared element by element, so the order counts: bottle rows from the
        // top, each from left to right, then the next capsule. Cell (5, 20) is absent because it
        // was blanked.
        Expected = {
            Sign(Red, Cell(8, 17)),
            Sign(Blue, Cell(8, 18)),
            Sign(Blue, Cell(4, 19)),
            Sign(Yellow, Cell(5, 19)),
            Sign(Blue, Cell(1, 20)),
            Sign(Red, Cell(2, 20)),
            Sign(Yellow, Cell(3, 20)),
            Sign(Red, Cell(6, 20)),
            ColourSign{Yellow, Game::PreviewX, Game::PreviewY},
            ColourSign{Red, Game::PreviewX + CellWidth, Game::PreviewY},
        };
    }
    void Put(Point at, int slot) {
        TheScreen.PutBlock(at.X, at.Y, SheetBlock(Sheet, slot), PutMode::Copy);
    }
    static ColourSign Sign(int kind, Point at) { return {kind, at.X, at.Y}; }

    // The picture as a host shows it at `area`, each screen pixel a block of the area.
    std::vector<std::uint32_t> Scaled(const SignArea& area, int width, int height) const {
        // The filler stays wherever the area does not reach, so the margins around a shifted
        // picture hold a known value.
        std::vector<std::uint32_t> surface(static_cast<std::size_t>(width) * height, 0x123456);
        for (int y = 0; y < area.Height; ++y)
            for (int x = 0; x < area.Width; ++x) {
                // Integer division repeats source pixels: in an area twice as wide as the screen,
                // x of 0 and 1 both give px 0.
                const int px = x * ScreenWidth / area.Width;
                const int py = y * ScreenHeight / area.Height;
                surface[static_cast<std::size_t>(area.Y + y) * width + area.X + x] =
                    TheScreen.Rgb(TheScreen.Pixel(px, py));
            }
        return surface;
    }
};

TEST(ColourSigns, EachPieceCellAndTheNextCapsuleGetTheirKindsSign) {
    const Fixture fixture;
    EXPECT_EQ(FindColourSigns(fixture.TheScreen), fixture.Expected);
}

TEST(ColourSigns, ABlackPaletteShowsNoSigns) {
    Fixture fixture;
    // The pixels keep their attributes and only the colours behind them go black, so a search by
    // attribute alone would still find the pieces.
    for (int attribute = 0; attribute < 16; ++attribute)
        fixture.TheScreen.SetPalette(attribute, 0);
    EXPECT_TRUE(FindColourSigns(fixture.TheScreen).empty());
}

TEST(ColourSigns, TheThreeShapesDifferAndContrastWithTheirPieces) {
    for (int a = 1; a <= 3; ++a) {
        EXPECT_NE(SignColour(a), StandardColours[GamePieceColours(a, BaseShade)]) << a;
        EXPECT_NE(SignColour(a), StandardColours[GamePieceColours(a, LightShade)]) << a;
        for (int b = a + 1; b <= 3; ++b) {
            int differ = 0;
            for (int row = 0; row < SignSize; ++row)
                for (int column = 0; column < SignSize; ++column)
                    differ += SignPixel(a, column, row) != SignPixel(b, column, row);
            EXPECT_GE(differ, 8) << "kinds " << a << " and " << b;
        }
    }
}

// Painted over the picture, a sign covers its own pixels in the middle of its cell and
// nothing else: the rest of the picture is as it was.
TEST(ColourSigns, SignsChangeOnlyTheirOwnPixels) {
    const Fixture fixture;
    // A default area stands for the unscaled screen, one surface pixel for each screen pixel.
    const SignArea whole;
    std::vector<std::uint32_t> before = fixture.Scaled(whole, ScreenWidth, ScreenHeight);
    std::vector<std::uint32_t> after = before;
    const auto signs = FindColourSigns(fixture.TheScreen);
    // The function passed last turns a colour into the surface's own pixel format. Returning it
    // unchanged keeps the result comparable with SignColour.
    PaintSignRects(SignRects(signs, whole), after, ScreenWidth, ScreenHeight,
                   [](std::uint32_t rgb) { return rgb; });
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            int kind = 0;
            for (const ColourSign& sign : signs) {
                // Half the leftover width centres the sign in its cell. For most pixels column and
                // row fall outside the sign, even below zero, and SignPixel has to answer false
                // there.
                const int column = x - sign.X - (CellWidth - SignSize) / 2;
                const int row = y - sign.Y - (CellHeight - SignSize) / 2;
                if (SignPixel(sign.Kind, column, row))
                    kind = sign.Kind;
            }
            const std::size_t at = static_cast<std::size_t>(y) * ScreenWidth + x;
            // With kind still 0 no sign covers the pixel, and it must be exactly what it was
            // before painting.
            EXPECT_EQ(after[at], kind ? SignColour(kind) : before[at]) << x << "," << y;
        }
}

// Scaled into a window, the signs lie on the picture pixels they lie on unscaled: the
// middle of each scaled pixel shows what the unscaled picture does.
TEST(ColourSigns, ScaledSignsCoverTheScaledPixels) {
    const Fixture fixture;
    const auto signs = FindColourSigns(fixture.TheScreen);
    const SignArea whole;
    std::vector<std::uint32_t> unscaled = fixture.Scaled(whole, ScreenWidth, ScreenHeight);
    PaintSignRects(SignRects(signs, whole), unscaled, ScreenWidth, ScreenHeight,
                   [](std::uint32_t rgb) { return rgb; });
    // The areas cover an unshifted one and shifted ones of other proportions, so an offset left
    // out or a wrong rounding shows up.
    for (const SignArea area :
         {SignArea{0, 0, 640, 400}, SignArea{7, 11, 960, 720}, SignArea{3, 0, 1000, 750}}) {
        // Five spare pixels at the right and bottom make the surface larger than the area, so its
        // row length differs from the area's width.
        const int width = area.X + area.Width + 5;
        const int height = area.Y + area.Height + 5;
        std::vector<std::uint32_t> scaled = fixture.Scaled(area, width, height);
        PaintSignRects(SignRects(signs, area), scaled, width, height,
                       [](std::uint32_t rgb) { return rgb; });
        int wrong = 0;
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x) {
                // This is (x + 0.5) scaled, in whole numbers. In an area three times the screen's
                // width, x of 0 gives column 1, the middle of 0 to 2. Sampling there avoids the
                // edges, where rounding could go either way.
                const int sx = area.X + (2 * x + 1) * area.Width / (2 * ScreenWidth);
                const int sy = area.Y + (2 * y + 1) * area.Height / (2 * ScreenHeight);
                // Mismatches are summed, so a bad scale gives one failure with a count and not one
                // for each pixel.
                wrong += scaled[static_cast<std::size_t>(sy) * width + sx] !=
                         unscaled[static_cast<std::size_t>(y) * ScreenWidth + x];
            }
        EXPECT_EQ(wrong, 0) << area.Width << " x " << area.Height;
    }
}

} // namespace
} // namespace zirks::hosts
