/*
 * Turns a typed decimal into exact whole and fraction parts, and those into thousandths, with
 * integers throughout so that no floating-point error creeps in. ParseDecimal scales every
 * fraction to 18 digits, and Thousandths relies on that scale. TooManyWholeDigits reads the text
 * afresh, so that a caller left with nothing by ParseDecimal can tell a number too large from a
 * malformed one.
 */
#include "base/Decimal.h"

#include <algorithm>
#include <cctype>

namespace zirks::base {

namespace {

constexpr int FractionDigits = 18;

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

std::optional<Decimal> ParseDecimal(std::string_view text) {
    Decimal value;
    std::size_t i = 0;
    int wholeDigits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        // Leading zeros count too: thirteen digits are refused whatever their value.
        if (++wholeDigits > MaxWholeDigits)
            return std::nullopt;
        value.Whole = value.Whole * 10 + (text[i] - '0');
        ++i;
    }
    int fractionDigits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            if (fractionDigits < FractionDigits) {
                value.Fraction = value.Fraction * 10 + static_cast<std::uint64_t>(text[i] - '0');
                ++fractionDigits;
            }
            ++i;
        }
    }
    // A sign, a space or a second point stops the scan early; "" and "." have no digit.
    if (i != text.size() || wholeDigits + fractionDigits == 0)
        return std::nullopt;
    // "0.25" arrives here as 25 after two digits and leaves as 25 * 10^16.
    for (; fractionDigits < FractionDigits; ++fractionDigits)
        value.Fraction *= 10;
    return value;
}

bool TooManyWholeDigits(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && IsDigit(text[digits]))
        ++digits;
    if (digits <= static_cast<std::size_t>(MaxWholeDigits))
        return false;
    text.remove_prefix(digits);
    if (!text.empty() && text[0] == '.')
        text.remove_prefix(1);
    return std::all_of(text.begin(), text.end(), IsDigit);
}

std::int64_t Thousandths(const Decimal& value, bool ceiling) {
    constexpr std::uint64_t perThousandth = 1'000'000'000'000'000ULL; // 10^15
    std::int64_t result =
        value.Whole * 1000 + static_cast<std::int64_t>(value.Fraction / perThousandth);
    const std::uint64_t rest = value.Fraction % perThousandth;
    // For 0.0005 the rest is 5 * 10^14, exactly half, so it rounds up to 1.
    if (ceiling ? rest != 0 : rest >= perThousandth / 2)
        ++result;
    return result;
}

std::optional<std::int64_t> ThousandthsFromDecimal(std::string_view text, bool ceiling) {
    const auto value = ParseDecimal(text);
    if (!value)
        return std::nullopt;
    return Thousandths(*value, ceiling);
}

} // namespace zirks::base
