/*
 * Sizes the picture for the window by the chosen shape, then centres it by halving the space left
 * over on each axis.
 */
#include "hosts/sdl/PictureArea.h"

#include <algorithm>

namespace zirks::hosts::sdl {

namespace {

PictureRect Fit(int width, int height, int across, int down) {
    PictureRect area{0, 0, width, height};
    // Compares the two aspect ratios without dividing. At 4:3 a 1920 x 1080 window gives 5760 >
    // 4320, so the height limits and the width becomes 1440.
    if (width * down > height * across)
        area.Width = height * across / down;
    else
        area.Height = width * down / across;
    return area;
}

} // namespace

PictureRect PictureArea(int windowWidth, int windowHeight, platform::PictureShape shape) {
    PictureRect area;
    switch (shape) {
    case platform::PictureShape::FourByThree:
        area = Fit(windowWidth, windowHeight, 4, 3);
        break;
    case platform::PictureShape::Square:
        area = Fit(windowWidth, windowHeight, 8, 5);
        break;
    case platform::PictureShape::WholeMultiples: {
        // Whole divisions round down, so 1000 x 800 gives a scale of 3 and a 960 x 720 picture.
        const int scale = std::min(windowWidth / 320, windowHeight / 240);
        area = scale >= 1 ? PictureRect{0, 0, 320 * scale, 240 * scale}
                          : Fit(windowWidth, windowHeight, 4, 3);
        break;
    }
    }
    area.X = (windowWidth - area.Width) / 2;
    area.Y = (windowHeight - area.Height) / 2;
    return area;
}

} // namespace zirks::hosts::sdl
