#pragma once
// Which of SDL's video drivers the window is opened with. On a Wayland session the
// window is a Wayland window when SDL can make one, and an X11 window through XWayland
// when it cannot; the `video` setting chooses one of the two, and SDL_VIDEODRIVER, SDL's
// own variable, wins over both. With no display named there is nothing to try.

#include "platform/Controls.h"

#include <string>
#include <vector>

namespace zirks::hosts::sdl {

// The environment's say: DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER, and the
// XDG_RUNTIME_DIR where a Wayland display of a name lives (empty: unset).
struct DisplayNames {
    std::string X;
    std::string Wayland;
    std::string Forced;
    std::string RuntimeDir;
};

DisplayNames DisplayNamesFromEnvironment();

// The drivers to try, in order; an empty name lets SDL_VIDEODRIVER choose. None at all
// when no display is named.
std::vector<std::string> DriversToTry(const DisplayNames& names, platform::WindowSystem system);

// Whether a Wayland compositor can be looked for at all: a display named by a path, or
// one in XDG_RUNTIME_DIR. Else Wayland's library would only complain on the terminal.
bool WaylandCanBeFound(const DisplayNames& names);

// Whether trying this driver may use X11, so that X errors need looking after.
bool MayUseX11(const std::string& driver, const DisplayNames& names);

// Why a driver did not start, as a player would put it: "no X server answers at
// DISPLAY=:9"; SDL's reason when SDL_VIDEODRIVER chose the driver.
std::string NotStarted(const std::string& driver, const DisplayNames& names,
                       const std::string& sdlReason);

} // namespace zirks::hosts::sdl
