#include "hosts/sdl/SdlWindow.h"
#include "hosts/sdl/X11Window.h"

namespace zirks::hosts::sdl {

bool SdlWindow::IsFullscreen() const {
    return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
           SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void SdlWindow::NoteWindowed() {
    if (IsFullscreen())
        return;
    SDL_GetWindowSize(window_.get(), &windowed_.Width, &windowed_.Height);
    SDL_GetWindowPosition(window_.get(), &windowed_.X, &windowed_.Y);
}

WindowPlace SdlWindow::Place() const {
    WindowPlace place = windowed_;
    place.Fullscreen = IsFullscreen();
    return place;
}

void SdlWindow::ToggleFullscreen() {
    const bool full = IsFullscreen();
    if (!full) {
        NoteWindowed();
        beforeFullscreen_ = windowed_;
    }
    // A switch that failed leaves the window as it was, and the cursor with it.
    if (SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        SDL_LogWarn(SDL_LOG_CATEGORY_VIDEO, "zirks: cannot switch %s the full screen: %s",
                    full ? "back from" : "to", SDL_GetError());
        return;
    }
    // Without a window manager nobody changes the window's real size; the host does, to
    // the size SDL now draws for, so that the picture always fits the window. A Wayland
    // compositor always sizes its windows itself.
    if (onX11_ && X11WithoutWindowManager(window_.get())) {
        if (full) {
            const WindowPlace& was = beforeFullscreen_;
            PlaceX11Window(window_.get(), was.X, was.Y, was.Width, was.Height);
        } else if (SDL_Rect screen;
                   SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_.get()), &screen) == 0) {
            PlaceX11Window(window_.get(), screen.x, screen.y, screen.w, screen.h);
        }
    }
    if (full)
        windowed_ = beforeFullscreen_;
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
}

} // namespace zirks::hosts::sdl
