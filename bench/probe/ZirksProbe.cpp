// Measures the zirks window from outside, the way a player's X server sees it: when its
// first frame shows, and how soon a key press shows on the screen. It reads the window's
// pixels back from the server and presses keys through the XTEST extension, so nothing
// inside the game is asked to report on itself.
//
//   zirks-probe first-frame PROGRAM [ARG...]
//       starts PROGRAM, prints when its "Zirks" window was mapped and when it first
//       showed anything but black, then ends it with Escape and prints its exit status.
//   zirks-probe key-latency [TRIALS]
//       finds the running "Zirks" window; for each trial waits for a fall step, presses
//       Left or Right (in turn, so the capsule stays clear of the walls) and prints how long
//       the window took to change.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::optional<Window> FindWindow(Display* display, Window parent, const char* title) {
    Window root = 0;
    Window parentOfParent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &parentOfParent, &children, &count) == 0)
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (std::strcmp(name, title) == 0 &&
                XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
        if (!found)
            found = FindWindow(display, children[i], title);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// The window's pixels as the server holds them, or nothing while it cannot be read.
std::optional<std::vector<char>> Grab(Display* display, Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        attributes.map_state != IsViewable)
        return std::nullopt;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;
    const auto size =
        static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
    std::vector<char> pixels(image->data, image->data + size);
    XDestroyImage(image);
    return pixels;
}

// Reads one part of a window again and again through shared memory, far faster than
// XGetImage, so that a change is seen soon after the server has it.
class ShmWatcher {
public:
    ShmWatcher(Display* display, Window window, int x, int y, int width, int height)
        : display_(display), window_(window), x_(x), y_(y) {
        const int screen = DefaultScreen(display);
        image_ =
            XShmCreateImage(display, DefaultVisual(display, screen),
                            static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr,
                            &info_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (image_ == nullptr)
            return;
        size_ = static_cast<std::size_t>(image_->bytes_per_line) *
                static_cast<std::size_t>(image_->height);
        info_.shmid = shmget(IPC_PRIVATE, size_, IPC_CREAT | 0600);
        if (info_.shmid < 0)
            return;
        info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        attached_ = XShmAttach(display, &info_) != 0;
        XSync(display, False);
        shmctl(info_.shmid, IPC_RMID, nullptr);
    }
    ~ShmWatcher() {
        if (attached_)
            XShmDetach(display_, &info_);
        if (info_.shmaddr != nullptr)
            shmdt(info_.shmaddr);
        if (image_ != nullptr) {
            image_->data = nullptr;
            XDestroyImage(image_);
        }
    }
    ShmWatcher(const ShmWatcher&) = delete;
    ShmWatcher& operator=(const ShmWatcher&) = delete;

    bool Ready() const { return attached_; }
    std::optional<std::vector<char>> Read() {
        if (XShmGetImage(display_, window_, image_, x_, y_, AllPlanes) == 0)
            return std::nullopt;
        return std::vector<char>(image_->data, image_->data + size_);
    }

private:
    Display* display_;
    Window window_;
    int x_, y_;
    XImage* image_ = nullptr;
    XShmSegmentInfo info_{};
    std::size_t size_ = 0;
    bool attached_ = false;
};

bool AllBlack(const std::vector<char>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [](char byte) { return byte == 0; });
}

int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

