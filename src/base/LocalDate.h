#pragma once
// The local date and time now, as the files that keep it write it.

#include <string>

namespace zirks::base {

// Now in local time through strftime(3)'s `format`; empty if the time cannot be had.
std::string LocalNow(const char* format);

// YYYY-MM-DD, as a recording's header has it.
inline std::string LocalDate() {
    return LocalNow("%Y-%m-%d");
}

// YYYY-MM-DDTHH:MM:SS, as the best scores have it.
inline std::string LocalDateTime() {
    return LocalNow("%Y-%m-%dT%H:%M:%S");
}

} // namespace zirks::base
