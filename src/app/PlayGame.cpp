#include "app/PlayGame.h"

namespace zirks::app {

platform::EndReason PlayGame(Game& game, std::int16_t startingLevel,
                             std::function<void()> afterLanding) {
    game.StartingLevel = startingLevel;
    game.AfterLanding = std::move(afterLanding);
    // The game only ever ends by ending the program.
    return *EndOf([&game] { game.Run(); });
}

} // namespace zirks::app
