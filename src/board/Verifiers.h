#pragma once
// Verification threads: each claims a queued game with a lease, re-plays it and stores the
// verdict. A game whose verifier died (a killed process) is claimed again once its lease
// runs out, so a verdict is never lost and never given twice.

#include "board/Storage.h"
#include "board/Verify.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zirks::board {

// How long a verifier holds the games it claimed before another may claim them.
inline constexpr TimeMs DefaultLease = 300000;

class Verifiers {
public:
    // `lease` milliseconds to judge the games claimed at once in (far more than their
    // processor limits together). The threads tell `onVerdict` (with the seconds the replay
    // took), `onTrouble` and `onClaimed`
    // (set before they start, so that no thread reads them while they are being set).
    Verifiers(Storage& store, VerifyLimits limits, std::function<TimeMs()> now, int threads,
              std::string owner, TimeMs lease = DefaultLease,
              std::function<void(Id, const Outcome&, double)> onVerdict = {},
              std::function<void(const std::string&)> onTrouble = {},
              std::function<void(const std::vector<Id>&)> onClaimed = {});
    // Stops the threads after the games they hold.
    ~Verifiers();
    Verifiers(const Verifiers&) = delete;
    Verifiers& operator=(const Verifiers&) = delete;

    // A game was queued: a waiting thread looks now instead of at its next round.
    void Wake();

    // Told every verdict stored with the seconds its replay took, and every failure of the
    // store (for the log).
    const std::function<void(Id, const Outcome&, double)> OnVerdict;
    const std::function<void(const std::string&)> OnTrouble;
    // Told the games a thread claimed, once the claim is stored and before any is judged.
    const std::function<void(const std::vector<Id>&)> OnClaimed;

private:
    void Work(int index);

    Storage& store_;
    VerifyLimits limits_;
    std::function<TimeMs()> now_;
    std::string owner_;
    TimeMs lease_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t wakes_ = 0;
    std::atomic<bool> stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace zirks::board
