// Arbitrary bytes as a settings file. Whatever it holds, the reader gives at most
// MostWarnings warnings and one count of the rest, none with a byte that a terminal
// would obey, and settings that the table writes out and reads back the same.

#include "saved/Settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace zirks::saved;

[[noreturn]] void Wrong(const std::string& what) {
    std::fprintf(stderr, "settings reader: %s\n", what.c_str());
    std::abort();
}

bool Printable(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The window's names are printable; these stand for them.
    NameCheck names;
    names.IsKey = [](std::string_view name) { return Printable(std::string(name)); };
    names.IsButton = names.IsKey;
    std::vector<std::string> warnings;
    const Settings settings = ParseSettings(text, "zirks.conf", names,
                                            [&](const std::string& w) { warnings.push_back(w); });
    if (warnings.size() > static_cast<std::size_t>(MostWarnings) + 1)
        Wrong("too many warnings: " + std::to_string(warnings.size()));
    for (const std::string& warning : warnings)
        if (!Printable(warning) || warning.size() > 400)
            Wrong("a bad warning: " + warning);

    // Written out by the table and read again, every setting comes back as it was; an
    // unset size and an empty list of keys are the defaults, which are not written.
    std::string written;
    for (const Setting& setting : SettingsTable()) {
        const std::string value = setting.Format(settings);
        if (!value.empty() && !(setting.Name == "window-size" && settings.WindowWidth == 0))
            written += setting.Name + " = " + value + "\n";
    }
    std::vector<std::string> again;
    const Settings read =
        ParseSettings(written, "written", names, [&](const std::string& w) { again.push_back(w); });
    if (!again.empty())
        Wrong("its own settings do not read: " + again.front() + " in\n" + written);
    for (const Setting& setting : SettingsTable())
        if (setting.Format(read) != setting.Format(settings))
            Wrong(setting.Name + " reads back as " + setting.Format(read) + ", not " +
                  setting.Format(settings));
    return 0;
}
