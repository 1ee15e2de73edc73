#pragma once
// Gamepads through SDL's game-controller API, read as presses of the game's keys: every
// pad plugged in steers, at any time. Left and right (on the D-pad or the left stick)
// repeat while held, as a held key does: a first repeat after a delay, then steady ones.

#include "hosts/common/HeldMoves.h"
#include "hosts/common/PadButtons.h"
#include "platform/Controls.h"

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zirks::hosts::sdl {

using platform::Action;

struct PadOptions {
    // The buttons of each action; an empty list keeps the usual ones.
    std::array<std::vector<SDL_GameControllerButton>, platform::ActionCount> Buttons;
    std::chrono::milliseconds RepeatDelay{platform::UsualRepeatDelayMs};
    std::chrono::milliseconds RepeatInterval{platform::UsualRepeatIntervalMs};
};

// The usual buttons (hosts/common/PadButtons.h) as SDL numbers them.
std::vector<SDL_GameControllerButton> UsualButtons(Action action);
// The button SDL numbers so, among those every host names; nothing for the others.
std::optional<PadButton> NamedButton(Uint8 button);

class SdlPads {
public:
    using Clock = std::chrono::steady_clock;

    // Starts SDL's game-controller subsystem and opens every pad there is.
    explicit SdlPads(PadOptions options);
    ~SdlPads();
    SdlPads(const SdlPads&) = delete;
    SdlPads& operator=(const SdlPads&) = delete;

    // Takes the pads' events: a press appends its action (moves also when they repeat).
    // True when the event was about a pad.
    bool Handle(const SDL_Event& event, Clock::time_point now, std::vector<Action>& pressed);
    // The repeats of held moves that have come due by `now`.
    void Repeat(Clock::time_point now, std::vector<Action>& pressed);
    // When the next repeat is due, if a move is held.
    std::optional<Clock::time_point> NextRepeat() const;

    std::size_t Count() const { return pads_.size(); }

private:
    void Open(int device);
    void Forget(SDL_JoystickID pad);
    void Update(Clock::time_point now, std::vector<Action>& pressed);
    bool MoveHeld(Action move) const;

    PadOptions options_;
    bool started_ = false;
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
    // What the events said is held: the buttons down on each pad and its stick across.
    std::map<SDL_JoystickID, std::vector<Uint8>> buttonsDown_;
    std::map<SDL_JoystickID, Sint16> stickX_;
    HeldMoves held_;
};

} // namespace zirks::hosts::sdl
