/*
 * Turns a game's ending, by name or by reason, into the words shown to the player, falling back on
 * the name itself or the usual title.
 */
#include "saved/EndingWords.h"

#include "platform/Levels.h"

namespace zirks::saved {

namespace {

constexpr bool EveryEndingHasWords() {
    for (const platform::EndingName& ending : platform::EndingNames)
        if (!EndWords(ending.Reason))
            return false;
    return true;
}
// Checked while compiling: an ending whose reason the table of words lacks stops the build.
static_assert(EveryEndingHasWords());

} // namespace

std::string EndWordsNamed(std::string_view name) {
    if (const auto reason = platform::EndReasonNamed(name))
        if (const auto words = EndWords(*reason))
            return std::string(*words);
    return std::string(name);
}

std::optional<std::string> OwnEndTitle(platform::EndReason reason) {
    switch (reason) {
    case platform::EndReason::Esc:
        return "Game over";
    case platform::EndReason::Blocked:
        return "The bottle is full";
    case platform::EndReason::Completed:
        return "All " + std::to_string(platform::LastLevel) + " levels done";
    // These have no title of their own; the empty result lets EndTitle put UsualEndTitle in its
    // place.
    case platform::EndReason::TimeLimit:
    case platform::EndReason::Closed:
        break;
    }
    return std::nullopt;
}

std::string EndTitle(platform::EndReason reason) {
    return OwnEndTitle(reason).value_or(std::string(UsualEndTitle));
}

} // namespace zirks::saved
