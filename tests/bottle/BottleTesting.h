#pragma once
// Test helpers for the bottle's rules: a host with a controllable clock, bottles written
// as text, the pictures a cell may show, and a painter that draws a bottle as the game
// would have drawn it.

#include "bottle/Bottle.h"
#include "platform/Host.h"
#include "screen/PieceColours.h"
#include "screen/Screen.h"
#include "screen/SpriteSheet.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zirks::testing {

constexpr Point Origin = BottleOriginOnScreen;

// No keys ever; a clock that moves on a little at every reading, so a pause ends at the
// next timer tick, or one fixed at a chosen reading.
class FakeHost : public platform::Host {
public:
    std::string PollKey() override { return {}; }
    std::int32_t ClockHundredths() override;

    std::int64_t Ms = 8LL * 3600 * 1000; // eight in the morning
    std::int64_t MsPerRead = 1;
    std::optional<std::int32_t> FixedHundredths;
    int Reads = 0;
};

// One bottle as text, one line a row and the last line row 20; rows left out at the top
// are empty. A line holds 8 cells: one character each,
// or separated by spaces, each one character (colour, no partner) or two (colour, then link
// 1 to 4 or '.'). Colour: '.' empty, b r y a capsule half of colour 1, 4, 14, B R Y a zirk.
struct TextBottle {
    Grid ColourGrid;
    Grid LinkGrid;
};
TextBottle ParseBottle(std::string_view text);
// Two characters a cell, cells separated by spaces.
std::string FormatBottle(const Grid& colourGrid, const Grid& linkGrid);
// Empty when equal; else both bottles side by side.
std::string CompareBottles(const TextBottle& expected, const Grid& colourGrid,
                           const Grid& linkGrid);

// The rows of the 13 x 9 cell picture of that name ("zirk", "left half", "rounded top
// half"...): '.' attribute 0, an upper case letter the base shade, a lower case letter the
// light shade.
std::vector<std::string> PictureRows(const std::string& name);
// Empty when the cell whose top-left pixel is (x, y) shows `picture` in the given shades;
// else expected and actual side by side.
std::string ComparePicture(const Screen& screen, int x, int y,
                           const std::vector<std::string>& picture, int base, int light);

// The light shade that goes with a base shade.
int LightOf(int base);

// The piece colours, a sprite sheet built with them, and a clean screen.
struct Table {
    Table();
    PieceColourTable Colours;
    SpriteSheet Sheet{};
    Screen TheScreen;
};

// Draws every cell of the bottle: capsules from the sprite sheet, zirks with their
// picture, single halves as a half rounded on the left.
void PaintBottle(Screen& screen, const Grid& colourGrid, const Grid& linkGrid,
                 const PieceColourTable& colours, const SpriteSheet& sheet);

// The first pixel (x, y, rows top to bottom) where two screens differ, with what each
// shows there; empty when they are the same.
std::string FirstDifference(const Screen& expected, const Screen& actual);

} // namespace zirks::testing
