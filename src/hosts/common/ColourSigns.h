#pragma once
// Signs that tell the three piece colours apart to a player who cannot: each capsule half
// and zirk in the bottle, and each half of the next capsule, gets a small shape of its
// colour's own in a contrasting colour. A host draws them over the picture it shows; the
// game's screen, its recordings and every picture taken of the game stay unmarked.

#include "screen/Screen.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zirks::hosts {

// A sign is SignSize x SignSize picture pixels, centred on its cell.
constexpr int SignSize = 5;

// One cell that shows a piece: its kind (1 to 3: blue, red, yellow) and the top-left
// picture pixel of the cell.
struct ColourSign {
    int Kind = 0;
    int X = 0;
    int Y = 0;
    bool operator==(const ColourSign&) const = default;
};

// Every cell of the bottle and of the next capsule's panel that shows a piece: one of the
// three kinds' base colour, as the palette shows it, over much of the cell and nothing
// but that kind's two shades and black besides. A black palette (the start-up fade)
// shows none.
std::vector<ColourSign> FindColourSigns(const Screen& screen);

// Whether pixel (column, row) of kind's sign, each 0 to SignSize - 1, is drawn: a plus
// for blue, a cross for red, a ring for yellow.
bool SignPixel(int kind, int column, int row);
// The colour a kind's sign is drawn in, 0xRRGGBB: white on the dark blue and red, black
// on the light yellow.
std::uint32_t SignColour(int kind);

// Where the picture lies in what a host draws, in that surface's pixels.
struct SignArea {
    int X = 0;
    int Y = 0;
    int Width = ScreenWidth;
    int Height = ScreenHeight;
};

// A rectangle of a sign in the surface's pixels: one picture pixel, scaled as the
// picture is.
struct SignRect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    std::uint32_t Rgb = 0;
};
std::vector<SignRect> SignRects(std::span<const ColourSign> signs, const SignArea& area);

// Paints the rectangles into a surface of width x height pixels, each `convert(rgb)`.
template <typename Convert>
void PaintSignRects(std::span<const SignRect> rects, std::span<std::uint32_t> surface, int width,
                    int height, Convert convert) {
    for (const SignRect& rect : rects) {
        const std::uint32_t colour = convert(rect.Rgb);
        for (int y = rect.Y; y < rect.Y + rect.Height; ++y)
            for (int x = rect.X; x < rect.X + rect.Width; ++x)
                if (x >= 0 && x < width && y >= 0 && y < height)
                    surface[static_cast<std::size_t>(y) * width + x] = colour;
    }
}

} // namespace zirks::hosts
