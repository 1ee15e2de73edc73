// The window's input: SDL's events become the game's keys, the window's own keys (the full
// screen) and the pause, which holds the game inside the host's calls until a key ends it.

#include "hosts/common/ActionKeys.h"
#include "hosts/common/PanelButtons.h"
#include "hosts/sdl/SdlHost.h"
#include "hosts/sdl/SdlKeys.h"
#include "hosts/sdl/XErrors.h"

#include <utility>

namespace zirks::hosts::sdl {

void SdlHost::SetPlaying(bool playing) {
    pause_.SetPlaying(playing);
    buffer_.Clear();
}

void SdlHost::StartPause() {
    pause_.Start();
}

void SdlHost::EndIfWindowDestroyed() {
    if (!window_.OnX11() || !WindowWasDestroyed())
        return;
    if (!toldDestroyed_)
        options_.Note("the window was destroyed by another program; the game ends");
    toldDestroyed_ = true;
    throw platform::ProgramEnd{platform::EndReason::Closed};
}

void SdlHost::WaitOutPause() {
    // The game stands still inside this call, as on the PC while its Pause key held the
    // machine; the time of day runs on.
    window_.SetTitle("Zirks (paused)");
    pacing_.WindowChanged();
    while (pause_.Paused()) {
        PresentIfDue();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 250) != 0)
            Handle(event);
        // The window going away takes its focus, which pauses the game: the pause must
        // not outlast the window.
        EndIfWindowDestroyed();
    }
    pausedPicture_.reset();
    window_.SetTitle("Zirks");
    pacing_.WindowChanged();
    PresentIfDue();
}

void SdlHost::Pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        Handle(event);
    EndIfWindowDestroyed();
    if (pads_) {
        pads_->Repeat(Clock::now(), padActions_);
        for (platform::Action action : std::exchange(padActions_, {}))
            Act(action);
    }
    if (pause_.Paused())
        WaitOutPause();
}

void SdlHost::Act(platform::Action action) {
    // Off the game the pads answer as on a panel (PressOnPanel).
    if (!pause_.Playing())
        return;
    if (auto key = KeyForAction(action))
        return Press(std::move(*key));
    StartPause();
}

void SdlHost::Handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        throw platform::ProgramEnd{platform::EndReason::Closed};
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            throw platform::ProgramEnd{platform::EndReason::Closed};
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
            if (options_.PauseOnFocusLoss)
                StartPause();
            break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            window_.NoteWindowed();
            break;
        default:
            break;
        }
        pacing_.WindowChanged();
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        pacing_.WindowChanged();
        break;
    case SDL_KEYDOWN:
        HandleKeyDown(event.key);
        break;
    case SDL_TEXTINPUT:
        // Alt with a key types no character on the game's keyboard.
        if (std::exchange(swallowText_, false) || pause_.Paused())
            break;
        if ((SDL_GetModState() & KMOD_LALT) == 0)
            for (std::string& key : KeysFromText(event.text.text))
                Press(std::move(key));
        break;
    default:
        if (pads_ && pads_->Handle(event, Clock::now(), padActions_)) {
            if (!pause_.Playing() && event.type == SDL_CONTROLLERBUTTONDOWN)
                PressOnPanel(event.cbutton.button);
            if (pause_.Paused() && event.type == SDL_CONTROLLERBUTTONDOWN) {
                // The button that ends a pause does nothing else.
                pause_.End();
                padActions_.clear();
            }
            for (platform::Action action : std::exchange(padActions_, {}))
                Act(action);
            break;
        }
        if (stick_ && stick_->Handle(event))
            ++stickEvents_;
        break;
    }
}

void SdlHost::PressOnPanel(Uint8 button) {
    const auto named = NamedButton(button);
    const auto move = named ? PanelMoveOf(*named) : std::nullopt;
    if (auto key = move ? KeyOnEndPanel(*move) : std::nullopt)
        Press(std::move(*key));
}

void SdlHost::HandleKeyDown(const SDL_KeyboardEvent& key) {
    swallowText_ = false;
    const SDL_Keysym& sym = key.keysym;
    if (IsFullscreenToggle(sym)) {
        if (key.repeat == 0)
            ToggleFullscreen();
        return;
    }
    const bool modifier = sym.scancode >= SDL_SCANCODE_LCTRL && sym.scancode <= SDL_SCANCODE_RGUI;
    const bool pauseKey =
        sym.scancode == SDL_SCANCODE_PAUSE ||
        (IsPauseLetter(sym.sym) && (sym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0);
    switch (pause_.Key({pauseKey, key.repeat != 0, modifier})) {
    case PlayerPause::Effect::EndedPause:
        swallowText_ = true;
        return;
    case PlayerPause::Effect::Ignored:
    case PlayerPause::Effect::Paused:
        // P types no letter into the game.
        swallowText_ = true;
        return;
    case PlayerPause::Effect::Acts:
        break;
    }
    for (const auto& [code, action] : options_.ExtraKeys) {
        if (code == sym.sym) {
            swallowText_ = true;
            Act(action);
            return;
        }
    }
    if (auto press = KeyFromKeyDown(sym))
        Press(std::move(*press));
}

void SdlHost::Press(std::string key) {
    buffer_.Press(std::move(key));
}

void SdlHost::ToggleFullscreen() {
    window_.ToggleFullscreen();
    pacing_.WindowChanged();
}

} // namespace zirks::hosts::sdl
