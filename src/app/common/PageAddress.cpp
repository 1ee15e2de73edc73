/*
 * Turns an address's query string into PageOptions, or into one error message and no options.
 * ParsePageAddress cuts the query at each '&', splits each part at its first '=', and only then
 * undoes the escapes through Unescaped, so an escaped %26 or %3D stays inside its name or value.
 * Parts are judged from left to right and the first bad one ends the parse. An empty query gives
 * the default options.
 */
#include "app/common/PageAddress.h"

#include "app/common/LevelOption.h"
#include "base/ClockText.h"
#include "base/Quote.h"

namespace zirks::app {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A name or value with its escapes undone, as a form sends it ('+' is a space); nothing
// when an escape is not two hexadecimal digits.
std::optional<std::string> Unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, 'A', while "%4"
            // leaves both at -1 and is refused.
            const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0)
                return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            // Skips the two digits; the loop's own step passes the '%'.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::optional<PageOptions> ParsePageAddress(std::string_view query, std::string& error) {
    PageOptions options;
    bool seenClock = false;
    bool seenLevel = false;
    bool seenDemo = false;
    bool seenBoard = false;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        // "level=7&demo" gives the part "level=7" and leaves "demo"; without an '&' the part is
        // all that remained.
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (part.empty())
            continue;
        const std::size_t equals = part.find('=');
        const auto name = Unescaped(part.substr(0, equals));
        // A part without '=' is all name with an empty value, so "demo" and "demo=" mean the same.
        const auto value = Unescaped(equals == std::string_view::npos ? std::string_view{}
                                                                      : part.substr(equals + 1));
        if (!name || !value) {
            error = base::Quoted(part) + " has a % that is not followed by two hexadecimal digits";
            return std::nullopt;
        }
        if (name->find('\0') != std::string::npos) {
            error = "the parameter name " + base::Quoted(*name) + " holds a NUL";
            return std::nullopt;
        }
        // Null marks an unknown name. Such a name may repeat, and is added to Ignored each time.
        bool* seen = *name == "clock"   ? &seenClock
                     : *name == "level" ? &seenLevel
                     : *name == "demo"  ? &seenDemo
                     : *name == "board" ? &seenBoard
                                        : nullptr;
        if (seen == nullptr) {
            if (value->find('\0') != std::string::npos) {
                error = "the parameter " + base::Quoted(*name) + " has a NUL in its value";
                return std::nullopt;
            }
            options.Ignored.push_back(*name);
            continue;
        }
        // A repeat is refused even when both values agree, as in "level=7&level=7".
        if (*seen) {
            error = *name + " is given twice";
            return std::nullopt;
        }
        *seen = true;
        if (*name == "clock") {
            options.ClockMs = base::ParseClock(*value);
            if (!options.ClockMs) {
                error = "clock=" + base::Quoted(*value) + " is not a time of day HH:MM:SS.cc";
                return std::nullopt;
            }
        } else if (*name == "level") {
            options.Level = ParseLevelOption(*value);
            if (!options.Level) {
                error = "level=" + NotALevel(*value);
                return std::nullopt;
            }
        } else {
            // Only demo and board get here, and being named is what turns them on: "demo=1" is an
            // error.
            if (!value->empty()) {
                error = *name + "=" + base::Quoted(*value) + ": " + *name + " takes no value";
                return std::nullopt;
            }
            (*name == "demo" ? options.Demo : options.Board) = true;
        }
    }
    return options;
}

} // namespace zirks::app
