/*
 * Decides from the environment and the window-system setting which SDL video drivers to try, and
 * words the failure when one does not start. DisplayNamesFromEnvironment reads the variables, and
 * the other functions work only from what they are passed. An empty driver name stands for the
 * choice made by SDL_VIDEODRIVER.
 */
#include "hosts/sdl/VideoDriver.h"

#include <SDL.h>

namespace zirks::hosts::sdl {

namespace {

std::string Variable(const char* name) {
    // A std::string cannot be made from null, so an unset variable reads the same as an empty one.
    const char* value = SDL_getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

DisplayNames DisplayNamesFromEnvironment() {
    return {Variable("DISPLAY"), Variable("WAYLAND_DISPLAY"), Variable("SDL_VIDEODRIVER"),
            Variable("XDG_RUNTIME_DIR")};
}

bool WaylandCanBeFound(const DisplayNames& names) {
    // The rfind from position 0 tests only whether the name starts with a slash.
    return names.Wayland.rfind('/', 0) == 0 || !names.RuntimeDir.empty();
}

std::vector<std::string> DriversToTry(const DisplayNames& names, platform::WindowSystem system) {
    if (!names.Forced.empty())
        return {""};
    // A system chosen by the setting is tried even when its display variable is unset; only Auto
    // can give an empty list.
    switch (system) {
    case platform::WindowSystem::Wayland:
        return {"wayland"};
    case platform::WindowSystem::X11:
        return {"x11"};
    case platform::WindowSystem::Auto:
        break;
    }
    std::vector<std::string> drivers;
    if (!names.Wayland.empty())
        drivers.emplace_back("wayland");
    if (!names.X.empty())
        drivers.emplace_back("x11");
    return drivers;
}

bool MayUseX11(const std::string& driver, const DisplayNames& names) {
    // A forced value may be a list such as "wayland,x11", so only exactly "wayland" rules X11 out.
    if (driver.empty())
        return names.Forced != "wayland";
    return driver == "x11";
}

std::string NotStarted(const std::string& driver, const DisplayNames& names,
                       const std::string& sdlReason) {
    if (driver.empty())
        return "SDL_VIDEODRIVER=" + names.Forced + ": " + sdlReason;
    if (driver == "wayland") {
        const std::string unreachable =
            WaylandCanBeFound(names) ? "" : " (XDG_RUNTIME_DIR is not set)";
        return names.Wayland.empty()
                   ? "no Wayland compositor answers (WAYLAND_DISPLAY is not set)"
                   : "no Wayland compositor answers at WAYLAND_DISPLAY=" + names.Wayland +
                         unreachable;
    }
    return names.X.empty() ? "no X server answers (DISPLAY is not set)"
                           : "no X server answers at DISPLAY=" + names.X;
}

} // namespace zirks::hosts::sdl