void Press(Display* display, KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(display, symbol);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

std::optional<Window> WaitForWindow(Display* display, double timeoutMs) {
    const auto start = Clock::now();
    while (MillisecondsSince(start) < timeoutMs) {
        if (auto window = FindWindow(display, DefaultRootWindow(display), "Zirks"))
            return window;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return std::nullopt;
}

int FirstFrame(Display* display, char** command) {
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("zirks-probe: fork");
        return 1;
    }
    if (child == 0) {
        execvp(command[0], command);
        std::perror("zirks-probe: cannot start the program");
        _exit(127);
    }
    auto window = WaitForWindow(display, 20000);
    if (!window) {
        std::cerr << "zirks-probe: no Zirks window within 20 s\n";
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        return 1;
    }
    const double mappedMs = MillisecondsSince(start);
    double shownMs = -1;
    while (MillisecondsSince(start) < 20000) {
        auto pixels = Grab(display, *window);
        if (pixels && !AllBlack(*pixels)) {
            shownMs = MillisecondsSince(start);
            break;
        }
        // SDL may replace its first window by one that suits the renderer.
        if (!pixels)
            window = FindWindow(display, DefaultRootWindow(display), "Zirks").value_or(*window);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::printf("window mapped after %.1f ms\n", mappedMs);
    if (shownMs < 0)
        std::printf("first frame: nothing but black within 20 s\n");
    else
        std::printf("first frame shown after %.1f ms\n", shownMs);

    XSetInputFocus(display, *window, RevertToParent, CurrentTime);
    Press(display, XK_Escape);
    int status = 0;
    const auto ending = Clock::now();
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (MillisecondsSince(ending) > 10000) {
            std::cerr << "zirks-probe: the program did not end on Escape\n";
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("ended on Escape with status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return shownMs >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

// Reads until the pixels differ from `before`; the time in ms, or nothing at the limit.
template <typename Read>
std::optional<double> WaitForChange(Read read, const std::vector<char>& before,
                                    Clock::time_point since, double limitMs) {
    while (MillisecondsSince(since) < limitMs) {
        auto now = read();
        if (!now)
            return std::nullopt;
        if (*now != before)
            return MillisecondsSince(since);
    }
    return std::nullopt;
}

int KeyLatency(Display* display, int trials) {
    const auto window = WaitForWindow(display, 20000);
    if (!window) {
        std::cerr << "zirks-probe: no Zirks window within 20 s\n";
        return 1;
    }
    XSetInputFocus(display, *window, RevertToParent, CurrentTime);
    XSync(display, False);

    // The bottle is the middle third of the game's screen (x 108 to 212 of 320) and the
    // picture fills the window's height or width; watching the middle half of the window
    // sees every move of the capsule.
    XWindowAttributes attributes;
    XGetWindowAttributes(display, *window, &attributes);
    ShmWatcher watcher(display, *window, attributes.width / 4, 0, attributes.width / 2,
                       attributes.height);
    std::function<std::optional<std::vector<char>>()> read;
    if (watcher.Ready())
        read = [&] { return watcher.Read(); };
    else
        read = [&] { return Grab(display, *window); };

    // How finely the window can be watched: the time one read-back takes.
    const auto pollStart = Clock::now();
    constexpr int polls = 50;
    for (int i = 0; i < polls; ++i)
        read();
    const double pollMs = MillisecondsSince(pollStart) / polls;

    std::vector<double> latencies;
    int missed = 0;
    for (int trial = 0; trial < trials; ++trial) {
        // Right after a fall step the next one is a good while off, so a change seen soon
        // after the press is the press's doing.
        auto before = read();
        if (!before)
            break;
        if (!WaitForChange(read, *before, Clock::now(), 3000)) {
            std::cerr << "zirks-probe: no fall step within 3 s; the game may have ended\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        before = read();
        if (!before)
            break;
        const auto pressed = Clock::now();
        Press(display, trial % 2 == 0 ? XK_Left : XK_Right);
        if (auto latency = WaitForChange(read, *before, pressed, 150))
            latencies.push_back(*latency);
        else
            ++missed;
    }
    if (latencies.empty()) {
        std::cerr << "zirks-probe: no key press showed\n";
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    double sum = 0;
    for (double latency : latencies)
        sum += latency;
    std::printf("key press to changed window: %zu presses, median %.2f ms, mean %.2f ms, "
                "max %.2f ms (%d not shown within 150 ms); one read-back of the watched part "
                "takes %.2f ms (%s)\n",
                latencies.size(), latencies[latencies.size() / 2],
                sum / static_cast<double>(latencies.size()), latencies.back(), missed, pollMs,
                watcher.Ready() ? "shared memory" : "XGetImage");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string usage = "usage: zirks-probe first-frame PROGRAM [ARG...]\n"
                              "       zirks-probe key-latency [TRIALS]\n";
    if (argc < 2) {
        std::cerr << usage;
        return 2;
    }
    const std::string mode = argv[1];
    int trials = 20;
    if (mode == "first-frame") {
        if (argc < 3) {
            std::cerr << usage;
            return 2;
        }
    } else if (mode == "key-latency") {
        if (argc > 3 || (argc == 3 && (std::sscanf(argv[2], "%d", &trials) != 1 || trials < 1))) {
            std::cerr << "zirks-probe: bad number of trials\n" << usage;
            return 2;
        }
    } else {
        std::cerr << "zirks-probe: unknown mode \"" << mode << "\"\n" << usage;
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::cerr << "zirks-probe: cannot open the display\n";
        return 1;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::cerr << "zirks-probe: the X server lacks the XTEST extension\n";
        return 1;
    }
    // A window that goes away between finding and reading it is not an error here.
    XSetErrorHandler(IgnoreErrors);
    const int result =
        mode == "first-frame" ? FirstFrame(display, argv + 2) : KeyLatency(display, trials);
    XCloseDisplay(display);
    return result;
}
