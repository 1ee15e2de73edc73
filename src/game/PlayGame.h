#pragma once
// One way to play a game, for every program, the replayer, the tools and the tests: the
// game unwinds to here when it ends the program, and what comes back is how it ended.
// All in this header, so that the catch is compiled into the caller's own code (the page
// compiles only its program to catch exceptions).

#include "game/Game.h"
#include "platform/Host.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace zirks {

// Runs `part` of a game (the whole game, or the pass, fall tick or level completion a
// test drives) until it comes back or the game ends the program: how the game ended, or
// nothing when `part` came back first.
template <class Part>
std::optional<platform::EndReason> EndOf(Part&& part) {
    try {
        std::forward<Part>(part)();
    } catch (const platform::ProgramEnd& end) {
        return end.Reason;
    }
    return std::nullopt;
}

// Plays `game` from `startingLevel` to its end, calling `afterLanding` (if any) after
// every landing: how it ended.
inline platform::EndReason PlayGame(Game& game, std::int16_t startingLevel,
                                    std::function<void()> afterLanding = {}) {
    game.StartingLevel = startingLevel;
    game.AfterLanding = std::move(afterLanding);
    // The game only ever ends by ending the program.
    return *EndOf([&game] { game.Run(); });
}

} // namespace zirks
