#pragma once
// A replay shown at the pace it was played: when, on a host's own clock, each moment of
// recorded time is due, at a speed that may change and with pauses on the way. The
// window's viewer and the page's watcher both wait on it.
//
//     ReplayPace pace(now(), 2.0);   // twice as fast
//     ... wait until pace.DueAt(ms) ...
//     pace.Hold(now(), shownMs);     // paused: nothing is due
//     pace.Go(now(), 0.5);           // on again, at half the pace

#include <cstdint>

namespace zirks::record {

class ReplayPace {
public:
    // The replay's start (recorded time 0) is `nowMs` on the host's clock.
    ReplayPace(double nowMs, double speed) : fromNow_(nowMs), speed_(speed) {}

    // The host's time at which recorded `ms` is due; far in the future while held.
    double DueAt(std::int64_t ms) const;
    // The recorded time due at `nowMs`, at most `shownMs` (what the replay has reached:
    // a replay that fell behind goes on from where it is, not from where it should be).
    double At(double nowMs, std::int64_t shownMs) const;
    // Stops the recorded time where it is at `nowMs`.
    void Hold(double nowMs, std::int64_t shownMs);
    // From `nowMs` on, the recorded time goes on from where it stands at `speed`.
    void Go(double nowMs, std::int64_t shownMs, double speed);

    bool Held() const { return held_; }
    double Speed() const { return speed_; }

private:
    // Recorded `fromMs_` was due at host time `fromNow_`.
    double fromNow_;
    double fromMs_ = 0;
    double speed_;
    bool held_ = false;
};

} // namespace zirks::record
