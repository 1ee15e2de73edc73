/*
 * Turns the settings into the SDL window's options, and puts the window's changed size, place and
 * full screen back into the settings file. FromSettings builds the options and takes its extra
 * keys from KeyBindings, which drops what cannot be bound and tells `warn`. SdlNames gives the
 * settings' loader the same SDL lookups, so names can be checked before they are turned into
 * codes. RememberPlace goes the other way and needs a host that still exists.
 */
#include "app/window/WindowSettings.h"

#include <SDL.h>

#include <chrono>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zirks::app {

saved::NameCheck SdlNames() {
    saved::NameCheck names;
    // SDL wants a string that ends in a null, which a string_view does not promise, hence the
    // copy.
    names.IsKey = [](std::string_view name) {
        return SDL_GetKeyFromName(std::string(name).c_str()) != SDLK_UNKNOWN;
    };
    names.IsButton = [](std::string_view name) {
        return SDL_GameControllerGetButtonFromString(std::string(name).c_str()) !=
               SDL_CONTROLLER_BUTTON_INVALID;
    };
    return names;
}

namespace {

// Esc, Enter and the arrows always mean what the manual says they do.
bool IsFixedKey(SDL_Keycode code) {
    switch (code) {
    case SDLK_ESCAPE:
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
    case SDLK_UP:
    case SDLK_DOWN:
    case SDLK_LEFT:
    case SDLK_RIGHT:
        return true;
    default:
        return false;
    }
}

// SDL may reuse the buffer behind the name at its next call; returning a std::string copies it in
// time.
std::string KeyName(SDL_Keycode code) {
    return SDL_GetKeyName(code);
}

} // namespace

std::vector<std::pair<SDL_Keycode, saved::Action>>
KeyBindings(const saved::Settings& settings, const std::function<void(const std::string&)>& warn) {
    std::vector<std::pair<SDL_Keycode, saved::Action>> bindings;
    // The first action to claim each key, kept across all actions, so that a later claim can name
    // the holder.
    std::map<SDL_Keycode, std::size_t> boundTo;
    for (std::size_t action = 0; action < saved::ActionCount; ++action) {
        const std::string setting = std::string(saved::ActionNames[action]);
        // Gathered over one action's whole list, so that naming Up and Left gives one warning with
        // "Up, Left", not two.
        std::string fixed;
        int fixedCount = 0;
        for (const std::string& name : settings.Keys[action]) {
            const SDL_Keycode code = SDL_GetKeyFromName(name.c_str());
            if (IsFixedKey(code)) {
                fixed += (fixed.empty() ? "" : ", ") + KeyName(code);
                ++fixedCount;
                continue;
            }
            // emplace leaves an existing entry as it is: a key listed under actions 0 and 2 is
            // bound to 0, and at 2 `bound->second` is still 0.
            const auto [bound, isNew] = boundTo.emplace(code, action);
            if (!isNew) {
                // A key named twice for the same action is dropped without a word, as nothing is
                // lost.
                if (bound->second != action)
                    warn(setting + " = " + name + ": " + KeyName(code) + " is " +
                         std::string(saved::ActionNames[bound->second]) + " already; it stays " +
                         std::string(saved::ActionNames[bound->second]));
                continue;
            }
            bindings.emplace_back(code, static_cast<saved::Action>(action));
        }
        if (!fixed.empty())
            warn(setting + ": " + fixed +
                 (fixedCount == 1 ? " keeps its own meaning" : " keep their own meanings") +
                 " (Esc ends, Enter plays, the arrows move); " +
                 (fixedCount == 1 ? "it is" : "they are") + " not bound to " + setting);
    }
    return bindings;
}

hosts::sdl::WindowOptions FromSettings(const saved::Settings& settings,
                                       const std::function<void(const std::string&)>& warn) {
    hosts::sdl::WindowOptions window;
    window.Width = settings.WindowWidth;
    window.Height = settings.WindowHeight;
    window.X = settings.WindowX;
    window.Y = settings.WindowY;
    window.Fullscreen = settings.Fullscreen;
    window.Picture = settings.Picture;
    window.Video = settings.Video;
    window.PauseOnFocusLoss = settings.PauseOnFocusLoss;
    window.ColourSigns = settings.ColourSigns;
#if ZIRKS_JOYSTICK
    // The stick owns the first joystick.
    window.Gamepads = false;
#endif
    // The warnings about keys come during this call; `warn` is not kept in the options.
    window.ExtraKeys = KeyBindings(settings, warn);
    for (std::size_t action = 0; action < saved::ActionCount; ++action) {
        // Buttons keep the order of the settings. Unlike a key, a button named under two actions
        // goes to both, with no warning.
        for (const std::string& name : settings.PadButtons[action])
            window.Pads.Buttons[action].push_back(
                SDL_GameControllerGetButtonFromString(name.c_str()));
    }
    window.Pads.RepeatDelay = std::chrono::milliseconds(settings.RepeatDelayMs);
    window.Pads.RepeatInterval = std::chrono::milliseconds(settings.RepeatIntervalMs);
    // Captures nothing, so it stays valid however long the options are kept.
    window.Note = [](const std::string& note) { std::cerr << "zirks: " << note << "\n"; };
    return window;
}

void RememberPlace(const hosts::sdl::SdlHost& host,
                   const std::optional<std::filesystem::path>& file,
                   const std::function<void(const std::string&)>& warn) {
    // Comparing with the place first shown, not with the file, keeps a full screen asked for on
    // the command line out of the settings unless the player changes it.
    const hosts::sdl::WindowPlace first = host.FirstPlace();
    const hosts::sdl::WindowPlace now = host.Place();
    // Only carries values to FormatSetting; the fields left at their defaults are not written, as
    // just the names in `changed` are passed on.
    saved::Settings place;
    place.WindowWidth = now.Width;
    place.WindowHeight = now.Height;
    place.WindowX = now.X;
    place.WindowY = now.Y;
    place.Fullscreen = now.Fullscreen;
    std::map<std::string, std::string> changed;
    // Width and height are one setting: going from 960 x 720 to 960 x 800 writes both.
    if (now.Width != first.Width || now.Height != first.Height)
        changed["window-size"] = saved::FormatSetting("window-size", place);
    if (now.X != first.X || now.Y != first.Y)
        changed["window-position"] = saved::FormatSetting("window-position", place);
    if (now.Fullscreen != first.Fullscreen)
        changed["fullscreen"] = saved::FormatSetting("fullscreen", place);
    // `file` is empty when there is no settings folder; the place is then forgotten.
    if (changed.empty() || !file)
        return;
    saved::UpdateSettings(*file, changed, warn);
}

} // namespace zirks::app
