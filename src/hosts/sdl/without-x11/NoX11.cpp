// Built without X11: SDL may still open an X11 window, but no X error is looked after and
// the full screen is left to the window manager.

#include "hosts/sdl/X11Window.h"
#include "hosts/sdl/XErrors.h"

namespace zirks::hosts::sdl {

bool X11WithoutWindowManager(SDL_Window*) {
    return false;
}

void PlaceX11Window(SDL_Window*, int, int, int, int) {}

void LetMessagesToGoneWindowsPass() {}

bool WindowWasDestroyed() {
    return false;
}

} // namespace zirks::hosts::sdl
