#pragma once
// The renderer that draws the window: the first of SDL's that opens, except on X11 without
// a graphics card, where SDL's own drawing into a shared-memory window image costs a
// fraction of OpenGL drawn by the processor. Other video drivers keep the renderer they
// open with, since SDL's software renderer needs a window image they may not offer.

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

namespace zirks::hosts::sdl {

struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;

// Throws WindowError, naming every renderer tried, when none opens. `note` hears when the
// renderer SDL_RENDER_DRIVER names did not open and another draws instead.
RendererPtr OpenRenderer(SDL_Window* window, bool onX11,
                         const std::function<void(const std::string&)>& note);

} // namespace zirks::hosts::sdl
