/*
 * Opens a renderer in up to three stages: SDL's usual choice, then each other driver in turn if
 * that fails, and finally a swap to SDL's software renderer when OpenGL on X11 turns out to run on
 * the processor. A driver named in the environment is exempt from the swap. Failure to open any
 * renderer ends in a WindowError carrying SDL's last reason.
 */
#include "hosts/sdl/Renderer.h"

#include "hosts/sdl/WindowError.h"

#include <string_view>
#include <vector>

namespace zirks::hosts::sdl {

namespace {

// Whether an OpenGL renderer is one that the processor rasterises (no graphics card).
bool RastersOnTheProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    // The name has to begin with "opengl", so "opengles2" passes too; for other renderers there is
    // no OpenGL name to ask for.
    if (SDL_GetRendererInfo(renderer, &info) != 0 ||
        std::string_view(info.name).find("opengl") != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int GlRenderer = 0x1F01;
    // Looked up through SDL at run time, so the program needs no link to an OpenGL library. The
    // call relies on the context SDL made with the renderer, so this check can only follow its
    // creation.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr)
        return false;
    const unsigned char* name = getString(GlRenderer);
    if (name == nullptr)
        return false;
    const std::string_view rendererName(reinterpret_cast<const char*>(name));
    for (std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (rendererName.find(soft) != std::string_view::npos)
            return true;
    return false;
}

std::string Name(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    return SDL_GetRendererInfo(renderer, &info) == 0 ? info.name : "?";
}

// The first renderer that opens, in SDL's order, when the usual choice did not.
RendererPtr AnyRenderer(SDL_Window* window, std::string_view failed, std::string& tried,
                        std::string& reason) {
    for (int index = 0; index < SDL_GetNumRenderDrivers(); ++index) {
        SDL_RendererInfo info;
        // Skips the driver that was asked for by name, since it has just failed and is already in
        // the tried list.
        if (SDL_GetRenderDriverInfo(index, &info) != 0 || info.name == failed)
            continue;
        if (RendererPtr renderer{SDL_CreateRenderer(window, index, 0)})
            return renderer;
        // Each failure overwrites the reason, while the names add up in the tried list.
        reason = SDL_GetError();
        tried += std::string(tried.empty() ? "" : ", ") + info.name;
    }
    return nullptr;
}

} // namespace

RendererPtr OpenRenderer(SDL_Window* window, bool onX11,
                         const std::function<void(const std::string&)>& note) {
    const char* forced = SDL_getenv("SDL_RENDER_DRIVER");
    // A variable that is set but empty counts as no choice.
    const bool chosen = forced != nullptr && *forced != '\0';
    // Frames are paced by the host, one per refresh at most, so presenting never blocks.
    RendererPtr renderer{SDL_CreateRenderer(window, -1, 0)};
    if (!renderer) {
        std::string reason = SDL_GetError();
        std::string tried = chosen ? forced : "";
        renderer = AnyRenderer(window, chosen ? forced : "", tried, reason);
        if (!renderer)
            throw WindowError("no renderer opens (tried " + tried + "): " + reason);
        if (chosen)
            note(std::string("SDL_RENDER_DRIVER=") + forced + " does not open here (" + reason +
                 "): drawing with " + Name(renderer.get()));
    }
    if (onX11 && !chosen && RastersOnTheProcessor(renderer.get())) {
        // SDL allows a window one renderer at a time, so the old one has to go before the software
        // renderer can be made.
        renderer.reset();
        // Has to be set before the renderer is created: it keeps SDL from putting the window image
        // on screen through an accelerated renderer, which would bring back the OpenGL drawing
        // this swap avoids.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (RendererPtr software{SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE)})
            return software;
        // Without the window image, the renderer it had draws after all.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, nullptr);
        // The first renderer is already destroyed, so it is created anew, and this can fail even
        // though it opened before.
        renderer.reset(SDL_CreateRenderer(window, -1, 0));
        if (!renderer)
            throw WindowError(std::string("no renderer opens again: ") + SDL_GetError());
    }
    return renderer;
}

} // namespace zirks::hosts::sdl
