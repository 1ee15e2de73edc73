/*
 * Chooses the window's size from a scale, else from a width and height, else from a default, and
 * cuts it down when the desktop's size is known and too small. Cutting a size that was asked for
 * leaves a Note; cutting the default does not.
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

WindowSize ChooseWindowSize(int scale, int width, int height, platform::PictureShape picture,
                            std::optional<DesktopArea> desktop) {
    const bool square = picture == platform::PictureShape::Square;
    const int unitHeight = square ? 200 : 240;
    const auto fits = [&](int w, int h) {
        return !desktop || (w <= desktop->Width && h <= desktop->Height);
    };
    const std::string on =
        desktop ? " does not fit the desktop (" + Size(desktop->Width, desktop->Height) + ")" : "";
    if (scale > 0) {
        int fitting = scale;
        // Scale 4 at 320 x 240 is 1280 x 960; on a 1280 x 800 desktop it drops to 3, which is 960
        // x 720. Scale 1 is kept even if it does not fit.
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
        // The desktop is set here, since without one everything fits. Each side is cut alone, so
        // the shape may change: 1600 x 700 on 1280 x 800 becomes 1280 x 700.
        WindowSize size{std::min(width, desktop->Width), std::min(height, desktop->Height), {}};
        size.Note = "window-size = " + std::to_string(width) + "x" + std::to_string(height) + on +
                    ": the window is " + Size(size.Width, size.Height);
        return size;
    }
    // The default size, or the largest one of the same shape below it that fits.
    const int across = square ? 8 : 4;
    const int down = square ? 5 : 3;
    // Whole units keep the shape exact: 960 / 4 is 240, giving 960 x 720. On a 1024 x 600 desktop
    // the unit is the least of 240, 256 and 200, giving 800 x 600. The floor of 1 keeps the size
    // above zero.
    int unit = UnitWidth * DefaultScale / across;
    if (desktop)
        unit = std::max(1, std::min({unit, desktop->Width / across, desktop->Height / down}));
    return {across * unit, down * unit, {}};
}

} // namespace zirks::hosts::sdl
