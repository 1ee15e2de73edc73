#include "hosts/virtual/KeyScript.h"

#include "platform/Keys.h"

#include <array>
#include <cctype>
#include <sstream>
#include <utility>

namespace zirks::hosts {

namespace {

// A non-negative decimal held exactly: the whole part and the first 18 fraction digits.
struct Decimal {
    std::int64_t whole = 0;
    std::uint64_t fraction = 0;
    auto operator<=>(const Decimal&) const = default;
};

constexpr int FractionDigits = 18;
// Whole parts beyond this would overflow the millisecond count.
constexpr int MaxWholeDigits = 12;

std::optional<Decimal> ParseDecimal(std::string_view text) {
    Decimal value;
    std::size_t i = 0;
    int wholeDigits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        if (++wholeDigits > MaxWholeDigits)
            return std::nullopt;
        value.whole = value.whole * 10 + (text[i] - '0');
        ++i;
    }
    int fractionDigits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            if (fractionDigits < FractionDigits) {
                value.fraction = value.fraction * 10 + static_cast<std::uint64_t>(text[i] - '0');
                ++fractionDigits;
            }
            ++i;
        }
    }
    if (i != text.size() || wholeDigits + fractionDigits == 0)
        return std::nullopt;
    for (; fractionDigits < FractionDigits; ++fractionDigits)
        value.fraction *= 10;
    return value;
}

std::int64_t Thousandths(const Decimal& value, bool ceiling) {
    constexpr std::uint64_t perThousandth = 1'000'000'000'000'000ULL; // 10^15
    std::int64_t result =
        value.whole * 1000 + static_cast<std::int64_t>(value.fraction / perThousandth);
    const std::uint64_t rest = value.fraction % perThousandth;
    if (ceiling ? rest != 0 : rest >= perThousandth / 2)
        ++result;
    return result;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::optional<int> ParseStickValue(std::string_view text) {
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 255)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::string> KeyFromName(std::string_view name) {
    if (name.size() == 1) {
        const auto c = static_cast<unsigned char>(name[0]);
        if (c > 32 && c < 127)
            return std::string(1, name[0]);
        return std::nullopt;
    }
    namespace chars = platform::chars;
    static const std::array<std::pair<std::string_view, char>, 5> ordinary{{
        {"Esc", chars::Esc},
        {"Space", chars::Space},
        {"Enter", chars::Enter},
        {"Tab", chars::Tab},
        {"Backspace", chars::Backspace},
    }};
    for (const auto& [keyName, code] : ordinary)
        if (EqualsIgnoringCase(name, keyName))
            return platform::OrdinaryKey(code);
    namespace scan = platform::scan;
    static const std::array<std::pair<std::string_view, int>, 11> extended{{
        {"Up", scan::Up},
        {"Down", scan::Down},
        {"Left", scan::Left},
        {"Right", scan::Right},
        {"Home", scan::Home},
        {"End", scan::End},
        {"PgUp", scan::PgUp},
        {"PgDn", scan::PgDn},
        {"Ins", scan::Ins},
        {"Del", scan::Del},
        {"F12", scan::F12},
    }};
    for (const auto& [keyName, code] : extended)
        if (EqualsIgnoringCase(name, keyName))
            return platform::ExtendedKey(code);
    for (int f = 1; f <= 10; ++f)
        if (EqualsIgnoringCase(name, "F" + std::to_string(f)))
            return platform::ExtendedKey(scan::F1 + f - 1);
    return std::nullopt;
}

std::optional<std::int64_t> ThousandthsFromDecimal(std::string_view text, bool ceiling) {
    const auto value = ParseDecimal(text);
    if (!value)
        return std::nullopt;
    return Thousandths(*value, ceiling);
}

KeyScript ParseKeyScript(std::istream& in) {
    KeyScript script;
    std::optional<Decimal> previous;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        if (const auto hash = text.find('#'); hash != std::string::npos)
            text.erase(hash);
        std::istringstream words(text);
        std::vector<std::string> tokens;
        for (std::string word; words >> word;)
            tokens.push_back(word);
        if (tokens.empty())
            continue;
        if (tokens.size() < 2)
            throw ScriptError(line, "expected a time and a key, got \"" + tokens[0] + "\"");

        const auto time = ParseDecimal(tokens[0]);
        if (!time)
            throw ScriptError(line, "\"" + tokens[0] +
                                        "\" is not a time in seconds (a non-negative decimal)");
        if (previous && *time < *previous)
            throw ScriptError(line, "time " + tokens[0] + " is earlier than the line before");
        previous = time;

        ScriptEvent event;
        event.AtMs = Thousandths(*time, false);
        event.Line = line;
        const std::string& what = tokens[1];
        if (EqualsIgnoringCase(what, "stick")) {
            const auto x = tokens.size() == 4 ? ParseStickValue(tokens[2]) : std::nullopt;
            const auto y = tokens.size() == 4 ? ParseStickValue(tokens[3]) : std::nullopt;
            if (!x || !y)
                throw ScriptError(line, "expected \"stick X Y\" with X and Y from 0 to 255");
            event.What = ScriptEvent::Kind::Stick;
            event.X = *x;
            event.Y = *y;
        } else if (EqualsIgnoringCase(what, "button")) {
            if (tokens.size() != 3 ||
                !(EqualsIgnoringCase(tokens[2], "down") || EqualsIgnoringCase(tokens[2], "up")))
                throw ScriptError(line, "expected \"button down\" or \"button up\"");
            event.What = ScriptEvent::Kind::Button;
            event.Down = EqualsIgnoringCase(tokens[2], "down");
        } else if (EqualsIgnoringCase(what, "pause")) {
            if (tokens.size() > 2)
                throw ScriptError(line, "expected one key after the time, got \"" +
                                            text.substr(text.find(what)) + "\"");
            event.What = ScriptEvent::Kind::Pause;
        } else {
            if (tokens.size() > 2)
                throw ScriptError(line, "expected one key after the time, got \"" +
                                            text.substr(text.find(what)) + "\"");
            const auto key = KeyFromName(what);
            if (!key)
                throw ScriptError(line, "unknown key \"" + what + "\"");
            event.Key = *key;
        }
        script.push_back(std::move(event));
    }
    return script;
}

KeyScript ParseKeyScript(std::string_view text) {
    std::istringstream in{std::string(text)};
    return ParseKeyScript(in);
}

} // namespace zirks::hosts
