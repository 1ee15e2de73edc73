#pragma once
// A machine without a screen or a person: keys come from a script, and the time of day
// is a virtual clock that moves on by one millisecond at every key poll, every clock
// read and every stick query the game makes. The same script always gives the same game.
// A Pause in the script stops the game as the PC's Pause key did: the clock runs on, the
// game gets no answer from the host until the next key of the script, which is swallowed.

#include "hosts/common/KeyBuffer.h"
#include "hosts/common/PlayerPause.h"
#include "hosts/virtual/KeyScript.h"
#include "platform/Host.h"
#include "platform/TimeOfDay.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zirks::hosts {

constexpr std::int64_t DefaultStartMs = 12LL * 60 * 60 * 1000;
constexpr std::int64_t DefaultLimitMs = 36000LL * 1000;

class VirtualHost : public platform::Host {
public:
    // The clock starts at `startMs` since midnight; the run ends (ProgramEnd with
    // EndReason::TimeLimit) at the first key poll or stick query at least `limitMs`
    // after the start; a pause still waiting at that time ends it at whatever call the
    // game is in.
    explicit VirtualHost(KeyScript script = {}, std::int64_t startMs = DefaultStartMs,
                         std::int64_t LimitMs = DefaultLimitMs);

    std::string PollKey() override;
    std::int32_t ClockHundredths() override;

    int StickAxis(int axis) override;
    bool ButtonPressedSince() override;
    bool ButtonDown() override;
    bool HasStick() override { return hasStick_; }

    // How far the clock moves on at each call (1 ms unless set). Any host's clock may
    // move on by more between two calls; a coarser one lets a fuzzer play a game in
    // fewer passes of the main loop.
    void SetStepMs(std::int64_t stepMs) { stepMs_ = stepMs < 1 ? 1 : stepMs; }

    // Puts a press into the keyboard buffer now, as if typed (dropped when it is full).
    void Press(std::string key);

    // Virtual milliseconds since the start, counted on across midnight.
    std::int64_t ElapsedMs() const { return elapsedMs_; }
    // The virtual time of day in milliseconds since midnight.
    std::int64_t TimeOfDayMs() const { return (startMs_ + elapsedMs_) % platform::MsPerDay; }
    std::size_t WaitingKeys() const { return buffer_.Size(); }

private:
    void Advance();
    void AdvanceWithinLimit();
    void ApplyDueEvents();
    void WaitOutPause();

    KeyScript script_;
    std::size_t nextEvent_ = 0;
    std::int64_t startMs_;
    std::int64_t limitMs_;
    std::int64_t elapsedMs_ = 0;
    std::int64_t stepMs_ = 1;
    KeyBuffer buffer_;
    int stickX_ = 128;
    int stickY_ = 128;
    bool buttonDown_ = false;
    bool buttonPressedSince_ = false;
    bool hasStick_ = false;
    // A scripted game is always being played.
    PlayerPause pause_;
};

} // namespace zirks::hosts
