#pragma once
// Players' names: 1 to 16 characters, letters (of any script, with their accents),
// digits, spaces, '-' and '_'; no control or invisible characters; unique ignoring case.

#include <optional>
#include <string>
#include <string_view>

namespace zirks::board {

struct CheckedName {
    // The name as kept (composed, NFC), and its key: folded for comparison, so that names
    // differing only in case or in the form of their characters are one name.
    std::string Name;
    std::string Key;
};

// The name and its key, or what is wrong with it (in `Problem`).
struct NameCheck {
    std::optional<CheckedName> Good;
    std::string Problem;
};

NameCheck CheckName(std::string_view text);

inline constexpr int LongestName = 16;

} // namespace zirks::board
