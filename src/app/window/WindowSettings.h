#pragma once
// Between the settings file and the window: the settings as the window's options, the
// names a setting may give a key or a pad button, and the window's size, place and full
// screen kept for the next start.

#include "hosts/sdl/SdlHost.h"
#include "saved/Settings.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zirks::app {

// The names SDL knows for keys and pad buttons.
saved::NameCheck SdlNames();

// The window's options as the settings have them (the command line's go over them);
// `warn` hears of key bindings that cannot be.
hosts::sdl::WindowOptions FromSettings(const saved::Settings& settings,
                                       const std::function<void(const std::string&)>& warn);

// The keys the settings bind to actions, beside the keys' own meanings. Esc, Enter and the
// arrows keep theirs: a setting that binds one says so in one warning and leaves it out. A
// key bound to several actions does the first (in the manual's order), said in a warning.
std::vector<std::pair<SDL_Keycode, saved::Action>>
KeyBindings(const saved::Settings& settings, const std::function<void(const std::string&)>& warn);

// Keeps the window's size, place and full screen in `file` for the next start, those
// that changed since it was first shown.
void RememberPlace(const hosts::sdl::SdlHost& host,
                   const std::optional<std::filesystem::path>& file,
                   const std::function<void(const std::string&)>& warn);

} // namespace zirks::app
