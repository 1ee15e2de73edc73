#pragma once
// The page's address parameters (?level=7&clock=12:00:00.00&demo&board) as the page's program
// takes them: the query exactly as it stands in the address, percent escapes and all, so
// that a value is judged whole (a %00 inside it cannot cut it short). A name the page does
// not know is passed over (links shared elsewhere gain parameters of their own, such as
// utm_source or fbclid); a known parameter with a value it cannot take, or given twice, a
// NUL or a % not followed by two hexadecimal digits gives one message and no game.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zirks::app {

struct PageOptions {
    std::optional<std::int64_t> ClockMs;
    std::optional<std::int16_t> Level;
    bool Demo = false;
    // The start panel offers to play for the score board that serves the page.
    bool Board = false;
    // The names passed over, as given, for the page to mention.
    std::vector<std::string> Ignored;
};

// `query` without its leading '?'. On failure, `error` says what is wrong.
std::optional<PageOptions> ParsePageAddress(std::string_view query, std::string& error);

} // namespace zirks::app
