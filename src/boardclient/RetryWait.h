#pragma once
// How long a game not yet sent waits before it is tried again, the same for the window's
// outbox and the page's: a minute after the first try, twice as long after each further
// one, never more than six hours; longer when the board asked for more (its Retry-After),
// but a board's answer never holds a game back more than six hours either. Only the
// standard library, so that the page takes it without the outbox's files.

#include <algorithm>
#include <cstdint>

namespace zirks::board {

inline constexpr std::int64_t FirstRetryWait = 60;
inline constexpr std::int64_t LongestRetryWait = 6 * 3600;

// Seconds to wait after `tries` tries (the first try is 1).
constexpr std::int64_t RetryWait(int tries) {
    std::int64_t wait = FirstRetryWait;
    for (int i = 1; i < tries && wait < LongestRetryWait; ++i)
        wait *= 2;
    return std::min(wait, LongestRetryWait);
}

// The same when the board asked to be tried again after `retryAfter` seconds (0 when it
// did not say).
constexpr std::int64_t RetryWait(int tries, std::int64_t retryAfter) {
    return std::max(RetryWait(tries), std::min(retryAfter, LongestRetryWait));
}

} // namespace zirks::board
