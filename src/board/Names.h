#pragma once
// Players' names: 1 to 16 characters, letters (of the scripts people write today, with
// their accents), digits, spaces, '-' and '_'; no control or invisible characters, no
// letter under more than a few marks, at most 24 columns wide; unique however they are
// written: names that differ only in case, in the form of their characters, or in
// letters that look alike across scripts (a Latin "A", a Cyrillic "А", a Greek "Α")
// are one name.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zirks::board {

struct CheckedName {
    // The name as kept (composed, NFC), and its key (NameKeyOf).
    std::string Name;
    std::string Key;
};

// The name and its key, or what is wrong with it (in `Problem`).
struct NameCheck {
    std::optional<CheckedName> Good;
    std::string Problem;
};

NameCheck CheckName(std::string_view text);

// The key two names share when they read alike: the confusable skeleton (Unicode's
// UTS #39) of the name folded for case and compatibility (NFKC_Casefold), folded again.
// For a name kept before keys were skeletons, this is its key now.
std::string NameKeyOf(std::string_view name);

// The keys players of a board made before keys were skeletons keep now, given their
// numbers and names oldest first. A name that reads as an older player's keeps a key of
// its own (its skeleton, a unit separator and its number), so that both go on playing
// under their names; each such pair is told to `clash`, in a line.
std::vector<std::string>
MigratedNameKeys(const std::vector<std::pair<std::int64_t, std::string>>& players,
                 const std::function<void(const std::string&)>& clash);

inline constexpr int LongestName = 16;
// The most marks on one letter, and the most columns a name takes (a wide East Asian
// character takes two).
inline constexpr int MostMarks = 3;
inline constexpr int WidestName = 24;

} // namespace zirks::board
