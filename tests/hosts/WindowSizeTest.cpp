#include "hosts/sdl/WindowSize.h"

#include <gtest/gtest.h>

namespace zirks::hosts::sdl {
namespace {

using platform::PictureShape;

TEST(WindowSize, WhatIsAskedForFitsTheDesktopAndWhatIsCutDownIsSaid) {
    struct Case {
        int scale;
        int width;
        int height;
        PictureShape picture;
        std::optional<DesktopArea> desktop;
        WindowSize size;
    };
    const DesktopArea wide{1280, 1024};
    const DesktopArea small{800, 600};
    // A scale multiplies 320 x 240 for FourByThree and 320 x 200 for Square. One too large drops
    // to the largest whole scale that fits: 16 on 1280 x 1024 becomes 4, as 5 would be 1600 wide.
    // A size is instead cut side by side, without keeping its shape: 2000 x 500 on 800 x 600
    // becomes 800 x 500.
    const Case cases[] = {
        // The default, and the largest of its shape that fits.
        {0, 0, 0, PictureShape::FourByThree, wide, {960, 720, ""}},
        {0, 0, 0, PictureShape::Square, wide, {960, 600, ""}},
        {0, 0, 0, PictureShape::FourByThree, small, {800, 600, ""}},
        {0, 0, 0, PictureShape::Square, DesktopArea{640, 1024}, {640, 400, ""}},
        {0, 0, 0, PictureShape::FourByThree, std::nullopt, {960, 720, ""}},
        // A scale.
        {2, 0, 0, PictureShape::FourByThree, wide, {640, 480, ""}},
        {4, 0, 0, PictureShape::Square, wide, {1280, 800, ""}},
        {16,
         0,
         0,
         PictureShape::FourByThree,
         wide,
         {1280, 960,
          "--scale 16 does not fit the desktop (1280 x 1024): the window is 1280 x 960 (--scale "
          "4)"}},
        {16, 0, 0, PictureShape::FourByThree, std::nullopt, {5120, 3840, ""}},
        // The scale wins over a size.
        {1, 1000, 1000, PictureShape::FourByThree, wide, {320, 240, ""}},
        // A size, cut down to the desktop.
        {0, 640, 480, PictureShape::FourByThree, wide, {640, 480, ""}},
        {0, 1280, 1024, PictureShape::FourByThree, wide, {1280, 1024, ""}},
        {0,
         16384,
         16384,
         PictureShape::FourByThree,
         wide,
         {1280, 1024,
          "window-size = 16384x16384 does not fit the desktop (1280 x 1024): the window is 1280 "
          "x 1024"}},
        {0,
         2000,
         500,
         PictureShape::Square,
         small,
         {800, 500,
          "window-size = 2000x500 does not fit the desktop (800 x 600): the window is 800 x 500"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseWindowSize(c.scale, c.width, c.height, c.picture, c.desktop), c.size)
            << "scale " << c.scale << ", size " << c.width << "x" << c.height;
}

// A remembered place on a monitor since unplugged, or one edited by hand, must not hide the
// window: it moves onto the desktop, said in one line.
TEST(WindowPlace, APlaceOffEveryDisplayMovesOntoTheNearest) {
    struct Case {
        int x;
        int y;
        std::vector<DisplayArea> displays;
        WindowPosition place;
    };
    const std::vector<DisplayArea> one = {{0, 0, 1280, 1024}};
    const std::vector<DisplayArea> two = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
    const Case cases[] = {
        {100, 50, one, {100, 50, ""}},
        // Partly off, the title bar's middle still on it: left as it is.
        {-400, 900, one, {-400, 900, ""}},
        {3000,
         2000,
         one,
         {320, 304,
          "window-position = 3000,2000 is off the desktop (1280 x 1024 at 0,0): the window opens "
          "at 320,304"}},
        {-5000,
         -10,
         one,
         {0, 0,
          "window-position = -5000,-10 is off the desktop (1280 x 1024 at 0,0): the window opens "
          "at 0,0"}},
        // On the second monitor while it is there; onto the first once it is gone.
        {2000, 100, two, {2000, 100, ""}},
        {2000,
         100,
         one,
         {320, 100,
          "window-position = 2000,100 is off the desktop (1280 x 1024 at 0,0): the window opens "
          "at 320,100"}},
        // Bigger than the display: its top left corner.
        {9000,
         9000,
         {{0, 0, 800, 600}},
         {0, 0,
          "window-position = 9000,9000 is off the desktop (800 x 600 at 0,0): the window opens at "
          "0,0"}},
        // No displays known: as asked.
        {3000, 2000, {}, {3000, 2000, ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceWindow(c.x, c.y, 960, 720, c.displays), c.place)
            << c.x << "," << c.y << " on " << c.displays.size() << " displays";
}

} // namespace
} // namespace zirks::hosts::sdl
