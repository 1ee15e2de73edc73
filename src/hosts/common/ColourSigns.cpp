#include "hosts/common/ColourSigns.h"

#include "bottle/Bottle.h"
#include "game/Game.h"

#include <array>
#include <string_view>

namespace zirks::hosts {

namespace {

// Rows of each kind's sign, '#' drawn: three shapes that differ in every row but the
// middle one, so that even a glimpse of part of one tells it.
constexpr std::array<std::array<std::string_view, SignSize>, 3> Shapes{{
    {"..#..", "..#..", "#####", "..#..", "..#.."},
    {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"},
    {"#####", "#...#", "#...#", "#...#", "#####"},
}};

// A capsule half fills about 100 of a cell's 117 pixels with its base shade, even with
// an end rounded off, and a zirk 88; a line of text crossing a cell fills far fewer.
constexpr int LeastBasePixels = 70;

// The kind whose piece cell (x, y) shows, or 0.
int KindInCell(const Screen& screen, int x, int y) {
    const std::uint32_t black = StandardColours[0];
    for (int kind = 1; kind <= 3; ++kind) {
        const std::uint32_t base = StandardColours[GamePieceColours(kind, BaseShade)];
        const std::uint32_t light = StandardColours[GamePieceColours(kind, LightShade)];
        int baseCount = 0;
        bool other = false;
        for (int row = y; row < y + CellHeight && !other; ++row)
            for (int column = x; column < x + CellWidth; ++column) {
                const std::uint32_t shown = screen.Rgb(screen.Pixel(column, row));
                if (shown == base)
                    ++baseCount;
                else if (shown != light && shown != black)
                    other = true;
            }
        if (!other && baseCount >= LeastBasePixels)
            return kind;
    }
    return 0;
}

} // namespace

std::vector<ColourSign> FindColourSigns(const Screen& screen) {
    std::vector<ColourSign> signs;
    const auto look = [&](int x, int y) {
        if (const int kind = KindInCell(screen, x, y))
            signs.push_back({kind, x, y});
    };
    for (int row = 1; row <= BottleRows; ++row)
        for (int column = 1; column <= BottleColumns; ++column) {
            const Point at = CellToPixel(column, row, BottleOriginOnScreen);
            look(at.X, at.Y);
        }
    // The next capsule lies in its panel, two cells wide.
    look(Game::PreviewX, Game::PreviewY);
    look(Game::PreviewX + CellWidth, Game::PreviewY);
    return signs;
}

bool SignPixel(int kind, int column, int row) {
    if (kind < 1 || kind > 3 || column < 0 || column >= SignSize || row < 0 || row >= SignSize)
        return false;
    return Shapes[kind - 1][row][column] == '#';
}

std::uint32_t SignColour(int kind) {
    return kind == 3 ? 0x000000u : 0xFFFFFFu;
}

std::vector<SignRect> SignRects(std::span<const ColourSign> signs, const SignArea& area) {
    // Picture pixel p covers [p * size / screen, (p + 1) * size / screen) of the area, as
    // the scaled picture under it does.
    const auto scaleX = [&](int p) { return area.X + p * area.Width / ScreenWidth; };
    const auto scaleY = [&](int p) { return area.Y + p * area.Height / ScreenHeight; };
    std::vector<SignRect> rects;
    for (const ColourSign& sign : signs) {
        const int left = sign.X + (CellWidth - SignSize) / 2;
        const int top = sign.Y + (CellHeight - SignSize) / 2;
        for (int row = 0; row < SignSize; ++row)
            for (int column = 0; column < SignSize; ++column) {
                if (!SignPixel(sign.Kind, column, row))
                    continue;
                const int x = scaleX(left + column);
                const int y = scaleY(top + row);
                rects.push_back({x, y, scaleX(left + column + 1) - x, scaleY(top + row + 1) - y,
                                 SignColour(sign.Kind)});
            }
    }
    return rects;
}

} // namespace zirks::hosts
