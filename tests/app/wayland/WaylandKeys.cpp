// A keyboard for the window tests under a Wayland compositor: one virtual keyboard that
// stays on the seat for the whole test (a keyboard that comes and goes would take the
// focus from the window each time, and the game would pause), with the standard
// evdev/pc105/us keymap. It reads lines of key names from its standard input, named as
// xdotool names them ("Escape", "alt+Return", "x"), and presses them one after the other.
// "ready" on its standard output says the keyboard is on the seat.
//
//   zirks_wayland_keys [GAP_MS]   -> GAP_MS between two keys (default 12)

#include "virtual-keyboard-client.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Filled by Global while main waits in its first roundtrip. A member still null after that was not
// offered by the compositor.
struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

// Called once for each global the compositor announces; those of no interest fall through both
// comparisons.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    // The first seat is kept. A second one fails the null test here and matches no other name, so
    // it is passed over.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr)
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        globals->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

// Nothing here reacts to a global going away, but the listener needs a function in this slot for
// libwayland to call.
void GlobalRemoved(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener RegistryListener{Global, GlobalRemoved};

// Returns the exit status, so that main can report and leave in one statement.
int Fail(const std::string& message) {
    std::cerr << "zirks_wayland_keys: " << message << "\n";
    return 1;
}

// Milliseconds of a clock that does not jump when the time of day is set. Cut to 32 bits, the
// value wraps after about 49.7 days.
std::uint32_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// A key of the keymap and whether Shift is needed for the keysym.
struct Stroke {
    xkb_keycode_t key = 0;
    bool shift = false;
};

// The exact name is tried first because case matters for letters: "X" has to give the capital.
// Only a name unknown as written, such as "return", is looked up again without regard to case.
std::optional<Stroke> Find(xkb_keymap* keymap, const std::string& name) {
    xkb_keysym_t wanted = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (wanted == XKB_KEY_NoSymbol)
        wanted = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (wanted == XKB_KEY_NoSymbol)
        return std::nullopt;
    // The level is the outer loop, so all keys are searched unshifted before any is searched with
    // Shift, and a keysym found on both levels needs no Shift. "x" is met on level 0, "X" only on
    // level 1, which sets shift.
    for (int level = 0; level < 2; ++level)
        for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap);
             key <= xkb_keymap_max_keycode(keymap); ++key) {
            const xkb_keysym_t* syms = nullptr;
            // syms then points into the keymap's own memory and is not freed here. A key without
            // symbols on this level gives 0 and the inner loop is skipped.
            const int count = xkb_keymap_key_get_syms_by_level(
                keymap, key, 0, static_cast<xkb_level_index_t>(level), &syms);
            for (int i = 0; i < count; ++i)
                if (syms[i] == wanted)
                    return Stroke{key, level == 1};
        }
    return std::nullopt;
}

// Turns chords into key events and keeps an xkb state in step with them, from which the modifiers
// are reported. It owns that state only; the display, the virtual keyboard and the keymap belong
// to main.
class Keyboard {
public:
    Keyboard(wl_display* display, zwp_virtual_keyboard_v1* keyboard, xkb_keymap* keymap)
        : display_(display), keyboard_(keyboard), keymap_(keymap), state_(xkb_state_new(keymap)) {}
    // This runs as main returns, after main has given up its own reference to the keymap. The xkb
    // state holds another, so the keymap lasts until here.
    ~Keyboard() { xkb_state_unref(state_); }
    // A copy would release the same xkb state twice.
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // "alt+Return": the modifiers go down first and up last.
    bool Press(const std::string& chord) {
        // All names are looked up before the first key is sent, so an unknown one returns false
        // without leaving a modifier down.
        std::vector<xkb_keycode_t> held;
        std::stringstream parts(chord);
        std::vector<std::string> names;
        // A '+' always separates, so the plus key itself has to be asked for by its keysym name,
        // "plus".
        for (std::string part; std::getline(parts, part, '+');)
            names.push_back(part);
        if (names.empty())
            return false;
        for (std::size_t i = 0; i + 1 < names.size(); ++i) {
            const auto modifier = Find(keymap_, ModifierKey(names[i]));
            if (!modifier)
                return false;
            held.push_back(modifier->key);
        }
        const auto stroke = Find(keymap_, names.back());
        if (!stroke)
            return false;
        // For "X" this gives Shift down, x down, x up, Shift up.
        if (stroke->shift)
            held.push_back(Find(keymap_, "Shift_L")->key);
        for (xkb_keycode_t key : held)
            Send(key, true);
        Send(stroke->key, true);
        Send(stroke->key, false);
        for (auto key = held.rbegin(); key != held.rend(); ++key)
            Send(*key, false);
        // Comes back once the compositor has handled the whole chord; a negative result means the
        // connection has failed.
        return wl_display_roundtrip(display_) >= 0;
    }

private:
    // Short names stand for the left-hand keys. Other names pass unchanged, so "Control_R+x" works
    // as well.
    static std::string ModifierKey(const std::string& name) {
        if (name == "alt")
            return "Alt_L";
        if (name == "ctrl")
            return "Control_L";
        if (name == "shift")
            return "Shift_L";
        if (name == "super")
            return "Super_L";
        return name;
    }

