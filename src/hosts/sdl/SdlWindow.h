#pragma once
// The window itself: opened with the first video driver that gives one (VideoDriver.h),
// drawn by the renderer that suits it (Renderer.h), showing one Screen at a time in the
// picture's shape, letterboxed, and switched to the full screen and back.

#include "hosts/sdl/Renderer.h"
#include "hosts/sdl/WindowOptions.h"
#include "screen/Screen.h"

#include <SDL.h>

#include <chrono>
#include <memory>

namespace zirks::hosts::sdl {

class SdlWindow {
public:
    // Starts SDL's video; throws WindowError with one line when no window opens.
    explicit SdlWindow(const WindowOptions& options);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Puts the window on the desktop, black; from then on its place is followed.
    void Show();
    void Present(const Screen& shown);
    void SetTitle(const char* title);
    // The time between two refreshes of the display the window is on.
    std::chrono::steady_clock::duration RefreshInterval() const;
    // An X11 window, which another program may destroy under the game.
    bool OnX11() const { return onX11_; }

    bool IsFullscreen() const;
    void ToggleFullscreen();
    // Takes note of the window's size and place, unless it is on the full screen.
    void NoteWindowed();
    WindowPlace Place() const;

private:
    struct WindowDeleter {
        void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
    };
    struct TextureDeleter {
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    };
    // Opens the window, its renderer and its texture with the video driver already
    // started; throws WindowError.
    void Open(const WindowOptions& options);

    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    RendererPtr renderer_;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
    platform::PictureShape picture_;
    bool colourSigns_ = false;
    bool onX11_ = false;
    WindowPlace windowed_;
    WindowPlace beforeFullscreen_;
};

} // namespace zirks::hosts::sdl
