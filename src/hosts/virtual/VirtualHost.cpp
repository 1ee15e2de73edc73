#include "hosts/virtual/VirtualHost.h"

#include <algorithm>
#include <utility>

namespace zirks::hosts {

using platform::EndReason;
using platform::HundredthsFromTicks;
using platform::MsPerDay;
using platform::ProgramEnd;
using platform::TicksFromMs;

VirtualHost::VirtualHost(KeyScript script, std::int64_t startMs, std::int64_t limitMs)
    : script_(std::move(script)), startMs_(startMs % MsPerDay), limitMs_(limitMs) {
    for (const auto& event : script_)
        if (event.What == ScriptEvent::Kind::Stick || event.What == ScriptEvent::Kind::Button)
            hasStick_ = true;
    pause_.SetPlaying(true);
}

void VirtualHost::Advance() {
    elapsedMs_ += stepMs_;
    ApplyDueEvents();
    WaitOutPause();
}

void VirtualHost::WaitOutPause() {
    // The game stands still inside this call while the clock runs on to the key that
    // ends the pause.
    while (pause_.Paused()) {
        if (elapsedMs_ >= limitMs_)
            throw ProgramEnd{EndReason::TimeLimit};
        std::int64_t next = limitMs_;
        if (nextEvent_ < script_.size())
            next = std::min(next, script_[nextEvent_].AtMs);
        elapsedMs_ = std::max(elapsedMs_ + 1, next);
        ApplyDueEvents();
    }
}

void VirtualHost::ApplyDueEvents() {
    // Keys that fall due between two polls wait in the buffer either way, so applying
    // them at any call gives the same buffer at the next poll.
    while (nextEvent_ < script_.size() && script_[nextEvent_].AtMs <= elapsedMs_) {
        const ScriptEvent& event = script_[nextEvent_++];
        switch (event.What) {
        case ScriptEvent::Kind::Key:
            if (pause_.Key({}) == PlayerPause::Effect::Acts)
                Press(event.Key());
            break;
        case ScriptEvent::Kind::Pause:
            pause_.Key({.Pause = true});
            break;
        case ScriptEvent::Kind::Stick:
            stickX_ = event.X();
            stickY_ = event.Y();
            break;
        case ScriptEvent::Kind::Button:
            buttonDown_ = event.Down();
            if (event.Down())
                buttonPressedSince_ = true;
            break;
        }
    }
}

void VirtualHost::AdvanceWithinLimit() {
    Advance();
    if (elapsedMs_ >= limitMs_)
        throw ProgramEnd{EndReason::TimeLimit};
}

std::string VirtualHost::PollKey() {
    AdvanceWithinLimit();
    return buffer_.Take();
}

std::int32_t VirtualHost::ClockHundredths() {
    Advance();
    return HundredthsFromTicks(TicksFromMs(TimeOfDayMs()));
}

// Stick queries cost time like key polls, so that a calibration waiting on the button
// sees the script move on, and a wait that never ends still meets the time limit.
int VirtualHost::StickAxis(int axis) {
    AdvanceWithinLimit();
    return axis == 0 ? stickX_ : stickY_;
}

bool VirtualHost::ButtonPressedSince() {
    AdvanceWithinLimit();
    return std::exchange(buttonPressedSince_, false);
}

bool VirtualHost::ButtonDown() {
    AdvanceWithinLimit();
    return buttonDown_;
}

void VirtualHost::Press(std::string key) {
    buffer_.Press(std::move(key));
}

} // namespace zirks::hosts
