/*
 * Reads a whole number by removing a permitted sign, accumulating digits under an overflow check
 * and testing the range last. Every failure gives an empty result, never a clamped value.
 */
#include "base/Bounded.h"

#include <limits>

namespace zirks::base {

std::optional<std::int64_t> ParseBounded(std::string_view text, std::int64_t low, std::int64_t high,
                                         Sign sign) {
    bool negative = false;
    if (!text.empty() && sign != Sign::None && text.front() == '+') {
        text.remove_prefix(1);
    } else if (!text.empty() && sign == Sign::Either && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Counted as a negative number, which reaches one further than a positive one.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Checks before multiplying. After -922337203685477580 a digit 8 still fits, giving the
        // lowest value exactly, while 9 is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart, so negating it would overflow.
        if (value == lowest)
            return std::nullopt;
        value = -value;
    }
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace zirks::base
