// X errors that come back after the window is gone, under a private X server (run by
// xvfb-run). Each case runs in a child process, since Xlib's default handler ends the
// process it runs in.

#include "hosts/sdl/XErrors.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

// Last, since its macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xlib.h>

namespace zirks::hosts::sdl {
namespace {

// A window made on one connection and destroyed; the other connection does not know.
struct GoneWindow {
    Display* maker = XOpenDisplay(nullptr);
    Display* other = XOpenDisplay(nullptr);
    Window window = 0;

    GoneWindow() {
        window = XCreateSimpleWindow(maker, DefaultRootWindow(maker), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow(maker, window);
        XSync(maker, False);
    }
    ~GoneWindow() {
        XCloseDisplay(other);
        XCloseDisplay(maker);
    }
};

// The way SDL wakes its event wait: a client message over its second connection.
void SendWakeUp(const GoneWindow& gone) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = gone.window;
    event.xclient.message_type = XInternAtom(gone.other, "_SDL_WAKEUP", False);
    event.xclient.format = 8;
    XSendEvent(gone.other, gone.window, False, NoEventMask, &event);
    XSync(gone.other, False);
}

// Starts SDL's video as the game does, so that SDL's own X error handler is in the chain.
void StartSdl(bool letPass) {
    if (letPass)
        LetMessagesToGoneWindowsPass();
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        std::exit(3);
}

class XErrors : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(XErrors, AMessageToAWindowAlreadyGoneNoLongerEndsTheProgram) {
    // Without the handler, Xlib's default one ends the program with status 1 ...
    EXPECT_EXIT(
        {
            StartSdl(false);
            SendWakeUp(GoneWindow{});
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "BadWindow");
    // ... and with it the program goes on to its own end.
    EXPECT_EXIT(
        {
            StartSdl(true);
            SendWakeUp(GoneWindow{});
            SendWakeUp(GoneWindow{});
            SDL_Quit();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(XErrors, AnyOtherRequestOnAWindowGoneSaysTheWindowWasDestroyed) {
    EXPECT_EXIT(
        {
            StartSdl(true);
            const bool before = WindowWasDestroyed();
            const GoneWindow gone;
            XMapWindow(gone.other, gone.window);
            XSync(gone.other, False);
            std::exit(!before && WindowWasDestroyed() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(XErrors, EveryOtherErrorStillReachesTheHandlerBefore) {
    EXPECT_EXIT(
        {
            StartSdl(true);
            const GoneWindow gone;
            // No atom has this number.
            XGetAtomName(gone.other, static_cast<Atom>(0x7ffffff0));
            XSync(gone.other, False);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "BadAtom");
}

} // namespace
} // namespace zirks::hosts::sdl
