#pragma once
// Helpers for arranging a game by hand: a started game on a scripted host, capsules put
// where a test wants them, pieces written into the bottle and drawn as the game would
// show them, and checks that the screen shows what the game's records say.

#include "TestHost.h"
#include "checks/ScreenCheck.h"
#include "game/Game.h"
#include "game/PlayGame.h"
#include "screen/Pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

namespace zirks::testing {

// The piece kind (row of the colour table) of a base colour.
inline int KindOf(int colour) {
    return PieceKindOf(GamePieceColours, colour);
}

// The sprite slots the supply gives a capsule of colours (a, b), a of the lower kind.
inline std::array<std::int16_t, 4> SlotsFor(int colourA, int colourB) {
    const int a = KindOf(colourA);
    const int b = KindOf(colourB);
    return {static_cast<std::int16_t>(HorizontalSlot(a, b)),
            static_cast<std::int16_t>(HorizontalSlot(a, b) + SpriteSlotWords),
            static_cast<std::int16_t>(HorizontalSlot(b, a)),
            static_cast<std::int16_t>(HorizontalSlot(b, a) + SpriteSlotWords)};
}

inline void PutCurrent(Game& game, PutMode mode) {
    game.TheScreen.PutBlock(game.Current.X, game.Current.Y,
                            SheetBlock(game.Sheet, game.Current.Slot()), mode);
}

// Takes the falling capsule off the screen, sets it up anew and shows it again.
inline void PlaceCapsule(Game& game, int column, int row, int orientation, int colourA = 1,
                         int colourB = 4) {
    PutCurrent(game, PutMode::Xor);
    Capsule& c = game.Current;
    c.Column = static_cast<std::int16_t>(column);
    c.Row = static_cast<std::int16_t>(row);
    const Point pixel = CellToPixel(column, row, game.BottleOrigin);
    c.X = pixel.X;
    c.Y = pixel.Y;
    c.Orientation = static_cast<std::int16_t>(orientation);
    c.Horizontal = static_cast<std::int16_t>(orientation % 2 == 1 ? -1 : 0);
    c.ColourA = static_cast<std::int16_t>(colourA);
    c.ColourB = static_cast<std::int16_t>(colourB);
    c.SpriteSlots = SlotsFor(colourA, colourB);
    PutCurrent(game, PutMode::Copy);
}

// Empties both grids and the picture of the bottle, keeping the falling capsule shown.
inline void EmptyBottle(Game& game) {
    PutCurrent(game, PutMode::Xor);
    ClearBottle(game.ColourGrid, game.LinkGrid);
    game.TheScreen.FillBox(108, 10, 211, 189, 0);
    PutCurrent(game, PutMode::Copy);
}

inline void PutZirk(Game& game, int column, int row, int colour) {
    game.ColourGrid(column, row) = static_cast<std::int16_t>(-colour);
    game.LinkGrid(column, row) = NoPartner;
    const Point p = CellToPixel(column, row, game.BottleOrigin);
    DrawZirk(game.TheScreen, p.X, p.Y, colour);
}

// A whole capsule at rest with `first` at (column, row) and `second` right of or below it.
inline void PutPair(Game& game, int column, int row, bool horizontal, int first, int second) {
    const int secondColumn = horizontal ? column + 1 : column;
    const int secondRow = horizontal ? row : row + 1;
    game.ColourGrid(column, row) = static_cast<std::int16_t>(first);
    game.ColourGrid(secondColumn, secondRow) = static_cast<std::int16_t>(second);
    game.LinkGrid(column, row) = horizontal ? LeftHalf : TopHalf;
    game.LinkGrid(secondColumn, secondRow) = horizontal ? RightHalf : BottomHalf;
    const int slot =
        HorizontalSlot(KindOf(first), KindOf(second)) + (horizontal ? 0 : SpriteSlotWords);
    const Point p = CellToPixel(column, row, game.BottleOrigin);
    game.TheScreen.PutBlock(p.X, p.Y, SheetBlock(game.Sheet, slot), PutMode::Copy);
}

// Makes the next fall tick due by the clock.
inline void MakeFallDue(Game& game) {
    game.State.FallDeadline = game.TheServices.LastClock;
}

inline int CountZirks(const Game& game, int fromRow = 1, int toRow = BottleRows) {
    int count = 0;
    for (int row = fromRow; row <= toRow; ++row)
        for (int column = 1; column <= BottleColumns; ++column)
            count += game.ColourGrid(column, row) < 0 ? 1 : 0;
    return count;
}

// Empty when the bottle on the screen shows the grids and the falling capsule.
inline std::string BottleMismatch(const Game& game, bool withCapsule = true) {
    return DescribeScreenMismatch(game.TheScreen, game.ColourGrid, game.LinkGrid, game.PieceColours,
                                  game.Sheet, game.BottleOrigin,
                                  withCapsule ? &game.Current : nullptr);
}

// The pixels of a rectangle as one hex digit per pixel, a line per row.
inline std::string Picture(const Screen& screen, int x1, int y1, int x2, int y2) {
    std::string out;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x)
            out += "0123456789ABCDEF"[screen.Pixel(x, y)];
        out += '\n';
    }
    return out;
}

