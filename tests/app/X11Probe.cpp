// A small X client for the window tests: reads pixels of a window, asks it to close
// the way a window manager's close button does, and tells its size.
//
//   zirks_x11_probe size WINDOW            -> "WIDTH HEIGHT"
//   zirks_x11_probe sample WINDOW X,Y ...  -> one RRGGBB per point
//   zirks_x11_probe close WINDOW           -> sends WM_DELETE_WINDOW
//   zirks_x11_probe shot WINDOW OUT.ppm    -> the game's 320 x 200 screen as the window
//                                             shows it
//   zirks_x11_probe step-escape WINDOW AT.ppm LAST.ppm -> waits for the picture to
//                                             change, presses Esc at once, writes the
//                                             picture it pressed it on and the last one
//                                             before the window closed
//   zirks_x11_probe destroy WINDOW         -> destroys the window from outside
//   zirks_x11_probe wm                     -> status 0 once a window manager runs

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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
    return Fail("usage: zirks_x11_probe size|sample|close|destroy WINDOW [X,Y ...] | wm");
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

// The game's 320 x 200 screen as the window shows it: one pixel from the middle of each
// screen pixel of the largest 4:3 area that fits, centred, as the game lays it out.
bool Shot(Display* display, Window window, const XWindowAttributes& attributes,
          std::string& pixels) {
    XImage* image =
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    int areaWidth = attributes.width;
    int areaHeight = attributes.height;
    if (areaWidth * 3 > areaHeight * 4)
        areaWidth = areaHeight * 4 / 3;
    else
        areaHeight = areaWidth * 3 / 4;
    const int left = (attributes.width - areaWidth) / 2;
    const int top = (attributes.height - areaHeight) / 2;
    pixels.clear();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const unsigned long rgb =
                Rgb(*image, XGetPixel(image, left + (2 * x + 1) * areaWidth / 640,
                                      top + (2 * y + 1) * areaHeight / 400));
            pixels.push_back(static_cast<char>(rgb >> 16));
            pixels.push_back(static_cast<char>(rgb >> 8));
            pixels.push_back(static_cast<char>(rgb));
        }
    XDestroyImage(image);
    return true;
}

// A shot as a binary PPM.
bool WriteShot(const char* path, const std::string& pixels) {
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr)
        return false;
    const std::string head = "P6\n320 200\n255\n";
    bool written = std::fwrite(head.data(), 1, head.size(), out) == head.size();
    written = written && std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    return std::fclose(out) == 0 && written;
}

// Whether a window manager has announced itself on the root window, as managers that
// grant full screen do.
bool WindowManagerRuns(Display* display) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const bool found =
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &items, &after, &data) == Success &&
        type == XA_WINDOW && items == 1;
    if (data != nullptr)
        XFree(data);
    return found;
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
    } else if (command == "sample") {
        XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height,
                                  AllPlanes, ZPixmap);
        if (image == nullptr)
            return Fail("cannot read the window's pixels");
        for (int i = 3; i < argc; ++i) {
            int x = 0;
            int y = 0;
            if (std::sscanf(argv[i], "%d,%d", &x, &y) != 2 || x < 0 || y < 0 ||
                x >= attributes.width || y >= attributes.height)
                return Fail(std::string("bad point ") + argv[i]);
            std::printf("%06lx\n", Rgb(*image, XGetPixel(image, x, y)));
        }
        XDestroyImage(image);
    } else if (command == "shot" && argc == 4) {
        std::string pixels;
        if (!Shot(display, window, attributes, pixels))
            return Fail("cannot read the window's pixels");
        if (!WriteShot(argv[3], pixels))
            return Fail(std::string("cannot write ") + argv[3]);
    } else if (command == "step-escape" && argc == 5) {
        // Esc is pressed as soon as the picture has changed (a capsule moved or fell one
        // row), so that the game ends before it changes again; the pictures go on until
        // the window is gone, and the last one is the window's last frame.
        std::string before;
        std::string now;
        if (!Shot(display, window, attributes, before))
            return Fail("cannot read the window's pixels");
        for (int i = 0; i < 5000; ++i) {
            if (!Shot(display, window, attributes, now))
                return Fail("cannot read the window's pixels");
            if (now != before)
                break;
        }
        const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
        XTestFakeKeyEvent(display, escape, True, CurrentTime);
        XTestFakeKeyEvent(display, escape, False, CurrentTime);
        XSync(display, False);
        if (!WriteShot(argv[3], now))
            return Fail(std::string("cannot write ") + argv[3]);
        // Reading a window that has gone is an X error: from here on errors only end the
        // pictures.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        std::string last = now;
        for (int i = 0; i < 5000 && Shot(display, window, attributes, now); ++i)
            last = now;
        if (!WriteShot(argv[4], last))
            return Fail(std::string("cannot write ") + argv[4]);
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
