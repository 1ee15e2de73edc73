/*
 * Asks the X server directly, over the display connection SDL holds for the window. On any other
 * video driver the query answers false and the placement does nothing.
 */
#include "hosts/sdl/X11Window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zirks::hosts::sdl {

bool X11WithoutWindowManager(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL fills the struct only if it already carries the version the program was built with.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    // For a missing property the call still returns Success, with type None and no items, so type
    // and count are checked too.
    const bool found =
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &items, &after, &data) == Success &&
        type == XA_WINDOW && items == 1;
    if (data != nullptr)
        XFree(data);
    return !found;
}

void PlaceX11Window(SDL_Window* window, int x, int y, int width, int height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return;
    XMoveResizeWindow(info.info.x11.display, info.info.x11.window, x, y,
                      static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Xlib queues requests; without the flush this one could wait for a later call.
    XFlush(info.info.x11.display);
}

} // namespace zirks::hosts::sdl
