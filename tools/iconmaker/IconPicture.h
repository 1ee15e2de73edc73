#pragma once
// The desktop icon's picture: the game's horizontal capsule on a square canvas, and the
// canvas scaled to each icon size.

#include <cstdint>
#include <vector>

namespace zirks::icons {

// The capsule is 26 x 9; a 32 x 32 canvas holds it with a margin and makes the
// common sizes whole multiples of it.
constexpr int CanvasSize = 32;
constexpr int CapsuleWidth = 26;
constexpr int CapsuleHeight = 9;

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// CanvasSize x CanvasSize pixels, row by row; the capsule's black surround is transparent.
std::vector<Rgba> DrawCanvas();

// The canvas at size x size, with nearest neighbours so its pixels stay crisp.
std::vector<Rgba> Scale(const std::vector<Rgba>& canvas, int size);

// The canvas on an opaque square of `background`, for a home screen that cuts the icon to
// a shape of its own (a circle, a rounded square) or fills what is transparent: the
// capsule in whole steps of the canvas, no larger than three quarters of the icon, so it
// stays inside the middle circle any such shape keeps. The icon must be at least as large
// as the canvas.
std::vector<Rgba> Solid(const std::vector<Rgba>& canvas, int size, Rgba background);

} // namespace zirks::icons
