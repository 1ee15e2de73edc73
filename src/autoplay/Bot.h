#pragma once
// A computer player. It sits between the game and a real host and plays only by
// pressing keys into the keyboard buffer, as a person would; it never writes game state.

#include "game/Game.h"
#include "platform/Host.h"

#include <cstdint>
#include <deque>
#include <string>

namespace zirks::autoplay {

class BotHost : public platform::Host {
public:
    // `inner` supplies the clock (and the window). In a demo any key the person presses
    // on `inner` ends the game as Esc does.
    BotHost(platform::Host& inner, bool demo);

    // The game whose capsules the bot steers; set once the game exists.
    void Watch(const Game& game) { game_ = &game; }

    std::string PollKey() override;
    std::int32_t ClockHundredths() override { return inner_.ClockHundredths(); }

private:
    platform::Host& inner_;
    bool demo_;
    const Game* game_ = nullptr;
    std::deque<std::string> pressed_;
};

} // namespace zirks::autoplay
