#pragma once
// The verdict on a game: its recording re-played with the game's own code, under limits,
// against the token it was sent with. Counted only when the replay ends by Esc, a blocked
// entry or the last level, every check agrees, the header starts where the token says
// and the pace holds; refused otherwise, with the reason.

#include "board/Signals.h"
#include "board/Storage.h"
#include "board/Timing.h"
#include "record/Format.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zirks::board {

// A build with the address sanitizer re-plays about ten times slower: its processor
// limits grow with it, so that a game it judges is judged as a plain build judges it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::int64_t CpuSlowdown = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr std::int64_t CpuSlowdown = 10;
#else
inline constexpr std::int64_t CpuSlowdown = 1;
#endif
#else
inline constexpr std::int64_t CpuSlowdown = 1;
#endif

struct VerifyLimits {
    TimingLimits Timing;
    // Processor time one replay may take: this, and so much more a recorded minute. A
    // person's minute takes about 3 ms, the computer player's about 26 ms (the signals
    // of how the keys were pressed included).
    std::int64_t CpuMs = 1000 * CpuSlowdown;
    std::int64_t CpuMsPerMinute = 200 * CpuSlowdown;
    std::int64_t MostCpuMs = 20000 * CpuSlowdown;
    // The recording's date must be near the day its token was given (off for a verdict
    // on a file without a board).
    bool CheckDay = true;
    // When the way the keys were pressed asks for a person to look.
    SignalLimits Signals;
};

// Judges `bytes`, sent at `received` with `token`. The score and level come from the
// replay, and so do the fingerprint (the state at every landing) and the signals of how
// the keys were pressed, which mark the game for review when they say a program pressed
// them. A game the header says the computer played counts as assisted.
Outcome Verify(std::string_view bytes, const Token& token, TimeMs received,
               const VerifyLimits& limits);

// The header says the computer pressed the keys: "… (bot)", "… (demo)".
bool Assisted(const record::Header& head);

// "HH:MM:SS.cc" for milliseconds since midnight.
std::string ClockText(std::int64_t ms);

} // namespace zirks::board
