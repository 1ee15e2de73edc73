#include "saved/Settings.h"
#include "saved/SettingText.h"

#include "base/Quote.h"
#include "base/ReadFile.h"
#include "base/ReplaceFile.h"
#include "saved/Files.h"

#include <set>
#include <sstream>

namespace zirks::saved {

namespace fs = std::filesystem;

namespace {

// The name of a line, or nothing for a blank or comment line.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The name of a line, or nothing for a blank or comment line.
std::optional<std::string> NameOf(std::string_view line) {
    // Without a '#', find gives npos and substr takes the whole line. "Level = 3 # start" gives
    // "level".
    const auto hash = line.find('#');
    const auto text = Trim(line.substr(0, hash));
    const auto equals = text.find('=');
    if (text.empty() || equals == std::string_view::npos)
        return std::nullopt;
    return Lower(Trim(text.substr(0, equals)));
}

// The pointer leads into the static table, so it stays valid after the call. The match is exact:
// callers lower the name first.
const Setting* Named(std::string_view name) {
    for (const Setting& setting : SettingsTable())
        if (setting.Name == name)
            return &setting;
    return nullptr;
}

// Tells the first MostWarnings lines that cannot be read, and then how many more there were.
class Complaints {
public:
    Complaints(const std::string& source, const Warn& warn) : source_(source), warn_(warn) {}
    // The count is known only once the last line is read, so it is told when ParseSettings leaves
    // its scope. With 23 bad lines, 20 are told one by one and this says 3.
    ~Complaints() {
        if (skipped_ > 0)
            warn_(source_ + ": " + std::to_string(skipped_) +
                  " more lines that cannot be read are skipped without a word");
    }
    Complaints(const Complaints&) = delete;
    Complaints& operator=(const Complaints&) = delete;

    void About(int line, const std::string& why) {
        if (told_ == MostWarnings) {
            ++skipped_;
            return;
        }
        ++told_;
        warn_(source_ + ", line " + std::to_string(line) + ": " + why);
    }

private:
    // References, not copies: both must outlive this object, as the parameters of ParseSettings
    // do.
    const std::string& source_;
    const Warn& warn_;
    int told_ = 0;
    int skipped_ = 0;
};

// One line read into the settings; what is wrong with it, or nothing.
std::optional<std::string> ReadLine(std::string_view line, const NameCheck& names,
                                    Settings& settings, std::set<std::string>& seen) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return "expected \"name = value\", got " + base::Quoted(line);
    const std::string name = Lower(Trim(line.substr(0, equals)));
    const Setting* setting = Named(name);
    if (setting == nullptr)
        return "unknown setting " + base::Quoted(name);
    // A value that fails returns before its name is recorded, so only lines that were read count
    // towards "set again". For "level = 3" then "level = 5", both are stored in turn, 5 stays and
    // the second line is told.
    if (auto bad = setting->Parse(Trim(line.substr(equals + 1)), names, settings))
        return name + ": " + *bad;
    if (!seen.insert(name).second)
        return name + " is set again; the last value counts";
    return std::nullopt;
}

// Every writer of the file holds its lock, so a temporary left beside it is a killed
// writer's.
void Replace(const fs::path& file, const std::string& text) {
    base::ClearStaleTemporaries(file);
    base::ReplaceWholeFile(file, text);
}

} // namespace

Settings ParseSettings(std::string_view text, const std::string& source, const NameCheck& names,
                       const Warn& warn) {
    Settings settings;
    std::set<std::string> seen;
    Complaints complaints(source, warn);
    std::istringstream lines{std::string(text)};
    int number = 0;
    for (std::string raw; std::getline(lines, raw);) {
        ++number;
        // A byte-order mark, as some editors write, is no part of the first setting.
        if (number == 1 && raw.starts_with(ByteOrderMark))
            raw.erase(0, ByteOrderMark.size());
        const std::string_view line = Trim(std::string_view(raw).substr(0, raw.find('#')));
        if (line.empty())
            continue;
        if (const auto why = ReadLine(line, names, settings, seen))
            complaints.About(number, *why);
    }
    return settings;
}

Settings LoadSettings(const fs::path& file, const NameCheck& names, const Warn& warn) {
    try {
        const auto text = base::ReadWholeFile(file, KeptFileLimit);
        if (!text)
            return Settings{};
        return ParseSettings(*text, file.string(), names, warn);
    } catch (const FileError& error) {
        warn(std::string(error.what()) + "; the settings are the defaults");
        return Settings{};
    }
}

bool UpdateSettings(const fs::path& file, const std::map<std::string, std::string>& values,
                    const Warn& warn) {
    try {
        FileLock lock(file.string() + ".lock");
        const std::string old = base::ReadWholeFile(file, KeptFileLimit).value_or("");
        std::string updated;
        std::set<std::string> done;
        std::istringstream lines(old);
        for (std::string line; std::getline(lines, line);) {
            // The byte-order mark stays, before whatever the first line becomes.
            if (updated.empty() && done.empty() && line.starts_with(ByteOrderMark)) {
                updated = ByteOrderMark;
                line.erase(0, ByteOrderMark.size());
            }
            const auto name = NameOf(line);
            const auto value = name ? values.find(*name) : values.end();
            if (value == values.end()) {
                updated += line + '\n';
            } else if (done.insert(*name).second) {
                updated += *name + " = " + value->second + '\n';
            }
            // A second line of a name being set would override it on the next start.
        }
        for (const auto& [name, value] : values)
            if (!done.count(name))
                updated += name + " = " + value + '\n';
        if (updated == old)
            return true;
        Replace(file, updated);
        return true;
    } catch (const FileError& error) {
        warn(std::string(error.what()) + "; the window's size and place are not remembered");
        return false;
    }
}

} // namespace zirks::saved
