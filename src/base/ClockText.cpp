/*
 * Splits a time at its colons, checks each part for width and range, and adds them up in
 * milliseconds. For example, 12:34:56.78 becomes 45296 seconds and 780 milliseconds, 45296780.
 */
#include "base/ClockText.h"

#include "base/Bounded.h"

namespace zirks::base {

namespace {

// Exactly `digits` digits, at most `limit`.
std::optional<int> Field(std::string_view text, std::size_t digits, int limit) {
    // ParseBoundedAs accepts any number of digits, so the width is checked here.
    if (text.size() != digits)
        return std::nullopt;
    return ParseBoundedAs<int>(text, 0, limit);
}

} // namespace

std::optional<std::int64_t> ParseClock(std::string_view text) {
    // HH:MM:SS with an optional .cc, the hours in one or two digits.
    const auto firstColon = text.find(':');
    if (firstColon == std::string_view::npos || firstColon == 0 || firstColon > 2)
        return std::nullopt;
    const auto hours = Field(text.substr(0, firstColon), firstColon, 23);
    const auto rest = text.substr(firstColon + 1);
    // The length test must come first, as it makes rest[2] readable.
    if (rest.size() < 5 || rest[2] != ':')
        return std::nullopt;
    const auto minutes = Field(rest.substr(0, 2), 2, 59);
    const auto seconds = Field(rest.substr(3, 2), 2, 59);
    // Zero stands when no fraction is given. A point with nothing after it fails Field's width
    // check.
    std::optional<int> hundredths = 0;
    if (rest.size() != 5) {
        if (rest[5] != '.')
            return std::nullopt;
        hundredths = Field(rest.substr(6), 2, 99);
    }
    if (!hours || !minutes || !seconds || !hundredths)
        return std::nullopt;
    return ((*hours * 60LL + *minutes) * 60 + *seconds) * 1000 + *hundredths * 10LL;
}

} // namespace zirks::base
