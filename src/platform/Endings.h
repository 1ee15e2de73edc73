#pragma once
// How a game ended, by name: the one word the state dump, the best scores, the page and
// a replay's outcome use for each way.

#include "platform/Host.h"

#include <array>
#include <optional>
#include <string_view>

namespace zirks::platform {

struct EndingName {
    EndReason Reason;
    const char* Name;
};

inline constexpr std::array<EndingName, 5> EndingNames{{
    {EndReason::Esc, "esc"},
    {EndReason::Blocked, "blocked"},
    {EndReason::Completed, "completed"},
    {EndReason::TimeLimit, "time-limit"},
    {EndReason::Closed, "closed"},
}};

constexpr const char* EndName(EndReason reason) {
    for (const EndingName& ending : EndingNames)
        if (ending.Reason == reason)
            return ending.Name;
    return "unknown";
}

constexpr std::optional<EndReason> EndReasonNamed(std::string_view name) {
    for (const EndingName& ending : EndingNames)
        if (std::string_view(ending.Name) == name)
            return ending.Reason;
    return std::nullopt;
}

} // namespace zirks::platform
