/*
 * Works out a window's size and position by arithmetic on the numbers handed in, keeping no state
 * between calls. The position depends on the window's width and height, so the size has to be
 * settled first. Both results carry a Note that stays empty unless the request had to be altered,
 * so a caller can tell from it whether there is something to say.
 */
#include "hosts/sdl/WindowSize.h"

#include <algorithm>

namespace zirks::hosts::sdl {

namespace {

constexpr int UnitWidth = 320;
constexpr int DefaultScale = 3;

std::string Size(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

// A positive scale wins over width and height, and these count when both are positive; a width
// alone falls through to the default size.
WindowSize ChooseWindowSize(int scale, int width, int height, platform::PictureShape picture,
                            std::optional<DesktopArea> desktop) {
    const bool square = picture == platform::PictureShape::Square;
    const int unitHeight = square ? 200 : 240;
    // With no desktop known everything fits, so the code below that reads desktop after a failed
    // fit has a value to read.
    const auto fits = [&](int w, int h) {
        return !desktop || (w <= desktop->Width && h <= desktop->Height);
    };
    const std::string on =
        desktop ? " does not fit the desktop (" + Size(desktop->Width, desktop->Height) + ")" : "";
    if (scale > 0) {
        int fitting = scale;
        // Steps down to 1 at the lowest, even if that is still too large. Scale 4 on a 1366 x 768
        // desktop in 4:3: 1280 x 960 is too high, so 3 gives 960 x 720.
        while (fitting > 1 && !fits(UnitWidth * fitting, unitHeight * fitting))
            --fitting;
        WindowSize size{UnitWidth * fitting, unitHeight * fitting, {}};
        if (fitting != scale)
            size.Note = "--scale " + std::to_string(scale) + on + ": the window is " +
                        Size(size.Width, size.Height) + " (--scale " + std::to_string(fitting) +
                        ")";
        return size;
    }
    if (width > 0 && height > 0) {
        if (fits(width, height))
            return {width, height, {}};
        // Each side is cut by itself, so the shape may change: 1600 x 600 on 1366 x 768 becomes
        // 1366 x 600.
        WindowSize size{std::min(width, desktop->Width), std::min(height, desktop->Height), {}};
        size.Note = "window-size = " + std::to_string(width) + "x" + std::to_string(height) + on +
                    ": the window is " + Size(size.Width, size.Height);
        return size;
    }
    // The default size, or the largest one of the same shape below it that fits.
    const int across = square ? 8 : 4;
    const int down = square ? 5 : 3;
    // The unit is a whole number, which keeps the shape exact: 960 / 4 = 240 gives 960 x 720, and
    // an 800 x 600 desktop lowers it to 200. At least 1 keeps the size above zero.
    int unit = UnitWidth * DefaultScale / across;
    if (desktop)
        unit = std::max(1, std::min({unit, desktop->Width / across, desktop->Height / down}));
    return {across * unit, down * unit, {}};
}

WindowPosition PlaceWindow(int x, int y, int width, int height,
                           const std::vector<DisplayArea>& displays) {
    // The window can be taken and moved by its title bar while the middle of its top shows.
    const long long mx = x + static_cast<long long>(width) / 2;
    const long long my = y;
    // The far edges are excluded, so a point on the border of two adjoining displays belongs to
    // one of them.
    const auto on = [&](const DisplayArea& d) {
        return mx >= d.X && mx < d.X + static_cast<long long>(d.Width) && my >= d.Y &&
               my < d.Y + static_cast<long long>(d.Height);
    };
    if (displays.empty() || std::any_of(displays.begin(), displays.end(), on))
        return {x, y, {}};
    // The display nearest to that point.
    const auto distance = [&](const DisplayArea& d) {
        // The offset to the closest pixel of the display, 0 when the point is already within its
        // columns.
        const long long dx =
            std::clamp(mx, static_cast<long long>(d.X), d.X + static_cast<long long>(d.Width) - 1) -
            mx;
        const long long dy = std::clamp(my, static_cast<long long>(d.Y),
                                        d.Y + static_cast<long long>(d.Height) - 1) -
                             my;
        return dx * dx + dy * dy;
    };
    // The list is not empty here, and on equal distances the earlier display wins.
    const DisplayArea& nearest = *std::min_element(
        displays.begin(), displays.end(),
        [&](const DisplayArea& a, const DisplayArea& b) { return distance(a) < distance(b); });
    // A window larger than the display starts at its edge, where clamp's bounds would cross.
    // Otherwise it moves just far enough: 960 wide at 2500 on a display of 0 to 1919 lands at 960.
    const auto into = [](int at, int size, int start, int length) {
        return size >= length ? start : std::clamp(at, start, start + length - size);
    };
    WindowPosition place{
        into(x, width, nearest.X, nearest.Width), into(y, height, nearest.Y, nearest.Height), {}};
    place.Note = "window-position = " + std::to_string(x) + "," + std::to_string(y) +
                 " is off the desktop (" + Size(nearest.Width, nearest.Height) + " at " +
                 std::to_string(nearest.X) + "," + std::to_string(nearest.Y) +
                 "): the window opens at " + std::to_string(place.X) + "," +
                 std::to_string(place.Y);
    return place;
}

} // namespace zirks::hosts::sdl
