#pragma once
// Text from a user (a script line, a file name, an option's value) shown in a message:
// in double quotes, cut short when long, every byte that could upset a terminal or cut
// the message short written as an escape.

#include <cstddef>
#include <string>
#include <string_view>

namespace zirks::base {

// About as much of a bad line as a person reads in one glance.
constexpr std::size_t QuoteLimit = 60;

// `text` in double quotes. Printable ASCII and well-formed UTF-8 of printable characters
// stay as they are; '"' and '\' are escaped, tab, newline and carriage return become \t,
// \n and \r, every other byte \xHH. After `limit` characters of the quoted text the rest
// is left out and "..." follows the closing quote.
std::string Quoted(std::string_view text, std::size_t limit = QuoteLimit);

// A path for a message: as it is when it holds only printable ASCII other than spaces,
// quotes and backslashes, else Quoted (up to 200 characters).
std::string ShownPath(std::string_view path);

// A whole message made safe for a terminal the same way, without quotes: quotes and
// backslashes stay as they are.
std::string Printable(std::string_view text, std::size_t limit = 400);

} // namespace zirks::base
