/*
 * Opens the window on the first video driver that gives one and owns SDL's window, renderer and
 * texture from then on. The constructor goes through the candidate drivers, starting SDL's video
 * subsystem for each and calling Open; a failure in Open is undone completely before the next try,
 * and the collected reasons are thrown once no driver is left. The window is created hidden, and
 * Show later brings it up with a black frame.
 */
#include "hosts/sdl/SdlWindow.h"

#include "hosts/sdl/VideoDriver.h"
#include "hosts/sdl/WindowError.h"
#include "hosts/sdl/WindowSize.h"
#include "hosts/sdl/XErrors.h"

#include <string>
#include <string_view>
#include <vector>

namespace zirks::hosts::sdl {

namespace {

constexpr int MinimumWidth = 320;
constexpr int MinimumHeight = 240;

// The window system a failure is told for.
std::string Named(const std::string& driver, const DisplayNames& names) {
    // An empty driver name means that SDL_VIDEODRIVER makes the choice, so the message quotes that
    // setting.
    if (driver.empty())
        return "SDL_VIDEODRIVER=" + names.Forced;
    return driver == "wayland" ? "Wayland" : "X11";
}

} // namespace

SdlWindow::SdlWindow(const WindowOptions& options)
    : picture_(options.Picture), colourSigns_(options.ColourSigns) {
    const DisplayNames names = DisplayNamesFromEnvironment();
    const std::vector<std::string> drivers = DriversToTry(names, options.Video);
    if (drivers.empty())
        throw WindowError("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    // Each driver that fails is told in the same line as the others, and only if none
    // gives a window.
    std::string failures;
    for (const std::string& driver : drivers) {
        if (MayUseX11(driver, names))
            LetMessagesToGoneWindowsPass();
        // With an empty name the hint is left alone and SDL reads the environment itself.
        if (!driver.empty())
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
        std::string failure;
        if (driver == "wayland" && !WaylandCanBeFound(names)) {
            failure = NotStarted(driver, names, "");
        } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            failure = NotStarted(driver, names, SDL_GetError());
        } else {
            // Set before Open, which hands it on to the choice of renderer.
            onX11_ = std::string_view(SDL_GetCurrentVideoDriver()) == "x11";
            try {
                Open(options);
                // The video subsystem stays running for the window's lifetime; the destructor
                // stops it.
                return;
            } catch (const WindowError& error) {
                failure = Named(driver, names) + ": " + error.what();
            }
            // The destructor does not run for a constructor that throws, so each failed try cleans
            // up here: the texture before its renderer, the renderer before its window, and all
            // before the subsystem stops.
            texture_.reset();
            renderer_.reset();
            window_.reset();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        // Two tries failing in Open with the texts a and b read "Wayland: a; X11: b".
        failures += (failures.empty() ? "" : "; ") + failure;
    }
    throw WindowError(failures);
}

// Left to the members' own destructors, these would be released only after the video subsystem had
// stopped.
SdlWindow::~SdlWindow() {
    texture_.reset();
    renderer_.reset();
    window_.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::Open(const WindowOptions& options) {
    SDL_Rect usable{0, 0, 0, 0};
    std::optional<DesktopArea> desktop;
    // When SDL cannot tell the usable area, the size is chosen with no desktop to go by.
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
        desktop = DesktopArea{usable.w, usable.h};
    const WindowSize size =
        ChooseWindowSize(options.Scale, options.Width, options.Height, options.Picture, desktop);
    if (!size.Note.empty())
        options.Note(size.Note);
    int x = options.X ? *options.X : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    int y = options.Y ? *options.Y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    // With only one coordinate given, the other is SDL's centring value and not a real position,
    // so the check against the monitors is left out.
    if (options.X && options.Y) {
        // A place remembered on a monitor since unplugged would hide the window.
        std::vector<DisplayArea> displays;
        for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
            SDL_Rect bounds{0, 0, 0, 0};
            if (SDL_GetDisplayBounds(i, &bounds) == 0)
                displays.push_back({bounds.x, bounds.y, bounds.w, bounds.h});
        }
        const WindowPosition place = PlaceWindow(x, y, size.Width, size.Height, displays);
        if (!place.Note.empty())
            options.Note(place.Note);
        x = place.X;
        y = place.Y;
    }

    // Hidden, because the window is to appear only when Show is called.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (options.Fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_.reset(SDL_CreateWindow("Zirks", x, y, size.Width, size.Height, flags));
    if (!window_)
        throw WindowError(SDL_GetError());
    SDL_SetWindowMinimumSize(window_.get(), MinimumWidth, MinimumHeight);
    if (options.Fullscreen && IsFullscreen())
        SDL_ShowCursor(SDL_DISABLE);

    renderer_ = OpenRenderer(window_.get(), onX11_, options.Note);
    // The texture keeps the game's own resolution whatever size the window has; scaling happens
    // when it is drawn, and nearest-pixel mode keeps the edges sharp.
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, ScreenWidth, ScreenHeight));
    if (!texture_)
        throw WindowError(SDL_GetError());
    SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);

    // The position is read back from SDL because x and y may still hold the centring value.
    windowed_.Width = size.Width;
    windowed_.Height = size.Height;
    SDL_GetWindowPosition(window_.get(), &windowed_.X, &windowed_.Y);
}

// SDL reports a rate of 0 when it does not know it; 60 then stands in, which also avoids dividing
// by zero. At 60 a clock counting nanoseconds gives 16,666,666, rounded down.
std::chrono::steady_clock::duration SdlWindow::RefreshInterval() const {
    int refresh = 60;
    if (SDL_DisplayMode mode;
        SDL_GetWindowDisplayMode(window_.get(), &mode) == 0 && mode.refresh_rate > 0)
        refresh = mode.refresh_rate;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::seconds(1)) /
           refresh;
}

void SdlWindow::Show() {
    SDL_ShowWindow(window_.get());
    // Clears to the black set in Open, so the window has a defined picture before the first frame
    // of the game.
    SDL_RenderClear(renderer_.get());
    SDL_RenderPresent(renderer_.get());
}

void SdlWindow::SetTitle(const char* title) {
    SDL_SetWindowTitle(window_.get(), title);
}

} // namespace zirks::hosts::sdl
