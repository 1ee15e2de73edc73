/*
 * Checks how the window picks an SDL video driver and how it reports one that does not start. The
 * functions get the display variables as a DisplayNames, in the order X display, Wayland display,
 * SDL_VIDEODRIVER and runtime folder, so the tests do not depend on the environment they run in.
 * DriversToTry makes the ordered list, and the other functions answer questions about a single
 * try.
 */
#include "hosts/sdl/VideoDriver.h"

#include <gtest/gtest.h>

namespace zirks::hosts::sdl {
namespace {

using platform::WindowSystem;
using Drivers = std::vector<std::string>;

TEST(VideoDriver, AWaylandSessionTriesWaylandThenXWaylandAndTheSettingOrSdlChooses) {
    struct Case {
        DisplayNames names;
        WindowSystem setting;
        Drivers drivers;
    };
    // Auto lists the displays that are named, Wayland first, so x11 is left to fall back on when
    // both are. A fixed setting gives its own driver even if only the other display is named:
    // Wayland with just DISPLAY=:0 still gives wayland.
    const Case cases[] = {
        {{":0", "", "", ""}, WindowSystem::Auto, {"x11"}},
        {{"", "wayland-0", "", ""}, WindowSystem::Auto, {"wayland"}},
        {{":0", "wayland-0", "", ""}, WindowSystem::Auto, {"wayland", "x11"}},
        {{"", "", "", ""}, WindowSystem::Auto, {}},
        {{":0", "wayland-0", "", ""}, WindowSystem::X11, {"x11"}},
        {{":0", "", "", ""}, WindowSystem::Wayland, {"wayland"}},
        // SDL's own variable wins over the setting; SDL reads it itself.
        {{":0", "wayland-0", "x11", ""}, WindowSystem::Wayland, {""}},
        {{"", "", "offscreen", ""}, WindowSystem::Auto, {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DriversToTry(c.names, c.setting), c.drivers)
            << "DISPLAY=" << c.names.X << " WAYLAND_DISPLAY=" << c.names.Wayland
            << " SDL_VIDEODRIVER=" << c.names.Forced;
}

TEST(VideoDriver, AWaylandDisplayIsLookedForByItsPathOrInTheRuntimeFolder) {
    EXPECT_TRUE(WaylandCanBeFound({"", "wayland-0", "", "/run/user/1000"}));
    // Without a name the folder is enough, as the Wayland client library then looks for wayland-0
    // in it.
    EXPECT_TRUE(WaylandCanBeFound({"", "", "", "/run/user/1000"}));
    EXPECT_TRUE(WaylandCanBeFound({"", "/tmp/sway/wayland-1", "", ""}));
    EXPECT_FALSE(WaylandCanBeFound({"", "wayland-0", "", ""}));
    EXPECT_FALSE(WaylandCanBeFound({"", "", "", ""}));
}

TEST(VideoDriver, OnlyAnX11TryLooksAfterXErrors) {
    // The driver being tried decides; SDL_VIDEODRIVER counts only when the try names none.
    EXPECT_TRUE(MayUseX11("x11", {"", "", "", ""}));
    EXPECT_FALSE(MayUseX11("wayland", {"", "", "", ""}));
    EXPECT_TRUE(MayUseX11("", {"", "", "x11", ""}));
    EXPECT_FALSE(MayUseX11("", {"", "", "wayland", ""}));
}

TEST(VideoDriver, ADriverThatDoesNotStartIsToldByTheDisplayItLookedFor) {
    const DisplayNames names{":7", "wayland-3", "", "/run/user/1000"};
    // For x11 and wayland the text is built from the display names and SDL's own message is
    // dropped; the forced driver in the last case passes that message on.
    EXPECT_EQ(NotStarted("x11", names, "No available video device"),
              "no X server answers at DISPLAY=:7");
    EXPECT_EQ(NotStarted("wayland", names, "wayland not available"),
              "no Wayland compositor answers at WAYLAND_DISPLAY=wayland-3");
    EXPECT_EQ(NotStarted("wayland", {":7", "", "", ""}, "wayland not available"),
              "no Wayland compositor answers (WAYLAND_DISPLAY is not set)");
    // The runtime folder is mentioned when a relative name needs it. The case before has no folder
    // either, but reports only the unset display.
    EXPECT_EQ(NotStarted("wayland", {"", "wayland-3", "", ""}, "wayland not available"),
              "no Wayland compositor answers at WAYLAND_DISPLAY=wayland-3 (XDG_RUNTIME_DIR is "
              "not set)");
    EXPECT_EQ(NotStarted("", {"", "", "kmsdrm", ""}, "kmsdrm not available"),
              "SDL_VIDEODRIVER=kmsdrm: kmsdrm not available");
}

} // namespace
} // namespace zirks::hosts::sdl
