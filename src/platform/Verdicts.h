#pragma once
// A score board's verdict on a game, and its word, as the board's API says it, its
// stores keep it and a player's client reads it.

#include <optional>
#include <string_view>

namespace zirks::platform {

enum class Verdict { Queued, Counted, Refused };

inline const char* VerdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Queued:
        return "queued";
    case Verdict::Counted:
        return "counted";
    case Verdict::Refused:
        break;
    }
    return "refused";
}

// The verdict a word names, or nothing for a word that is none.
inline std::optional<Verdict> ParseVerdict(std::string_view name) {
    for (const Verdict verdict : {Verdict::Queued, Verdict::Counted, Verdict::Refused})
        if (name == VerdictName(verdict))
            return verdict;
    return std::nullopt;
}

} // namespace zirks::platform
