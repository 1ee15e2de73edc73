#include "app/board/SettingsFile.h"

#include "base/Quote.h"
#include "base/ReadFile.h"
#include "saved/SettingText.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace zirks::boardapp {

namespace {

// A settings file is a few dozen lines; anything much larger is not one.
constexpr std::size_t LargestFile = 1 << 20;

// The option a setting's name stands for in `command`: a long option that may be set
// from a file and that the help shows (the options for tests only are not settings).
const CLI::Option* Setting(const CLI::App& command, const std::string& name) {
    const CLI::Option* option = command.get_option_no_throw("--" + name);
    if (option == nullptr || !option->get_configurable() || option->get_group().empty())
        return nullptr;
    return option;
}

// CLI11 starts its messages about an option with the option ("--workers: ..."); the
// setting's name is said already.
std::string WithoutOption(std::string message, const std::string& name) {
    const std::string prefix = "--" + name + ": ";
    if (message.starts_with(prefix))
        message.erase(0, prefix.size());
    return message;
}

} // namespace

void AddSettingsFile(CLI::App& command) {
    command
        .add_option("--config", "read settings from FILE, lines `name = value` naming the "
                                "long options; an option given here wins")
        ->type_name("FILE")
        ->configurable(false);
}

void ReadSettingsFile(CLI::App& command, const std::vector<const CLI::App*>& sharing) {
    const CLI::Option* config = command.get_option_no_throw("--config");
    if (config == nullptr || config->count() == 0)
        return;
    const std::string path = config->as<std::string>();
    std::optional<std::string> text;
    try {
        text = base::ReadWholeFile(path, LargestFile);
    } catch (const base::FileError& error) {
        throw SettingsError(std::string("the settings file: ") + error.what());
    }
    if (!text)
        throw SettingsError("there is no settings file " + path);

    std::map<std::string, std::size_t> seen;
    std::set<std::string> givenOnCommandLine;
    std::size_t number = 0;
    std::string_view rest = *text;
    while (!rest.empty()) {
        ++number;
        const auto end = rest.find('\n');
        std::string_view raw = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::string_view line = saved::Trim(raw.substr(0, raw.find('#')));
        if (line.empty())
            continue;
        const std::string where = path + ", line " + std::to_string(number) + ": ";
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            throw SettingsError(where + base::Quoted(line) + " is not `name = value`");
        const std::string name = saved::Lower(saved::Trim(line.substr(0, equals)));
        const std::string value(saved::Trim(line.substr(equals + 1)));
        bool known = false;
        for (const CLI::App* other : sharing)
            known = known || Setting(*other, name) != nullptr;
        if (!known)
            throw SettingsError(where + "there is no setting " + base::Quoted(name) +
                                " (the settings are the long options of serve and verify)");
        CLI::Option* option =
            Setting(command, name) == nullptr ? nullptr : command.get_option_no_throw("--" + name);
        // A repeatable option (an origin, an address range) takes a line for each value.
        const bool repeatable = option != nullptr && option->get_items_expected_max() > 1;
        if (const auto first = seen.find(name); first != seen.end() && !repeatable)
            throw SettingsError(where + name + " is set again (first on line " +
                                std::to_string(first->second) + ")");
        const bool firstTime = seen.emplace(name, number).second;
        if (value.empty())
            throw SettingsError(where + name + " has no value");

        // Another command's setting, or one the command line gave already.
        if (option == nullptr)
            continue;
        if (firstTime && option->count() > 0)
            givenOnCommandLine.insert(name);
        if (givenOnCommandLine.count(name) > 0)
            continue;
        try {
            // Flags take yes or no, as CLI11 reads them (true/false, on/off, 1/0 too).
            option->add_result(option->get_expected_min() == 0 ? option->get_flag_value(name, value)
                                                               : value);
            option->run_callback();
        } catch (const CLI::Error& error) {
            throw SettingsError(where + name + " = " + base::Printable(value) + ": " +
                                WithoutOption(error.what(), name));
        }
    }
}

} // namespace zirks::boardapp
