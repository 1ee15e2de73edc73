/*
 * Installs one Xlib error handler for the whole process, which sorts errors and leaves a flag to
 * ask for later.
 */
#include "hosts/sdl/XErrors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace zirks::hosts::sdl {

namespace {

XErrorHandler previousHandler = nullptr;
bool installed = false;
bool destroyed = false;

int OnXError(Display* display, XErrorEvent* error) {
    // Tested first, or a late message would set the flag below.
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        destroyed = true;
        return 0;
    }
    return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

} // namespace

void LetMessagesToGoneWindowsPass() {
    // A second installation would save OnXError as its own predecessor and recurse without end.
    if (installed)
        return;
    installed = true;
    previousHandler = XSetErrorHandler(OnXError);
}

bool WindowWasDestroyed() {
    return destroyed;
}

} // namespace zirks::hosts::sdl
