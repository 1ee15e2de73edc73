#pragma once
// A time of day typed by a person, as zirks-sim's --clock and the page's ?clock= take it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zirks::base {

// "HH:MM:SS.cc" (or "HH:MM:SS", the hours in one or two digits) as milliseconds since
// midnight.
std::optional<std::int64_t> ParseClock(std::string_view text);

} // namespace zirks::base
