#pragma once
// Whole numbers typed by a person or read from a file: decimal digits only, with the
// sign the caller allows, within a range. Anything else (spaces, hexadecimal, a
// fraction, a value out of range) is no number.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zirks::base {

enum class Sign {
    None,  // digits only
    Plus,  // an optional '+'
    Either // an optional '+' or '-'
};

std::optional<std::int64_t> ParseBounded(std::string_view text, std::int64_t low, std::int64_t high,
                                         Sign sign = Sign::None);

// The same for a narrower type, whose range the bounds must lie within.
template <typename Number>
std::optional<Number> ParseBoundedAs(std::string_view text, Number low, Number high,
                                     Sign sign = Sign::None) {
    const auto value = ParseBounded(text, low, high, sign);
    if (!value)
        return std::nullopt;
    return static_cast<Number>(*value);
}

} // namespace zirks::base