    void Send(xkb_keycode_t key, bool down) {
        // The protocol's keys are the kernel's codes, 8 below the keymap's.
        zwp_virtual_keyboard_v1_key(keyboard_, NowMs(), key - 8,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                         : WL_KEYBOARD_KEY_STATE_RELEASED);
        // The state must take in the key before the modifiers are read from it, or Alt going down
        // would still be reported as no modifier. The virtual keyboard does not work them out
        // itself: they are sent after every key.
        xkb_state_update_key(state_, key, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        zwp_virtual_keyboard_v1_modifiers(
            keyboard_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
        wl_display_flush(display_);
    }

    wl_display* display_;
    zwp_virtual_keyboard_v1* keyboard_;
    xkb_keymap* keymap_;
    xkb_state* state_;
};

} // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number, which means no gap at all.
    const int gapMs = argc > 1 ? std::atoi(argv[1]) : 12;
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return Fail("cannot connect to the compositor (WAYLAND_DISPLAY)");
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, &globals);
    // The globals are announced only in answer to the registry request, so the check below needs
    // this wait.
    wl_display_roundtrip(display);
    if (globals.seat == nullptr || globals.manager == nullptr)
        return Fail("the compositor offers no seat or no virtual keyboards");

    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr)
        return Fail("no evdev/pc105/us keymap");
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The terminating null is counted, as the text is handed over as a null-terminated string.
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("zirks-keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size))
        return Fail("cannot hand the keymap over");
    std::free(text);

    zwp_virtual_keyboard_v1* virtualKeyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.manager, globals.seat);
    // The protocol demands a keymap before the first key, so this comes ahead of any Press.
    zwp_virtual_keyboard_v1_keymap(virtualKeyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<std::uint32_t>(size));
    if (wl_display_roundtrip(display) < 0)
        return Fail("the compositor refused the keyboard");
    close(fd);
    Keyboard keyboard(display, virtualKeyboard, keymap);
    // std::endl flushes, so a test reading through a pipe sees the word at once.
    std::cout << "ready" << std::endl;

    // Keys come at least the gap apart, however they are asked for: one that comes long
    // after the last goes at once.
    std::optional<std::chrono::steady_clock::time_point> last;
    // The keyboard stays on the seat until standard input ends.
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream keys(line);
        for (std::string key; keys >> key;) {
            // The gap runs from the start of one key to the start of the next: with 12 ms, a Press
            // that took 5 leaves 7 to sleep. The first key does not wait.
            if (last)
                std::this_thread::sleep_until(*last + std::chrono::milliseconds(gapMs));
            last = std::chrono::steady_clock::now();
            if (!keyboard.Press(key))
                std::cerr << "zirks_wayland_keys: no key \"" << key << "\"\n";
        }
    }
    zwp_virtual_keyboard_v1_destroy(virtualKeyboard);
    // Waits until the compositor has taken the keyboard off the seat before the connection closes.
    wl_display_roundtrip(display);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    wl_display_disconnect(display);
    return 0;
}
