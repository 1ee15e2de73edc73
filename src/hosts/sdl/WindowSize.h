#pragma once
// The size a window opens at, from what the player asked for and the desktop it must fit.
// --scale N asks for N x (320 x 240), or N x (320 x 200) with square pixels, and gets the
// largest scale that fits; window-size asks for a size and gets no more than the desktop;
// with neither the window is 960 x 720 (960 x 600), or the largest of that shape that
// fits. Whatever is cut down to fit is said in one line.

#include "platform/Controls.h"

#include <optional>
#include <string>
#include <vector>

namespace zirks::hosts::sdl {

struct DesktopArea {
    int Width = 0;
    int Height = 0;
};

struct WindowSize {
    int Width = 0;
    int Height = 0;
    // What was asked for and cut down, empty when nothing was.
    std::string Note;
    bool operator==(const WindowSize&) const = default;
};

// `scale` 0 asks for no scale, `width` or `height` 0 for no size; `desktop` is unset when
// the desktop's size is not known, and then nothing is cut down.
WindowSize ChooseWindowSize(int scale, int width, int height, platform::PictureShape picture,
                            std::optional<DesktopArea> desktop);

// A part of the desktop: one display's bounds.
struct DisplayArea {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

struct WindowPosition {
    int X = 0;
    int Y = 0;
    // What was asked for and moved, empty when nothing was.
    std::string Note;
    bool operator==(const WindowPosition&) const = default;
};

// Where a window of `width` x `height` asked for at `x`,`y` (window-position, remembered
// from the last time) opens: there when its title bar's middle is on one of `displays`
// (the first is the primary one), otherwise moved onto the display nearest, whole where it
// fits, as after a monitor is unplugged. No displays known: where it was asked for.
WindowPosition PlaceWindow(int x, int y, int width, int height,
                           const std::vector<DisplayArea>& displays);

} // namespace zirks::hosts::sdl
