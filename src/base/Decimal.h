#pragma once
// Non-negative decimals typed by a person ("12", "0.25", "3."), as seconds that become
// milliseconds: a key script's times and zirks-sim's --max-seconds.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zirks::base {

// A non-negative decimal held exactly: the whole part and the first 18 fraction digits.
struct Decimal {
    std::int64_t Whole = 0;
    std::uint64_t Fraction = 0;
    auto operator<=>(const Decimal&) const = default;
};

// Whole parts beyond this would overflow the millisecond count.
constexpr int MaxWholeDigits = 12;

// Digits with at most one point, at least one digit, at most MaxWholeDigits before it.
std::optional<Decimal> ParseDecimal(std::string_view text);

// A decimal written well but too large for the millisecond count.
bool TooManyWholeDigits(std::string_view text);

// In thousandths, rounded to the nearest (halves up), or up (ceiling) when `ceiling`.
std::int64_t Thousandths(const Decimal& value, bool ceiling);

// ParseDecimal and Thousandths at once.
std::optional<std::int64_t> ThousandthsFromDecimal(std::string_view text, bool ceiling = false);

} // namespace zirks::base
