// A small X client for the window tests: takes a picture of a window, asks it to close
// the way a window manager's close button does, tells its size, destroys it from outside
// and tells whether a window manager runs.
//
//   zirks_x11_probe size WINDOW            -> "WIDTH HEIGHT"
//   zirks_x11_probe image WINDOW OUT.ppm   -> what the window shows, as a binary PPM
//   zirks_x11_probe close WINDOW           -> sends WM_DELETE_WINDOW
//   zirks_x11_probe destroy WINDOW         -> destroys the window from outside
//   zirks_x11_probe wm                     -> status 0 once a window manager runs

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "zirks_x11_probe: %s\n", message.c_str());
    return 1;
}

int Usage() {
    return Fail("usage: zirks_x11_probe size|image|close|destroy WINDOW [OUT.ppm] | wm");
}

// The colour of a pixel value, for the true-colour visuals an X server offers today.
unsigned long Rgb(const XImage& image, unsigned long pixel) {
    const auto channel = [pixel](unsigned long mask) {
        if (mask == 0)
            return 0UL;
        int shift = 0;
        while (((mask >> shift) & 1UL) == 0)
            ++shift;
        const unsigned long value = (pixel & mask) >> shift;
        const unsigned long top = mask >> shift;
        return value * 255UL / top;
    };
    return channel(image.red_mask) << 16 | channel(image.green_mask) << 8 |
           channel(image.blue_mask);
}

} // namespace

// What the window shows, as a binary PPM.
bool WriteImage(Display* display, Window window, const XWindowAttributes& attributes,
                const char* path) {
    XImage* image =
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    std::string pixels;
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long rgb = Rgb(*image, XGetPixel(image, x, y));
            pixels.push_back(static_cast<char>(rgb >> 16));
            pixels.push_back(static_cast<char>(rgb >> 8));
            pixels.push_back(static_cast<char>(rgb));
        }
    XDestroyImage(image);
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr)
        return false;
    const std::string head = "P6\n" + std::to_string(attributes.width) + " " +
                             std::to_string(attributes.height) + "\n255\n";
    bool written = std::fwrite(head.data(), 1, head.size(), out) == head.size();
    written = written && std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    return std::fclose(out) == 0 && written;
}

// Whether a window manager runs: by the rule every manager keeps, it owns the manager
// selection of the screen (WM_S0), whatever else it announces.
bool WindowManagerRuns(Display* display) {
    const Atom selection = XInternAtom(display, "WM_S0", False);
    return XGetSelectionOwner(display, selection) != None;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "wm") {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return Fail("cannot open the display");
        const bool runs = WindowManagerRuns(display);
        XCloseDisplay(display);
        return runs ? 0 : 1;
    }
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    const Window window = std::strtoul(argv[2], nullptr, 0);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return Fail("cannot open the display");

    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0)
        return Fail("no such window");

    if (command == "size") {
        std::printf("%d %d\n", attributes.width, attributes.height);
    } else if (command == "image" && argc == 4) {
        if (!WriteImage(display, window, attributes, argv[3]))
            return Fail(std::string("cannot take a picture of the window into ") + argv[3]);
    } else if (command == "close") {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
    } else if (command == "destroy") {
        // As a stray client might: the window goes, its owner is not asked.
        XDestroyWindow(display, window);
        XSync(display, False);
    } else {
        return Usage();
    }
    XCloseDisplay(display);
    return 0;
}
