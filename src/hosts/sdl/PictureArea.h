#pragma once
// Where in the window the 320 x 200 picture goes: the largest area of its shape that fits,
// centred; the rest of the window stays black.

#include "platform/Controls.h"

namespace zirks::hosts::sdl {

struct PictureRect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const PictureRect&) const = default;
};

// 4:3 (each pixel 1.2 times as tall as wide), 8:5 with square pixels, or 4:3 at a whole
// multiple of 320 x 240 (falling back to 4:3 when not even 320 x 240 fits).
PictureRect PictureArea(int windowWidth, int windowHeight, platform::PictureShape shape);

} // namespace zirks::hosts::sdl
