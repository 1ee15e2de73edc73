#pragma once
// The settings file of `serve` and `verify` (--config FILE): lines `name = value`, each
// name the long option it sets, as the game's own settings are written. The file is
// read through the commands' own options, so every option either command has is a
// setting, checked as on the command line, and an option given there wins over the file.

#include <CLI/CLI.hpp>

#include <stdexcept>
#include <vector>

namespace zirks::boardapp {

// A settings file that cannot be read, or a line of it: the message names the file, the
// line and the setting.
struct SettingsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Gives `command` the option --config FILE.
void AddSettingsFile(CLI::App& command);

// Once the command line is parsed: reads the file `command`'s --config names (if it was
// given) into the options the command line left alone. The commands `sharing` share the
// file, so a name must be a long option of one of them; a setting that only another of
// them has is passed over. Throws SettingsError.
void ReadSettingsFile(CLI::App& command, const std::vector<const CLI::App*>& sharing);

} // namespace zirks::boardapp
