#include "screen/Layout.h"

#include <cmath>

namespace zirks {

namespace {

std::int16_t Nearest(float value) {
    return static_cast<std::int16_t>(std::lround(value));
}

} // namespace

void SetBottleGeometry(std::int16_t& left, std::int16_t& top, std::int16_t& right,
                       std::int16_t& bottom, std::int16_t& maxY, std::int16_t& minX,
                       std::int16_t& maxX) {
    // The bottle is centred on the screen: 8 columns of 13 pixels, 20 rows of 9.
    constexpr float centreX = 160.0f;
    constexpr float centreY = 100.0f;
    constexpr float halfWidth = 52.0f;
    constexpr float halfHeight = 90.0f;
    left = Nearest(centreX + -halfWidth);
    right = Nearest(centreX + halfWidth);
    top = Nearest(centreY + -halfHeight);
    bottom = Nearest(centreY + halfHeight);
    minX = left;
    // The sprite positions of a lying capsule in the last column pair and of a standing
    // one in the last row pair.
    maxX = static_cast<std::int16_t>(right - 26);
    maxY = static_cast<std::int16_t>(bottom - 18);
}

void DrawBackdrop(Screen& screen) {
    screen.ClearScreen();
    screen.FillBox(0, 0, 320, 200, 4);
    // Each row's green line is drawn after its blue one, so below the red wedge's tip the
    // green triangle wins where they overlap.
    for (int i = 0; i <= 320; ++i) {
        screen.DrawLine(i, i, 0, i, 1);
        screen.DrawLine(320 - i, i, 320, i, 2);
    }
}

void DrawFramedBox(Screen& screen, int x1, int y1, int x2, int y2, int fill) {
    screen.DrawBox(x1 - 1, y1 - 1, x2 + 1, y2 + 1, 15);
    screen.DrawBox(x1 - 2, y1 - 2, x2 + 2, y2 + 2, 7);
    screen.DrawBox(x1 - 3, y1 - 3, x2 + 3, y2 + 3, 8);
    screen.FillBox(x1, y1, x2, y2, fill);
}

} // namespace zirks
