// Lines, boxes, arcs, fills and single pixels.

#include "screen/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace zirks {

namespace {

// Rounds a real to the nearest integer, halves away from zero.
int RoundAway(double value) {
    return static_cast<int>(std::lround(value));
}

// Compares the directions of two integer points by angle in [0, 2 pi) counted
// counter-clockwise from the positive x axis (y up). Exact, so equal angles of
// points on one ray compare equal. Returns <0, 0 or >0.
int HalfPlane(long x, long y) {
    return (y > 0 || (y == 0 && x > 0)) ? 0 : 1;
}

int CompareAngles(long ax, long ay, long bx, long by) {
    const int ha = HalfPlane(ax, ay);
    const int hb = HalfPlane(bx, by);
    if (ha != hb)
        return ha - hb;
    const long cross = ax * by - ay * bx;
    // b counter-clockwise of a means a comes first.
    return cross > 0 ? -1 : (cross < 0 ? 1 : 0);
}

} // namespace

void Screen::DrawLine(int x1, int y1, int x2, int y2, int colour) {
    ++changes_;
    // A line wholly beside the screen draws nothing; skip walking it.
    if (std::max(x1, x2) < 0 || std::min(x1, x2) >= ScreenWidth || std::max(y1, y2) < 0 ||
        std::min(y1, y2) >= ScreenHeight)
        return;
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    int x = x1;
    int y = y1;
    for (;;) {
        Plot(x, y, colour);
        if (x == x2 && y == y2)
            break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

void Screen::DrawBox(int x1, int y1, int x2, int y2, int colour) {
    DrawLine(x1, y1, x2, y1, colour);
    DrawLine(x1, y2, x2, y2, colour);
    DrawLine(x1, y1, x1, y2, colour);
    DrawLine(x2, y1, x2, y2, colour);
}

void Screen::FillBox(int x1, int y1, int x2, int y2, int colour) {
    ++changes_;
    const int left = std::max(std::min(x1, x2), 0);
    const int right = std::min(std::max(x1, x2), ScreenWidth - 1);
    const int top = std::max(std::min(y1, y2), 0);
    const int bottom = std::min(std::max(y1, y2), ScreenHeight - 1);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            Plot(x, y, colour);
}

// The arc is cut from the points of a midpoint circle of the whole radius. Its ends are
// snapped to the nearest integer points at that radius, and the circle points from the
// start end counter-clockwise to the finish end, both included, are kept; then the circle
// is squashed into an ellipse by the aspect, halves rounded away from the centre. Outlines
// drawn this way close exactly where the capsule and zirk pictures need them to, so their
// fills stay inside.
void Screen::DrawArc(int cx, int cy, float radius, float start, float end, float aspect,
                     int colour) {
    ++changes_;
    // Nothing the game draws comes near these limits; they keep a wild call cheap.
    if (!(radius >= 0.0f && radius <= 32767.0f) || !std::isfinite(start) || !std::isfinite(end))
        return;
    const int r = RoundAway(radius);
    const auto circle = static_cast<float>(r);
    const int startX = RoundAway(circle * std::cos(start));
    const int startY = RoundAway(circle * std::sin(start));
    const int endX = RoundAway(circle * std::cos(end));
    const int endY = RoundAway(circle * std::sin(end));
    // Angles are measured from the start end: (dot, cross) with it is a point turned by
    // minus the start angle, exact in integers, so points on one ray compare equal.
    auto fromStart = [&](int px, int py) {
        return std::pair<long, long>{
            static_cast<long>(startX) * px + static_cast<long>(startY) * py,
            static_cast<long>(startX) * py - static_cast<long>(startY) * px};
    };
    const std::pair<long, long> span = fromStart(endX, endY);
    const long spanX = span.first;
    const long spanY = span.second;
    // Both ends on one ray: a single ray for a short arc, the whole ellipse for a long one.
    const float sweep = end < start ? end - start + 6.2831855f : end - start;
    const bool whole = spanY == 0 && spanX > 0 && sweep > 3.1415927f;

    auto keep = [&](int px, int py) {
        if (whole)
            return true;
        const auto [turnedX, turnedY] = fromStart(px, py);
        return CompareAngles(turnedX, turnedY, spanX, spanY) <= 0;
    };
    auto plot = [&](int px, int py) {
        if (!keep(px, py))
            return;
        int x = px;
        int y = py;
        if (aspect <= 1.0f)
            y = RoundAway(static_cast<float>(py) * aspect);
        else
            x = RoundAway(static_cast<float>(px) / aspect);
        Plot(cx + x, cy - y, colour);
    };

    int x = 0;
    int y = r;
    int decision = 1 - r;
    while (x <= y) {
        plot(x, y);
        plot(y, x);
        plot(-x, y);
        plot(-y, x);
        plot(x, -y);
        plot(y, -x);
        plot(-x, -y);
        plot(-y, -x);
        if (decision < 0) {
            decision += 2 * x + 3;
        } else {
            decision += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
}

void Screen::FloodFill(int x, int y, int colour) {
    ++changes_;
    const auto fill = static_cast<std::uint8_t>(colour & 15);
    if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight || Pixel(x, y) == fill)
        return;
    // Horizontal spans with an explicit stack: a fill of the whole screen stays cheap and
    // can never run out of call stack.
    std::vector<std::pair<int, int>> seeds;
    seeds.emplace_back(x, y);
    while (!seeds.empty()) {
        auto [sx, sy] = seeds.back();
        seeds.pop_back();
        if (Pixel(sx, sy) == fill)
            continue;
        int left = sx;
        while (left > 0 && Pixel(left - 1, sy) != fill)
            --left;
        int right = sx;
        while (right < ScreenWidth - 1 && Pixel(right + 1, sy) != fill)
            ++right;
        for (int i = left; i <= right; ++i)
            pixels_[sy * ScreenWidth + i] = fill;
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= ScreenHeight)
                continue;
            bool inSpan = false;
            for (int i = left; i <= right; ++i) {
                const bool open = Pixel(i, ny) != fill;
                if (open && !inSpan)
                    seeds.emplace_back(i, ny);
                inSpan = open;
            }
        }
    }
}

void Screen::PlotPixel(int x, int y, int colour) {
    ++changes_;
    Plot(x, y, colour);
}

} // namespace zirks
