#pragma once
// A computer player. It sits between the game and a real host and plays only by
// pressing keys into the keyboard buffer, as a person would; it never writes game state.

#include "autoplay/Planner.h"
#include "game/Game.h"
#include "platform/Host.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zirks::autoplay {

class BotHost : public platform::Host {
public:
    // `inner` supplies the clock (and the window). In a demo any key the person presses
    // on `inner` ends the game as Esc does.
    BotHost(platform::Host& inner, bool demo);
    BotHost(platform::Host& inner, bool demo, const Weights& weights);

    // The game whose capsules the bot steers; set once the game exists.
    void Follow(const Game& game) { game_ = &game; }

    std::string PollKey() override;
    std::int32_t ClockHundredths() override { return inner_.ClockHundredths(); }

    // How many keys the bot has pressed so far, the bonus-box keys included.
    std::uint64_t KeysPressed() const { return keysPressed_; }

private:
    std::string Decide();
    std::string Press(std::string key);
    void Plan(CapsuleSpot from);
    std::optional<std::vector<Steer>> PathFrom(CapsuleSpot spot);
    bool NewCapsule() const;

    platform::Host& inner_;
    bool demo_;
    const Game* game_ = nullptr;
    Planner planner_;

    // What the bottle looked like when the capsule in play was planned: it changes at
    // every landing, so a change means a new capsule has entered.
    Grid plannedColours_;
    Grid plannedLinks_;
    std::int16_t plannedLevel_ = 0;
    bool planned_ = false;
    CapsuleSpot target_;

    // A Space press takes effect at the next fall tick; until the capsule has moved the
    // bot waits rather than press again.
    std::optional<std::int16_t> stepFromRow_;
    // The last way found to the target, and the spot it starts from.
    std::optional<CapsuleSpot> pathFrom_;
    std::optional<std::vector<Steer>> path_;
    // The poll right after a press is the game's flush of the keyboard buffer.
    bool flushNext_ = false;
    bool quitting_ = false;
    std::int32_t lastPressHundredths_ = -1000;
    std::int32_t bonusSeenHundredths_ = -1;
    std::uint64_t keysPressed_ = 0;
};

} // namespace zirks::autoplay
