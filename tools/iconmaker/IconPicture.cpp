#include "IconPicture.h"

#include "bottle/Bottle.h"
#include "screen/PieceColours.h"
#include "screen/Screen.h"
#include "screen/SpriteSheet.h"

#include <algorithm>
#include <cstddef>

namespace zirks::icons {

namespace {

// The canvas pixel under the middle of pixel i of an icon n pixels across.
int Nearest(int i, int n) {
    return (2 * i + 1) * CanvasSize / (2 * n);
}

// The same, taken from the near edge in each half. Below the canvas size the middle of an
// icon pixel can fall exactly on the seam between two canvas pixels (every pixel at 16,
// every third at 48), and Nearest then always takes the right-hand one. The capsule is
// centred on the canvas with an even width, so taken that way its left tip stood out of
// the 16 px icon as one lone pixel while the right tip was lost and the right half came
// out a column narrower. Mirrored, each half is taken alike and the icon's outline is
// its own mirror image, as the capsule's is.
int MirroredNearest(int i, int n) {
    return 2 * i < n ? Nearest(i, n) : CanvasSize - 1 - Nearest(n - 1 - i, n);
}

} // namespace

// A red half beside a yellow one, the two kinds that stand out best on light and dark
// desktops alike.
std::vector<Rgba> DrawCanvas() {
    Screen screen;
    screen.SetGraphicsMode();
    PieceColourTable colours;
    FillPieceColours(colours);
    constexpr int first = 2;
    constexpr int second = 3;
    // Drawn where the sprite sheet draws it: the capsule covers (1, 0) to (26, 8).
    DrawHorizontalCapsule(screen, 4, 4, colours(first, BaseShade), colours(second, BaseShade),
                          colours(first, LightShade), colours(second, LightShade));

    std::vector<Rgba> canvas(CanvasSize * CanvasSize);
    const int left = (CanvasSize - CapsuleWidth) / 2;
    const int top = (CanvasSize - CapsuleHeight) / 2;
    for (int y = 0; y < CapsuleHeight; ++y) {
        for (int x = 0; x < CapsuleWidth; ++x) {
            const int attribute = screen.Pixel(1 + x, y);
            if (attribute == 0)
                continue;
            const std::uint32_t rgb = screen.Rgb(attribute);
            canvas[(top + y) * CanvasSize + left + x] =
                Rgba{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                     static_cast<std::uint8_t>(rgb), 255};
        }
    }
    return canvas;
}

// Rows need no mirroring: the capsule's nine rows cannot be centred on the canvas, and
// rounding down keeps the rows taken symmetric about its middle row at every size made.
std::vector<Rgba> Scale(const std::vector<Rgba>& canvas, int size) {
    std::vector<Rgba> icon(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        const int sy = Nearest(y, size);
        for (int x = 0; x < size; ++x) {
            const int sx = MirroredNearest(x, size);
            icon[static_cast<std::size_t>(y) * size + x] = canvas[sy * CanvasSize + sx];
        }
    }
    return icon;
}

std::vector<Rgba> Solid(const std::vector<Rgba>& canvas, int size, Rgba background) {
    const int step = std::max(1, size * 3 / 4 / CanvasSize);
    const int inner = step * CanvasSize;
    const int offset = (size - inner) / 2;
    std::vector<Rgba> icon(static_cast<std::size_t>(size) * size, background);
    for (int y = 0; y < inner && offset + y < size; ++y) {
        for (int x = 0; x < inner && offset + x < size; ++x) {
            const Rgba& pixel = canvas[(y / step) * CanvasSize + x / step];
            if (pixel.a != 0)
                icon[static_cast<std::size_t>(offset + y) * size + offset + x] = pixel;
        }
    }
    return icon;
}

} // namespace zirks::icons
