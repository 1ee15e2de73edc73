#pragma once
// The starting level as both programs take it on their command lines: a whole number
// from 1 to 32 in decimal digits (no sign, no hexadecimal), and one message when it is
// not.

#include "base/Bounded.h"
#include "platform/Quote.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zirks::app {

inline std::optional<std::int16_t> ParseLevelOption(std::string_view text) {
    if (text.size() > 3)
        return std::nullopt;
    return base::ParseBoundedAs<std::int16_t>(text, 1, 32);
}

inline std::string LevelOptionMessage(std::string_view text) {
    return "--level: " + platform::Quoted(text) + " is not a level (a whole number from 1 to 32)";
}

} // namespace zirks::app
