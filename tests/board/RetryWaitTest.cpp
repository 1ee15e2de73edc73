// The wait before a game not yet sent is tried again, as the window's outbox and the
// page's both take it.

#include "boardclient/RetryWait.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace zirks::board {
namespace {

TEST(RetryWait, DoublesFromAMinuteToSixHoursAndABoardMayAskForLongerUpToSixHours) {
    struct Case {
        int tries;
        std::int64_t retryAfter;
        std::int64_t seconds;
    };
    constexpr std::int64_t hour = 3600;
    for (const Case& c : {
             Case{1, 0, 60},
             {2, 0, 120},
             {3, 0, 240},
             {9, 0, 256 * 60},
             {10, 0, 6 * hour},
             {11, 0, 6 * hour},
             {INT_MAX, 0, 6 * hour},
             // A count that was never a try waits as the first.
             {0, 0, 60},
             {-5, 0, 60},
             // The board asking for less than the schedule changes nothing; for more, it
             // is waited for, but never beyond six hours.
             {3, 100, 240},
             {3, 241, 241},
             {1, 5 * hour, 5 * hour},
             {1, 24 * hour, 6 * hour},
             {1, INT64_MAX, 6 * hour},
             {1, -1, 60},
         })
        EXPECT_EQ(RetryWait(c.tries, c.retryAfter), c.seconds) << c.tries << ", " << c.retryAfter;
}

} // namespace
} // namespace zirks::board