// Empty when the two screens agree; otherwise the smallest rectangle holding every
// difference, expected and actual side by side.
inline std::string ScreenDifference(const Screen& expected, const Screen& actual) {
    int x1 = ScreenWidth, y1 = ScreenHeight, x2 = -1, y2 = -1;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            if (expected.Pixel(x, y) != actual.Pixel(x, y)) {
                x1 = std::min(x1, x);
                y1 = std::min(y1, y);
                x2 = std::max(x2, x);
                y2 = std::max(y2, y);
            }
    if (x2 < 0)
        return {};
    std::ostringstream out;
    out << "screens differ in (" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2
        << "); expected | actual\n";
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x)
            out << "0123456789ABCDEF"[expected.Pixel(x, y)];
        out << " | ";
        for (int x = x1; x <= x2; ++x)
            out << "0123456789ABCDEF"[actual.Pixel(x, y)];
        out << '\n';
    }
    return out.str();
}

// What `text` looks like printed at a place of the text grid in a colour.
inline std::string TextPicture(int row, int column, const std::string& text, int colour) {
    Screen reference;
    reference.SetGraphicsMode();
    reference.LocateText(row, column);
    reference.SetTextColour(colour);
    reference.PrintText(text);
    const int x = 8 * column - 8;
    const int y = 8 * row - 8;
    return Picture(reference, x, y, x + 8 * static_cast<int>(text.size()) - 1, y + 7);
}

inline std::string ShownText(const Screen& screen, int row, int column, std::size_t length) {
    const int x = 8 * column - 8;
    const int y = 8 * row - 8;
    return Picture(screen, x, y, x + 8 * static_cast<int>(length) - 1, y + 7);
}

#define EXPECT_TEXT_SHOWN(screen, row, column, text, colour)                                       \
    EXPECT_EQ(::zirks::testing::ShownText(screen, row, column, std::string(text).size()),          \
              ::zirks::testing::TextPicture(row, column, text, colour))

// A started game on a scripted host.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.StartUp();
        Snapshot();
    }

    // Remembers the screen as it is without the falling capsule.
    void Snapshot() {
        background = game.TheScreen;
        background.PutBlock(game.Current.X, game.Current.Y,
                            SheetBlock(game.Sheet, game.Current.Slot()), PutMode::Xor);
    }

    // Empty when the screen is the remembered background with the capsule's sprite at its
    // place, for its orientation.
    std::string CapsuleMismatch() {
        Screen expected = background;
        expected.PutBlock(game.Current.X, game.Current.Y,
                          SheetBlock(game.Sheet, game.Current.Slot()), PutMode::Copy);
        return ScreenDifference(expected, game.TheScreen);
    }

    // Runs one pass, reporting how the program ended if it did.
    std::optional<platform::EndReason> Pass() {
        return EndOf([this] { game.MainLoopPass(); });
    }

    TestHost host;
    Game game{host};
    Screen background;
};

} // namespace zirks::testing
