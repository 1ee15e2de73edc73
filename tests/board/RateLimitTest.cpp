// The limits per address: an IPv6 household's /64 is one address, an IPv4-mapped address
// is its IPv4 address.

#include "board/RateLimit.h"

#include <gtest/gtest.h>

namespace zirks::board {
namespace {

struct Keyed {
    const char* first;
    const char* second;
    bool same;
};

TEST(RateLimit, AnAddressIsLimitedByItsNetwork) {
    const Keyed cases[] = {
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:fffe", true},
        {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
        {"::ffff:192.0.2.7", "192.0.2.7", true},
        {"192.0.2.7", "192.0.2.8", false},
        {"p12", "p12", true},
        {"p12", "p13", false},
    };
    for (const Keyed& c : cases) {
        // One request at once, none more within the hour: the second waits only when it
        // counts as the first's address.
        RateLimit limit(1.0 / 60, 1);
        EXPECT_EQ(limit.Take(c.first, 0), 0) << c.first;
        EXPECT_EQ(limit.Take(c.second, 0) != 0, c.same) << c.first << " / " << c.second;
    }
}

} // namespace
} // namespace zirks::board
