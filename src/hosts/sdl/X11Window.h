#pragma once
// The window's own X11 window, for what SDL leaves undone without a window manager.

#include <SDL.h>

namespace zirks::hosts::sdl {

// Whether the window is on an X server where a window manager runs (one that announces
// itself, as those that grant full screen do). False on other video drivers.
bool X11WithoutWindowManager(SDL_Window* window);

// Asks the X server itself to give the window this place and size (nothing on other
// video drivers). Without a window manager SDL believes a window it puts on the full
// screen has the screen's size, and one taken back has its old size, while the window
// itself keeps the size it had.
void PlaceX11Window(SDL_Window* window, int x, int y, int width, int height);

} // namespace zirks::hosts::sdl
