#pragma once
// How the player is told of a game's end, in one table for the window and the page: the
// few words for each way a game ends, as the best scores give it, the end panel's title,
// and the headings of the best table's columns.

#include "platform/Endings.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zirks::saved {

// The best table's columns, left to right: the rank, the score, the level reached, how
// the game ended, the level it started at, the date.
inline constexpr std::array<std::string_view, 6> BestColumns{
    "#", "Score", "Level", "How it ended", "First level", "Date"};

struct EndingWords {
    platform::EndReason Reason;
    // For the best table and a replay's last line.
    std::string_view Words;
};

inline constexpr std::array<EndingWords, platform::EndingNames.size()> EndingsInWords{{
    {platform::EndReason::Esc, "Ended with Esc"},
    {platform::EndReason::Blocked, "Bottle full"},
    {platform::EndReason::Completed, "All levels done"},
    {platform::EndReason::TimeLimit, "Out of time"},
    {platform::EndReason::Closed, "Window closed"},
}};

// The words for `reason`, or nothing for a reason the table lacks.
constexpr std::optional<std::string_view> EndWords(platform::EndReason reason) {
    for (const EndingWords& ending : EndingsInWords)
        if (ending.Reason == reason)
            return ending.Words;
    return std::nullopt;
}

// The words for the ending named `name` (platform/Endings.h); a name no ending has is
// given as it is.
std::string EndWordsNamed(std::string_view name);

// The end panel's title of a game that ended so, when the ending has one of its own;
// the others have UsualEndTitle.
std::optional<std::string> OwnEndTitle(platform::EndReason reason);
inline constexpr std::string_view UsualEndTitle = "Game over";
std::string EndTitle(platform::EndReason reason);

} // namespace zirks::saved
