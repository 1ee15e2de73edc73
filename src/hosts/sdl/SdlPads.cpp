/*
 * Turns SDL's game-controller events into actions appended to the caller's list. A button going
 * down appends its actions at once, except left and right: those are worked out from a record,
 * kept for each pad, of the buttons down and the stick's position, and passed to the held-move
 * tracker, which also supplies the repeats. Each event that changes the record is followed by an
 * update, so the tracker keeps in step with it. Pads are keyed by SDL's instance id and are opened
 * and closed as they come and go.
 */
#include "hosts/sdl/SdlPads.h"

#include "hosts/common/PadButtons.h"

#include <algorithm>
#include <string>

namespace zirks::hosts::sdl {

namespace {

// Full left is -32768 in SDL's units, so a fraction of 0.5, say, would give 16384. The fraction
// must stay below 1, since 32768 does not fit a Sint16.
constexpr Sint16 StickHeld = static_cast<Sint16>(StickHeldFraction * 32768);

std::size_t Index(Action action) {
    return static_cast<std::size_t>(action);
}

} // namespace

std::vector<SDL_GameControllerButton> UsualButtons(Action action) {
    std::vector<SDL_GameControllerButton> buttons;
    // SDL knows the buttons by the names the settings use.
    for (const PadButton button : UsualPadButtons(action))
        buttons.push_back(
            SDL_GameControllerGetButtonFromString(std::string(PadButtonName(button)).c_str()));
    return buttons;
}

std::optional<PadButton> NamedButton(Uint8 button) {
    const char* name =
        SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
    // SDL gives null for a number outside its own buttons.
    if (name == nullptr)
        return std::nullopt;
    for (const PadButtonFacts& facts : PadButtons)
        if (facts.Name == name)
            return facts.Button;
    return std::nullopt;
}

// held_ reads its times from options_, because the parameter has been moved from by then; options_
// must stay declared before held_.
SdlPads::SdlPads(PadOptions options)
    : options_(std::move(options)), held_(options_.RepeatDelay, options_.RepeatInterval) {
    for (std::size_t action = 0; action < platform::ActionCount; ++action)
        if (options_.Buttons[action].empty())
            options_.Buttons[action] = UsualButtons(static_cast<Action>(action));
    // Without the subsystem there are simply no pads.
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!started_)
        return;
    // SDL may also queue an added event for a pad present at the start; Open ignores a pad it
    // already holds.
    for (int device = 0; device < SDL_NumJoysticks(); ++device)
        Open(device);
}

SdlPads::~SdlPads() {
    for (auto& [id, pad] : pads_)
        SDL_GameControllerClose(pad);
    if (started_)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlPads::Open(int device) {
    if (!SDL_IsGameController(device))
        return;
    // A device index shifts as devices come and go, while the instance id stays with the pad and
    // is what its later events carry.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    if (pads_.count(id))
        return;
    if (SDL_GameController* pad = SDL_GameControllerOpen(device))
        pads_[id] = pad;
}

// Without this, a button or stick still recorded as held when its pad goes would keep the move
// held.
void SdlPads::Forget(SDL_JoystickID pad) {
    buttonsDown_.erase(pad);
    stickX_.erase(pad);
}

bool SdlPads::MoveHeld(Action move) const {
    const auto& buttons = options_.Buttons[Index(move)];
    for (const auto& [id, down] : buttonsDown_)
        for (Uint8 button : down)
            if (std::find(buttons.begin(), buttons.end(), button) != buttons.end())
                return true;
    // Whatever is not left is tested as right, so only those two may be asked for. All pads count
    // together: one letting go does not end a move that another holds.
    for (const auto& [id, x] : stickX_)
        if (move == Action::Left ? x <= -StickHeld : x >= StickHeld)
            return true;
    return false;
}

// Held moves follow the events, not the pads' state now: a tap that went down and up
// again before the host looked still moves.
void SdlPads::Update(Clock::time_point now, std::vector<Action>& pressed) {
    for (Action move : {Action::Left, Action::Right})
        held_.Held(move, MoveHeld(move), now, pressed);
}

bool SdlPads::Handle(const SDL_Event& event, Clock::time_point now, std::vector<Action>& pressed) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // Here the event carries a device index; the removal event below carries an instance id.
        Open(event.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (const auto pad = pads_.find(event.cdevice.which); pad != pads_.end()) {
            SDL_GameControllerClose(pad->second);
            pads_.erase(pad);
        }
        Forget(event.cdevice.which);
        Update(now, pressed);
        return true;
    case SDL_CONTROLLERBUTTONDOWN: {
        // One button may stand for several actions, and each of them is appended.
        for (std::size_t action = 0; action < platform::ActionCount; ++action) {
            const auto& buttons = options_.Buttons[action];
            const auto a = static_cast<Action>(action);
            // Moves are pressed when they start to be held, by a button or the stick.
            if (a != Action::Left && a != Action::Right &&
                std::find(buttons.begin(), buttons.end(), event.cbutton.button) != buttons.end())
                pressed.push_back(a);
        }
        auto& down = buttonsDown_[event.cbutton.which];
        if (std::find(down.begin(), down.end(), event.cbutton.button) == down.end())
            down.push_back(event.cbutton.button);
        Update(now, pressed);
        return true;
    }
    case SDL_CONTROLLERBUTTONUP: {
        auto& down = buttonsDown_[event.cbutton.which];
        // A tap whose press is not yet a held move still moves once.
        Update(now, pressed);
        down.erase(std::remove(down.begin(), down.end(), event.cbutton.button), down.end());
        Update(now, pressed);
        return true;
    }
    case SDL_CONTROLLERAXISMOTION:
        // Motion on another axis is still claimed as a pad's event but changes nothing.
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
            stickX_[event.caxis.which] = event.caxis.value;
            Update(now, pressed);
        }
        return true;
    default:
        return false;
    }
}

void SdlPads::Repeat(Clock::time_point now, std::vector<Action>& pressed) {
    held_.Repeat(now, pressed);
}

std::optional<SdlPads::Clock::time_point> SdlPads::NextRepeat() const {
    return held_.NextRepeat();
}

} // namespace zirks::hosts::sdl
