#pragma once
// The starting level as the programs take it on their command lines and the page in its
// address: a whole number from 1 to 32 in decimal digits (no sign, no hexadecimal), and
// one message when it is not.

#include "base/Bounded.h"
#include "base/Quote.h"
#include "platform/Levels.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zirks::app {

inline std::optional<std::int16_t> ParseLevelOption(std::string_view text) {
    if (text.size() > 3)
        return std::nullopt;
    return base::ParseBoundedAs<std::int16_t>(text, platform::FirstLevel, platform::LastLevel);
}

// What is wrong with `text`, after the name of the option or parameter that gave it.
inline std::string NotALevel(std::string_view text) {
    return base::Quoted(text) + " is not a level (a whole number from 1 to " +
           std::to_string(platform::LastLevel) + ")";
}

// The option's line in --help.
inline std::string LevelOptionHelp() {
    return "start at this level, 1 to " + std::to_string(platform::LastLevel) + " (default 1)";
}

inline std::string LevelOptionMessage(std::string_view text) {
    return "--level: " + NotALevel(text);
}

} // namespace zirks::app
